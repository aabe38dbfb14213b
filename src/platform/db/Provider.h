#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"
#include "platform/db/DB.h"
#include "platform/db/RecordStore.h"

#include <vector>

class TDataSet;
class TDeltaDataSet;
class TField;
class TFieldDefs;

// A column of a data packet.
struct TColumnDef {
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  TFieldAttributes Attributes;
};

// What a provider hands a client: the columns and, unless only definitions were asked for,
// every record in storage form.
struct TDataPacket {
  std::vector<TColumnDef> Columns;
  TRecordStore Records;
};

// A value bound to a statement's parameter: a field's type and its value in the record's storage
// form (dates in their native forms). The session sends it typed; it never becomes statement
// text.
struct TParamValue {
  TFieldType DataType = ftUnknown;
  TFieldValue Value; // IsNull for a Null
  // A single-precision (FLOAT) column's value goes as one, so "column = ?" finds what it holds.
  bool SinglePrecision = false;
};
using TParams = std::vector<TParamValue>;

// Replaces Defs with one definition per column.
void SetFieldDefs(TFieldDefs& defs, const std::vector<TColumnDef>& columns);

using TBeforeUpdateRecordEvent = TMethodRef<TObject*, TDataSet*, TDataSet*, TUpdateKind, bool&>;
enum TResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };
using TResolverErrorEvent =
    TMethodRef<TObject*, TDataSet*, const Exception&, TUpdateKind, TResolverResponse&>;
using TGetTableNameEvent = TMethodRef<TObject*, TDataSet*, AnsiString&>;

// What applying a delta did: the records whose change left the log (sent, skipped by
// BeforeUpdateRecord or dropped by rrIgnore), by their client rows, and the ids the database gave
// auto-increment fields left unassigned.
struct TApplyOutcome {
  struct TNewId {
    TRowId row;
    AnsiString field;
    std::int64_t id;
  };
  int ErrorCount = 0;
  bool Committed = false;
  std::vector<TRowId> Merged;
  std::vector<TNewId> NewIds;
};

// Reads a source data set for a client data set in the same process: the source's data fields
// become the packet's columns and its records, in the source's order, the packet's records.
class TDataSetProvider : public TComponent {
 public:
  explicit TDataSetProvider(TComponent* owner);
  ~TDataSetProvider() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  TProviderOptions Options() const { return options_; }
  void SetOptions(TProviderOptions options) { options_ = options; }
  TUpdateMode UpdateMode() const { return updateMode_; }
  void SetUpdateMode(TUpdateMode mode) { updateMode_ = mode; }

  // Runs for each record being applied; Applied true skips its statement and the record leaves
  // the log.
  TBeforeUpdateRecordEvent BeforeUpdateRecord;
  // A record that failed: rrSkip (the default) keeps it logged, rrAbort stops and rolls all
  // back, rrIgnore (and rrMerge, rrApply) drops it from the log.
  TResolverErrorEvent OnUpdateError;
  // The table to write to, in place of the first table after the source's FROM.
  TGetTableNameEvent OnGetTableName;

  // Writes a delta's records to the source's database, in the order their changes were first
  // made, one parameterised statement each, all in one transaction: committed when the record
  // errors stay within maxErrors (-1: any number), rolled back otherwise. A record error is a
  // modification with nothing to set, a refused statement or no row matched. Several rows
  // matched, a deadlock, a lost connection or a raising handler roll back and raise; so does a
  // lost COMMIT, whose outcome is unknown. A delta the source cannot write (no table, a WHERE
  // without a column, a key mode without a key field) raises before anything is sent.
  TApplyOutcome ApplyUpdates(TDeltaDataSet& delta, int maxErrors);

  // A command text reaches the source only with poAllowCommandText (EDatabaseError otherwise).
  // The source is opened for the records when it was closed, and closed again afterwards.
  TDataPacket GetRecords(bool definitionsOnly, std::string_view commandText);

  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataSet_ = nullptr;
  TProviderOptions options_;
  TUpdateMode updateMode_ = upWhereAll;
};
