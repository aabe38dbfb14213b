#pragma once

#include "platform/classes/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/db/IndexDefs.h"

#include <memory>
#include <optional>
#include <string_view>

// One entry of a sort: a name and its direction (0 ascending, 1 descending; any other number
// sorts ascending).
struct TSortEntry {
  AnsiString Name;
  int Direction = 0;
};

// Reads and changes a data set's order through its published IndexName, IndexFieldNames and
// IndexDefs. An order is a list of entries "NAME=0" (ascending) or "NAME=1" (descending); it is
// made into a temporary index "CURRENT_SORT_<n>", and only the newest few of those are kept. A
// data set that publishes none of the properties makes every operation a no-op.
class TDBSortAgent : public TPersistent {
 public:
  TDBSortAgent();
  ~TDBSortAgent() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Not owned; its user points the agent at a data set before every operation.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }
  // Rebuilt by ReadSortState; entries and names compare ignoring letter case.
  TStringList& SortList() const { return *sortList_; }
  TStringList& AscList() const { return *ascList_; }
  TStringList& DescList() const { return *descList_; }

  // Fills the lists from the current order; false when the data set has none the agent can read.
  bool ReadSortState();
  // -1 when the name is not in the sort, else 0 ascending or 1 descending.
  int SortDirection(std::string_view name, bool refresh);
  // Sorts by ";"-separated fields. One field: with toggle its direction flips (a field not yet in
  // the sort starts ascending); without, the requested direction stands, and a field already
  // sorted that way changes nothing. Several fields: all in the requested direction.
  void SortByFields(std::string_view fields, int direction, bool toggle);
  // A sort text "A=0;B=1;" ("" clears the sort).
  void ApplySortState(std::string_view text);
  // Makes the entries a new temporary index and selects it. When the data set cannot sort by
  // them, the new index goes again, the order stays as it was and the error is passed on.
  void ApplySortList(const TStrings& entries);
  void ClearSort();

  AnsiString GetIndexName() const;
  void SetIndexName(std::string_view name);
  AnsiString GetIndexFieldNames() const;
  // Null when the data set does not publish IndexDefs or reading them fails.
  TIndexDefs* GetIndexDefs() const;
  // Ignoring letter case, in `defs` or else in the data set's own.
  TIndexDef* FindIndexDef(std::string_view name, TIndexDefs* defs = nullptr) const;
  TIndexDef* CurrentIndexDef() const;
  // True when the definition existed. It goes from `defs` (else the data set's own) and from a
  // client data set's indexes; a failure while deleting is ignored.
  bool DeleteSortIndex(std::string_view name, TIndexDefs* defs = nullptr);

  // What a name sorts by: a lookup field's key fields, the first field for a name the data set
  // lacks, otherwise the name.
  AnsiString ResolveSortField(std::string_view name) const;
  // The entry at `index`, none outside the list. An entry "NAME=D" takes the direction of the
  // list's first entry of that name; an entry without "=" is its own direction.
  static std::optional<TSortEntry> GetSortEntry(const TStrings& list, int index);

 private:
  void AddSortEntries(std::string_view fields, std::string_view descFields, bool allDescending);

  TDataSet* dataSet_ = nullptr;
  std::unique_ptr<TStringList> sortList_, ascList_, descList_;
};

// The kinds of index FindIndexByFields accepts.
enum TIndexKindMatch { ikmAscending, ikmDescending, ikmAny };

// The first definition over exactly these fields (ignoring letter case) of the kind asked for.
TIndexDef* FindIndexByFields(const TIndexDefs* defs, std::string_view fields, TIndexKindMatch kind);
// Gives every field of type ftString, ftInteger, ftFloat, ftCurrency, ftDate, ftTime, ftDateTime
// or ftTimeStamp an index of its own, "IDX_" + the field's component name, unless one over that
// field exists: that one loses its options instead.
void EnsureFieldIndexes(TIndexDefs* defs, const TDataSet* dataSet);

// The agent the whole system shares, between StartSortAgent and StopSortAgent.
TDBSortAgent* SystemSortAgent();
void StartSortAgent();
void StopSortAgent();
