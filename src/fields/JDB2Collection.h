#pragma once

#include "fields/JDB2Defs.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldDefs.h"

#include <string_view>

class TAggregateField;

// The field definitions of a data set, keyed by field name ignoring letter case (the first item
// of a name wins). Item order is the field order applied to the data set; an item named "*"
// keeps the columns without a definition visible.
class TPersistFieldDefsCollection : public TOwnedCollection {
 public:
  explicit TPersistFieldDefsCollection(TPersistent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TFieldDefsItem* Items(int index) const;
  int IndexOfName(std::string_view name) const;
  TFieldDefsItem* FindItem(std::string_view name) const; // null for an empty name

  // Before fields are made: each listed column takes its item's type and grows to its text size;
  // with no "*" item, a column without an item is hidden. An empty collection changes nothing.
  void SyncFieldDefs(TFieldDefs& fieldDefs);
  // After fields are made (Keep False) or rebuilt (Keep True): default fields take the
  // definitions with their kinds; persistent fields first give theirs to the collection.
  void ApplyFields(const TFields& fields, bool keep);
  virtual void AfterApplyFields(const TFields&) {}

  // Each field without an item gets one (in this class none is made); with Keep, items that
  // existed win over the fields.
  virtual void UpdateFromFields(const TFields& fields, bool keep);
  virtual TFieldDefsItem* FindOrAdd(std::string_view) { return nullptr; }
  // Every item onto its field, last to first; an item without a field gets NoExists 1.
  virtual void ApplyDisplayToFields(const TFields& fields);
  virtual void ApplyToFields(const TFields& fields, bool setKind);
  virtual void LoadFromDataSet(TDataSet*, bool) {}
  virtual void ApplyToDataSet(TDataSet*) {}

 private:
  template <class Apply> void EachItemOnItsField(const TFields& fields, Apply apply);
};

class TFieldDefsCollection : public TPersistFieldDefsCollection {
 public:
  using TPersistFieldDefsCollection::TPersistFieldDefsCollection;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TFieldDefsItem* Add();
  TFieldDefsItem* FindOrAdd(std::string_view name) override;
  void LoadFromDataSet(TDataSet* dataSet, bool clearFirst) override;
  void ApplyToDataSet(TDataSet* dataSet) override;
  // On a closed data set: its aggregate fields are replaced by the items' summaries, named
  // "SUM" + name, else "_" + name.
  virtual void CreateAggregateFields(TDataSet* dataSet);
};

// The aggregate expression of a summary over a field: "SUM(Name)" and so on, "COUNT(*)" for a
// count, empty for none. A name that is no identifier is bracketed: "SUM([Nr ewid.])".
AnsiString SummaryExpression(TJmSummaryKind kind, std::string_view fieldName);

// An aggregate field of the data set, not yet active. Its component name is the data set's name
// followed by the field name, when that is a free identifier.
TAggregateField* CreateAggregateField(TDataSet* dataSet, std::string_view fieldName,
                                      std::string_view displayLabel, std::string_view expression);

// Pushes the client data set's field settings down to the same-named fields of its internal
// query, so that the provider writes changes back by them: provider flags and read-only always;
// auto-generation, size, lookup and key settings only while the query is closed; display
// formats of numeric and date-time fields with WithFormats; then the default expression, the
// lookup switch, alignment, label and width. A field the query names exactly "GUID" takes the
// client field's kind. The first failure ends the walk silently, leaving the remaining fields
// as they were.
void CopyFieldSettingsToQuery(TDataSet* client, TDataSet* query, bool withFormats);
