#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"
#include "platform/db/DB.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Provider.h"
#include "platform/db/RecordStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TDataSource;
class TCheckConstraints;
class TExpression;
class TAggregateField;
class TAggregates;

using TDataSetNotifyEvent = TMethodRef<TDataSet*>;

enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
};

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

// A text field keeps "" as null, so a search for either finds both.
bool StoresEmptyTextAsNull(TFieldType type);

// A set of records with a cursor: states, open and close through overridable steps, navigation,
// editing, fields bound to the record's columns, filters, locate and check constraints. The
// records live in memory (a TRecordStore); a descendant fills them while it opens (LoadRecords)
// and may order them (OrderRows).
class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // ---- open and close ----
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  void CheckActive() const;   // EDatabaseError on a closed data set
  void CheckInactive() const; // EDatabaseError on an open data set

  // ---- fields ----
  const TFields& Fields() const { return fields_; }
  TFieldDefs& FieldDefs() { return *fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return *fieldDefs_; }
  // Every definition, nested ones under their full names, in column order.
  std::vector<TFieldDef*> FieldDefList() const;
  // Fields and aggregate fields by name, ignoring letter case.
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const; // EDatabaseError when missing
  // ";"-separated names: one value for one name, a Variant array for several.
  Variant FieldValues(std::string_view names) const;
  void SetFieldValues(std::string_view names, const Variant& values);
  // True while the fields were made from the definitions; such fields go with the close.
  bool DefaultFields() const { return defaultFields_; }
  void SetDefaultFields(bool value) { defaultFields_ = value; }
  // Frees every field the data set owns and detaches the others.
  void DestroyFields();
  const std::vector<TField*>& AggregateFields() const { return aggregateFields_; }
  void ClearAggregateFields(); // frees them
  // An active aggregate field's value while the data set is open; Null otherwise.
  Variant AggregateValue(const TAggregateField& field) const;
  // Parses the active aggregate fields' expressions again and recomputes them.
  void RefreshAggregates();

  // ---- navigation ----
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return view_.empty() && state_ != dsInsert; }
  int RecordCount() const { return static_cast<int>(view_.size()); }
  int RecNo() const; // 1-based, 0 without a record
  void SetRecNo(int recNo);

  // ---- editing ----
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode(); // posts a pending edit
  void Refresh();
  bool Modified() const { return modified_; }
  bool CanModify() const { return !readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // ---- locate and filter ----
  // Key fields separated by ";", values a Variant (one key) or a Variant array; the cursor goes to
  // the first match. Returns false and stays put when nothing matches.
  bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  const AnsiString& Filter() const { return filter_; }
  void SetFilter(std::string_view filter); // EExpressionError for a malformed expression
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool filtered);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(TFilterOptions options);

  // ---- controls ----
  void DisableControls() { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // ---- constraints ----
  TCheckConstraints& Constraints() { return *constraints_; }
  void DisableConstraints();
  void EnableConstraints();
  int ConstraintsDisableCount() const { return constraintsDisabled_; }
  // Whether the records' engine checks constraints on post now; the open sets it from the
  // disable count.
  bool EngineChecksConstraints() const { return engineChecks_; }

  // ---- events ----
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;

  // ---- for fields, data sources and providers ----
  bool GetFieldData(const TField& field, TFieldData& data) const;
  void SetFieldData(TField& field, const TFieldValue* value);
  // Native date and time forms to a date-time and back: ftDate a day number (0001-01-01 is
  // day 1), ftTime milliseconds since midnight, ftDateTime and ftTimeStamp milliseconds since
  // 0001-01-01.
  virtual TDateTime DataConvert(const TField& field, const TFieldData& native) const;
  virtual TFieldValue DataConvert(const TField& field, TDateTime value) const;
  // The records in storage form, and the row the cursor is on (none when empty).
  const TRecordStore& Records() const { return records_; }
  // The rows the cursor walks, in its order and after the filter.
  const TRowList& CursorRows() const { return view_; }
  bool CurrentRow(TRowId& row) const;
  // While set, fields read this stored row instead of the cursor's record (the record being
  // edited reads its edit values): a text of any row without moving the cursor or firing an event.
  // Calculated fields read null then.
  std::optional<TRowId> ReadRow() const { return readRow_; }
  void SetReadRow(std::optional<TRowId> row) const { readRow_ = row; }
  // The current record's logged change and its value before the changes still logged (false for
  // null); without a change log every record is unmodified and its stored value the original.
  virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }
  virtual bool OriginalFieldData(const TField& field, TFieldData& data) const;
  // Fetches the field definitions of a closed data set without opening it.
  void InitFieldDefs();
  // The provider's way to hand over the statement a client asked for; the base has none.
  virtual void PSSetCommandText(std::string_view text);
  // What a provider needs to write changes back: the table the records come from (empty when
  // there is none), a transaction, a statement run with typed parameters (the rows it matched)
  // and the id the last insert gave. The base has no database and raises.
  virtual AnsiString PSGetTableName();
  virtual void PSStartTransaction();
  virtual void PSEndTransaction(bool commit);
  virtual std::int64_t PSExecuteStatement(std::string_view statement, const TParams& params);
  virtual std::int64_t PSLastInsertId();
  void DataEvent(TDataEvent event, TField* field = nullptr);
  void AttachField(TField* field);
  void DetachField(TField* field);
  void MoveField(TField* field, int index);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  void Notification(TComponent* component, TOperation operation) override;
  // The class of the fields made from definitions of a type.
  virtual const TClassInfo* GetFieldClass(TFieldType type) const;

 protected:
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InternalOpen();
  virtual void InternalClose();
  virtual void InternalInitFieldDefs() {}
  // Fills Records() after the fields are bound; the columns follow FieldDefList().
  virtual void LoadRecords() {}
  virtual void CreateFields();
  // Raises EDatabaseError when a persistent field cannot hold its column's values.
  virtual void CheckFieldCompatibility(TField& field, TFieldDef& def);
  virtual void InternalPost();
  virtual void InternalDelete();
  virtual void InternalRefresh();
  // The order of the live rows the cursor walks (before filtering); the base keeps natural order.
  virtual void OrderRows(std::vector<TRowId>& rows) const;
  // Checks the record being posted against the constraints when the engine checks them.
  virtual void CheckConstraints();
  bool CursorOpen() const { return cursorOpen_; }
  TRecordStore& MutableRecords() { return records_; }
  // Rebuilds the cursor's rows (order and filter), keeping it on `keep` when that row remains.
  void Resync(std::optional<TRowId> keep);
  // Where a row that the cursor's rows do not hold belongs among them, by the order of
  // OrderRows; the base keeps natural order.
  virtual std::size_t RowPosition(TRowId row) const;
  // Whether a changed row at position `at` of the cursor's rows is still in order there.
  virtual bool KeepsPlace(TRowId row, std::size_t at) const;
  // Narrows a Locate to the positions [from, to) of the cursor's rows that can hold its matches,
  // when the order of the rows allows it; false leaves Locate to look everywhere.
  virtual bool LocateRange(const std::vector<const TField*>& keys,
                           const std::vector<Variant>& values, TLocateOptions options,
                           std::size_t& from, std::size_t& to) const;
  // The position of `row` among the cursor's rows [from, to), all of one key, by natural order.
  std::size_t NaturalPosition(TRowId row, std::size_t from, std::size_t to) const;
  // Runs after a post or delete changed a row; `before` is its block before (null for an
  // insert), and an erased row has none now; `natural` is where an erased row stood.
  virtual void RecordChanged(TRowId, TRecordBlock, std::size_t) {}
  // A row's block set back, an erased row revived at a natural position, a row erased; the
  // cursor moves that row alone and does not report to RecordChanged.
  void RestoreRow(TRowId row, TRecordBlock block);
  void ReviveRow(TRowId row, std::size_t natural, TRecordBlock block);
  void RemoveRow(TRowId row);
  void RewriteRow(TRowId row, const std::vector<TFieldValue>& values);

  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }

 private:
  void Fire(const TDataSetNotifyEvent& event) {
    if (event)
      event(this);
  }
  void BindFields();
  void ConformStorage();
  void CalculateFields();
  void Scrolled(std::size_t position);
  // Puts a row that changed in its place among the cursor's rows (out of them when it is gone or
  // filtered away), keeping the cursor on the row it was on; returns the row's index there, or
  // kNotShown. A row known not to be in the cursor (a new one) skips the search for it.
  static constexpr std::size_t kNotShown = SIZE_MAX;
  std::size_t MoveRow(TRowId row, bool inCursor = true);
  void StartInsert(bool append);
  void SetState(TDataSetState state);
  bool PassesFilter(TRowId row) const;
  // The filter's fields, looked up once for a walk over many rows.
  std::vector<const TField*> FilterFields() const;
  bool PassesFilter(TRowId row, const std::vector<const TField*>& fields) const;
  struct TLocateIndex;
  const TLocateIndex& LocateIndex(std::vector<int> columns, bool caseInsensitive);

  TDataSetState state_ = dsInactive;
  bool cursorOpen_ = false;
  TFields fields_;
  std::unique_ptr<TFieldDefs> fieldDefs_;
  std::vector<TField*> aggregateFields_;
  bool defaultFields_ = false;
  TRecordStore records_;
  TRowList view_;            // the rows the cursor walks, in order
  std::size_t position_ = 0; // index into view_
  mutable std::optional<TRowId> readRow_;
  bool bof_ = true, eof_ = true;
  std::vector<TFieldValue> editValues_;
  std::vector<TFieldValue> calcValues_; // by field index, for calculated fields
  std::size_t insertAt_ = 0;            // natural position of a record being inserted
  bool modified_ = false;
  bool readOnly_ = false;
  AnsiString filter_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  std::unique_ptr<TExpression> filterExpression_;
  bool filterInsensitive_ = false;
  struct TSpareFilter {
    AnsiString text;
    bool insensitive;
    std::unique_ptr<TExpression> expression;
  };
  std::optional<TSpareFilter> spareFilter_;
  int disableCount_ = 0;
  bool pendingChange_ = false;
  std::unique_ptr<TCheckConstraints> constraints_;
  int constraintsDisabled_ = 0;
  bool engineChecks_ = true;
  std::vector<TDataSource*> dataSources_;
  std::unique_ptr<TAggregates> aggregates_;
  // Lookups of the text keys located lately, one per key set and letter-case rule (a search
  // that retries ignoring case uses two); dropped whenever the cursor's rows change.
  std::vector<std::unique_ptr<TLocateIndex>> locateIndexes_;
};

// Keeps a data set's controls disabled for a scope. Resume lets them go where the change event
// they send may still raise to the caller; the destructor lets them go on every other way out,
// dropping an error there, since another one is already on its way.
class TDisabledControls {
 public:
  explicit TDisabledControls(TDataSet* dataSet) : dataSet_(dataSet) {
    if (dataSet_)
      dataSet_->DisableControls();
  }
  TDisabledControls(const TDisabledControls&) = delete;
  TDisabledControls& operator=(const TDisabledControls&) = delete;
  ~TDisabledControls() {
    try {
      Resume();
    } catch (...) {
    }
  }
  void Resume() {
    if (TDataSet* dataSet = std::exchange(dataSet_, nullptr))
      dataSet->EnableControls();
  }

 private:
  TDataSet* dataSet_;
};
