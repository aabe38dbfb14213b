/*
 * Keeps a data set's rows in an in-memory record store and shows them through a cursor: view_
 * holds the row ids that pass the filter, in display order, and position_ marks the current one.
 * Opening binds field objects to the flattened field definitions, loads the records and converts
 * any columns whose storage form changed; closing drops the records, the lookups and any default
 * fields. Navigation moves position_ and recomputes calculated fields into calcValues_. Editing
 * copies a row into editValues_, which GetFieldData and SetFieldData use until Post writes it back
 * and MoveRow reseats the row in the cursor. Each change is sent through DataEvent to the attached
 * data sources, and most events are held back while controls are disabled.
 */
#include "platform/db/DataSet.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/Aggregates.h"
#include "platform/db/CheckConstraints.h"
#include "platform/db/DataSource.h"
#include "platform/db/Expression.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/IndexDefs.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// Prefixes the message with the data set's Name, or with its class name when Name is empty, and
// throws EDatabaseError; it never returns.
[[noreturn]] void StateError(const TDataSet& dataSet, const char* what) {
  throw EDatabaseError(AnsiString(dataSet.Name().empty() ? dataSet.ClassName() : dataSet.Name()) +
                       ": " + what);
}

// Shared body of the PS* methods, which this data set refuses because it has no database.
[[noreturn]] void NoDatabase(const TDataSet& dataSet) {
  StateError(dataSet, "ten zbiór danych nie zapisuje zmian w bazie danych.");
}

// One part of a lookup key: its length first, so no text can run into the next part.
void AppendKeyPart(std::string& key, std::string_view text, bool caseInsensitive) {
  // The length goes in as its four raw bytes in machine order, which is enough because keys are
  // only compared in memory, inside one process. For example, parts "ab" then "c" and parts "a"
  // then "bc" give different keys, because each text is preceded by its own length.
  const auto size = static_cast<std::uint32_t>(text.size());
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  // LocateIndex and Locate both pass the same flag here, so stored keys and sought keys are
  // upper-cased alike or not at all.
  if (caseInsensitive)
    key += AnsiUpperCase(text);
  else
    key += text;
}

} // namespace

// For these text types Locate treats null and empty text as equal. Only columns of these types can
// use the kept hash lookup.
bool StoresEmptyTextAsNull(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo ||
         type == ftFmtMemo;
}

// Text keys to the first position in the cursor's rows that holds them, as a scan would find.
struct TDataSet::TLocateIndex {
  // Zero-based record columns that make up the key, in key order; together with caseInsensitive
  // they identify a kept index for reuse.
  std::vector<int> columns;
  bool caseInsensitive = false;
  // emplace never overwrites an existing key, so for duplicate keys the earliest cursor position
  // wins, which is the row a forward scan would reach first.
  std::unordered_map<std::string, std::size_t> first;
};

// The field definitions and check constraints are created with the data set and owned by it
// through unique_ptr.
TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fieldDefs_(std::make_unique<TFieldDefs>(this)),
      constraints_(std::make_unique<TCheckConstraints>(this)) {}

// Close can throw, for example from a Before/AfterClose handler; the error is swallowed so that
// teardown still runs.
TDataSet::~TDataSet() {
  try {
    Close();
  } catch (...) {
    // a destructor cannot report; the records go with the object anyway
  }
  // InternalClose also resets the aggregates, but Close may have thrown before reaching that
  // point.
  aggregates_.reset();
  DestroyComponents(); // persistent fields owned by this data set still reach it while they go
  // This loop removes nothing itself, so it depends on SetDataSet(nullptr) taking the field out of
  // fields_; the two loops after it rely on the same behaviour for their own lists.
  while (!fields_.fields_.empty())
    fields_.fields_.back()->SetDataSet(nullptr);
  while (!aggregateFields_.empty())
    aggregateFields_.back()->SetDataSet(nullptr);
  while (!dataSources_.empty())
    dataSources_.back()->SetDataSet(nullptr);
}

const TClassInfo& TDataSet::StaticClassInfo() {
  // Built once as a function-local static. Event properties pass the same member as both getter
  // and setter.
  static const TClassInfo info(
      "TDataSet", &TComponent::StaticClassInfo(), nullptr,
      {
          Property<TDataSet>("Active", &TDataSet::Active, &TDataSet::SetActive, {.Default = false}),
          Property<TDataSet>("Filter", &TDataSet::Filter, &TDataSet::SetFilter),
          Property<TDataSet>("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered,
                             {.Default = false}),
          Property<TDataSet>("BeforeOpen", &TDataSet::BeforeOpen, &TDataSet::BeforeOpen),
          Property<TDataSet>("AfterOpen", &TDataSet::AfterOpen, &TDataSet::AfterOpen),
          Property<TDataSet>("BeforeClose", &TDataSet::BeforeClose, &TDataSet::BeforeClose),
          Property<TDataSet>("AfterClose", &TDataSet::AfterClose, &TDataSet::AfterClose),
          Property<TDataSet>("BeforeInsert", &TDataSet::BeforeInsert, &TDataSet::BeforeInsert),
          Property<TDataSet>("AfterInsert", &TDataSet::AfterInsert, &TDataSet::AfterInsert),
          Property<TDataSet>("BeforePost", &TDataSet::BeforePost, &TDataSet::BeforePost),
          Property<TDataSet>("AfterPost", &TDataSet::AfterPost, &TDataSet::AfterPost),
          Property<TDataSet>("BeforeDelete", &TDataSet::BeforeDelete, &TDataSet::BeforeDelete),
          Property<TDataSet>("AfterDelete", &TDataSet::AfterDelete, &TDataSet::AfterDelete),
          Property<TDataSet>("AfterScroll", &TDataSet::AfterScroll, &TDataSet::AfterScroll),
          Property<TDataSet>("OnNewRecord", &TDataSet::OnNewRecord, &TDataSet::OnNewRecord),
          Property<TDataSet>("OnCalcFields", &TDataSet::OnCalcFields, &TDataSet::OnCalcFields),
      });
  return info;
}

// ---- open and close ----

void TDataSet::SetActive(bool active) {
  if (active == Active())
    return;
  if (ComponentState().Contains(TComponentStateFlag::csLoading))
    return; // a description's Active waits for Loaded
  if (!active) {
    // Closing discards a pending edit or insert rather than posting it.
    if (state_ == dsEdit || state_ == dsInsert)
      Cancel();
    DoBeforeClose();
    CloseCursor();
    SetState(dsInactive);
    DoAfterClose();
    return;
  }
  // If BeforeOpen throws, no cursor work has been done yet.
  DoBeforeOpen();
  try {
    OpenCursor(false);
    if (cursorOpen_)
      aggregates_ = std::make_unique<TAggregates>(*this); // a missing field fails the open
  } catch (...) {
    // On any failure the partly opened cursor is closed and the error is rethrown, so the data set
    // stays inactive.
    aggregates_.reset();
    CloseCursor();
    throw;
  }
  if (!cursorOpen_)
    return; // the open was given up quietly by a descendant
  // The browse state is set before Resync, so the view built there and the first calculation of
  // calculated fields already happen in browse state.
  SetState(dsBrowse);
  Resync(std::nullopt);
  DoAfterOpen();
}

void TDataSet::CheckActive() const {
  if (!Active())
    StateError(*this, "Nie można wykonać tej operacji na zamkniętym zbiorze danych.");
}

void TDataSet::CheckInactive() const {
  if (Active())
    StateError(*this, "Nie można wykonać tej operacji na otwartym zbiorze danych.");
}

void TDataSet::OpenCursor(bool infoQuery) {
  // An information query only reads the field definitions; cursorOpen_ is left as it was.
  if (infoQuery) {
    InternalInitFieldDefs();
    return;
  }
  InternalOpen();
  cursorOpen_ = true;
}

void TDataSet::CloseCursor() {
  // InternalClose runs only for a cursor that really opened; the flag is cleared either way.
  if (cursorOpen_)
    InternalClose();
  cursorOpen_ = false;
}

void TDataSet::InternalOpen() {
  // constraintsDisabled_ counts nested DisableConstraints calls, so a nonzero count at open time
  // keeps the engine checks off.
  engineChecks_ = constraintsDisabled_ == 0; // a data set disabled before the open stays so
  InternalInitFieldDefs();
  // Default fields are made only when no persistent fields exist. defaultFields_ records this so
  // that InternalClose destroys exactly these fields.
  if (fields_.Count() == 0) {
    // CreateFields of a descendant asks whether it makes default fields
    defaultFields_ = true;
    try {
      CreateFields();
    } catch (...) {
      // Fields created before the failure are removed, so a retried open starts again with no
      // fields.
      DestroyFields();
      defaultFields_ = false;
      throw;
    }
  }
  // Throws if a data field names no definition or its storage does not match; this happens before
  // any records are loaded.
  BindFields();
  // Store columns follow FieldDefList order, children included, so column c belongs to definition
  // c and to the field with FieldNo c+1.
  std::vector<TStorage> columns;
  for (const TFieldDef* def : FieldDefList())
    columns.push_back(StorageOf(def->DataType()));
  records_.Reset(std::move(columns));
  LoadRecords();
  ConformStorage();
}

// A definition that CheckFieldCompatibility retyped may need another storage form than the
// records were delivered in; such columns are converted once, here.
void TDataSet::ConformStorage() {
  // Only columns present both as definitions and as store columns are compared. If only column 2's
  // storage differs, only values in column 2 pass through ConvertStorage; the other columns are
  // copied as they are.
  const std::vector<TFieldDef*> defs = FieldDefList();
  std::vector<std::size_t> changed;
  for (std::size_t c = 0; c < defs.size() && c < static_cast<std::size_t>(records_.ColumnCount());
       ++c)
    if (records_.Storage(static_cast<int>(c)) != StorageOf(defs[c]->DataType()))
      changed.push_back(c);
  if (changed.empty())
    return;
  std::vector<TStorage> columns;
  for (const TFieldDef* def : defs)
    columns.push_back(StorageOf(def->DataType()));
  // A new store is filled in records_.Rows() order and then replaces the old one as a whole.
  TRecordStore converted;
  converted.Reset(std::move(columns));
  for (const TRowId row : records_.Rows()) {
    std::vector<TFieldValue> values = records_.Values(row);
    for (const std::size_t c : changed)
      values[c] =
          ConvertStorage(values[c], records_.Storage(static_cast<int>(c)), defs[c]->DataType());
    converted.Append(values);
  }
  records_ = std::move(converted);
}

void TDataSet::InternalClose() {
  // Everything derived from the rows is dropped along with them. Persistent fields survive,
  // unbound by Bind(0), so FieldNo 0 marks them as having no column.
  aggregates_.reset();
  records_.Reset({});
  view_.clear();
  locateIndexes_.clear();
  editValues_.clear();
  if (defaultFields_)
    DestroyFields();
  defaultFields_ = false;
  for (TField* field : fields_)
    field->Bind(0);
}

void TDataSet::InitFieldDefs() {
  // While the data set is open, the definitions in use are left untouched.
  if (!Active())
    InternalInitFieldDefs();
}

void TDataSet::PSSetCommandText(std::string_view) {
  StateError(*this, "ten zbiór danych nie przyjmuje tekstu polecenia.");
}

// Declared to return a value, but NoDatabase is [[noreturn]], so this always throws; the PS
// methods that follow behave the same way.
AnsiString TDataSet::PSGetTableName() {
  NoDatabase(*this);
}

void TDataSet::PSStartTransaction() {
  NoDatabase(*this);
}

void TDataSet::PSEndTransaction(bool) {
  NoDatabase(*this);
}

std::int64_t TDataSet::PSExecuteStatement(std::string_view, const TParams&) {
  NoDatabase(*this);
}

std::int64_t TDataSet::PSLastInsertId() {
  NoDatabase(*this);
}

std::vector<TFieldDef*> TDataSet::FieldDefList() const {
  std::vector<TFieldDef*> list;
  // std::function lets the lambda call itself. The walk is depth first with each parent before its
  // children: definitions A(B, C) and D yield A, B, C, D.
  std::function<void(const TFieldDefs&)> walk = [&](const TFieldDefs& defs) {
    for (int i = 0; i < defs.Count(); ++i) {
      TFieldDef* def = defs.Items(i);
      list.push_back(def);
      if (def->HasChildDefs())
        walk(def->ChildDefs());
    }
  };
  walk(*fieldDefs_);
  return list;
}

void TDataSet::CreateFields() {
  for (TFieldDef* def : FieldDefList()) {
    const TFieldType type = def->DataType();
    // Structural types, unknown types and types with no field class get no default field, so they
    // are never bound to a column.
    if (type == ftUnknown || type == ftADT || type == ftArray || type == ftReference ||
        type == ftDataSet || !GetFieldClass(type))
      continue;
    // Hidden columns get fields only when the definitions ask for hidden fields.
    if (def->Attributes().Contains(faHiddenCol) && !fieldDefs_->HiddenFields())
      continue;
    // Fields are named by full name, which is the name BindFields later matches against.
    def->CreateField(this, nullptr, def->FullName());
  }
}

const TClassInfo* TDataSet::GetFieldClass(TFieldType type) const {
  return DefaultFieldClass(type);
}

void TDataSet::CheckFieldCompatibility(TField& field, TFieldDef& def) {
  // Compatibility is judged by storage form, not by exact type, so a field whose type shares the
  // definition's storage form passes.
  if (StorageOf(field.DataType()) != StorageOf(def.DataType()))
    throw EDatabaseError("Pole "_a + field.FieldName() + " typu " +
                         GetEnumName(EnumType<TFieldType>(), field.DataType()) +
                         " nie pasuje do kolumny typu "_a +
                         GetEnumName(EnumType<TFieldType>(), def.DataType()) + ".");
}

void TDataSet::BindFields() {
  const std::vector<TFieldDef*> defs = FieldDefList();
  // each definition's full name is built once, not once per field
  std::vector<AnsiString> names;
  names.reserve(defs.size());
  for (const TFieldDef* def : defs)
    names.push_back(def->FullName());
  // Fields that are not data fields get column 0, which means they read no record column.
  for (TField* field : fields_) {
    if (field->FieldKind() != fkData) {
      field->Bind(0);
      continue;
    }
    // Names are matched case-insensitively, and the first definition with a matching name wins.
    const auto name = std::find_if(names.begin(), names.end(), [&](const AnsiString& n) {
      return SameText(n, field->FieldName());
    });
    if (name == names.end())
      throw EDatabaseError((Name().empty() ? ClassName() : Name()) + ": nie znaleziono pola "_a +
                           field->FieldName() + ".");
    const auto at = static_cast<std::size_t>(name - names.begin());
    CheckFieldCompatibility(*field, *defs[at]);
    // Bind takes a one-based number: the third definition gives FieldNo 3 and record column 2.
    field->Bind(static_cast<int>(at) + 1);
  }
}

// ---- fields ----

TField* TDataSet::FindField(std::string_view name) const {
  // Regular fields are searched first, so a regular field hides an aggregate field of the same
  // name.
  if (TField* field = fields_.FindField(name))
    return field;
  for (TField* field : aggregateFields_)
    if (SameText(field->FieldName(), name))
      return field;
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  if (TField* field = FindField(name))
    return *field;
  throw EDatabaseError((Name().empty() ? ClassName() : Name()) + ": nie znaleziono pola "_a +
                       AnsiString(name) + ".");
}

Variant TDataSet::FieldValues(std::string_view names) const {
  const auto list = SplitFieldNames(names);
  // A single name returns its plain value; several names return a Variant array in the order
  // listed.
  if (list.size() == 1)
    return FieldByName(list[0]).Value();
  std::vector<Variant> values;
  for (const AnsiString& name : list)
    values.push_back(FieldByName(name).Value());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValues(std::string_view names, const Variant& values) {
  const auto list = SplitFieldNames(names);
  if (list.size() == 1) {
    FieldByName(list[0]).SetValue(values);
    return;
  }
  // A count mismatch is rejected before any field is written.
  if (!values.IsArray() || values.Count() != static_cast<int>(list.size()))
    throw EDatabaseError("Liczba wartości nie odpowiada liczbie pól "_a + AnsiString(names) + ".");
  for (std::size_t i = 0; i < list.size(); ++i)
    FieldByName(list[i]).SetValue(values[static_cast<int>(i)]);
}

void TDataSet::AttachField(TField* field) {
  // Aggregate fields stay out of fields_, so they get no column, take no slot in calcValues_ and
  // are not bound.
  if (field->FieldKind() == fkAggregate)
    aggregateFields_.push_back(field);
  else
    fields_.fields_.push_back(field);
  DataEvent(deLayoutChange);
}

void TDataSet::DetachField(TField* field) {
  // Removes the field from both lists, so it does not matter which list holds it or whether it is
  // present at all.
  for (auto* list : {&aggregateFields_, &fields_.fields_})
    list->erase(std::remove(list->begin(), list->end(), field), list->end());
  DataEvent(deLayoutChange);
}

void TDataSet::MoveField(TField* field, int index) {
  auto& list = fields_.fields_;
  const auto from = std::find(list.begin(), list.end(), field);
  // A field not in fields_ is ignored, and no layout event is sent.
  if (from == list.end())
    return;
  list.erase(from);
  // The index is clamped after the removal: with three fields, moving one to index 10 puts it at
  // index 2, the end.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, field);
  DataEvent(deLayoutChange);
}

void TDataSet::DestroyFields() {
  // The loop relies on delete or SetDataSet(nullptr) removing the field from fields_. Fields owned
  // by another component are only detached, never deleted.
  while (!fields_.fields_.empty()) {
    TField* field = fields_.fields_.back();
    if (field->Owner() == this)
      delete field; // its destructor detaches it
    else
      field->SetDataSet(nullptr);
  }
}

Variant TDataSet::AggregateValue(const TAggregateField& field) const {
  // Null while the data set is closed or before the aggregates are built.
  return Active() && aggregates_ ? aggregates_->Value(field) : Variant::Null();
}

void TDataSet::RefreshAggregates() {
  if (!Active())
    return;
  // The replacement is built before the swap, so if construction throws, the old aggregates stay
  // in place.
  auto aggregates = std::make_unique<TAggregates>(*this);
  aggregates_ = std::move(aggregates);
  aggregates_->Rebuild();
  DataEvent(deDataSetChange);
}

void TDataSet::ClearAggregateFields() {
  while (!aggregateFields_.empty())
    delete aggregateFields_.back();
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove)
    return;
  // Forgetting a removed data source means DataEvent never calls a source that is being destroyed.
  if (auto* source = dynamic_cast<TDataSource*>(component))
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
}

// ---- records ----

bool TDataSet::CurrentRow(TRowId& row) const {
  // Returns false for an empty view or a position past the end; row is left untouched in that
  // case.
  if (view_.empty() || position_ >= view_.size())
    return false;
  row = view_[position_];
  return true;
}

bool TDataSet::GetFieldData(const TField& field, TFieldData& data) const {
  // the cursor's own record (edited or not) is read as the cursor reads it
  TRowId current;
  // When readRow_ points at a row other than the cursor's, that row is read straight from the
  // store, and calculated fields read as having no value.
  if (readRow_ && !(CurrentRow(current) && current == *readRow_))
    return !field.Calculated() && field.FieldNo() > 0 &&
           records_.Get(*readRow_, field.FieldNo() - 1, data);
  if (field.Calculated()) {
    // Calculated values are indexed by the field's place in fields_. calcValues_ is empty when
    // there are no calculated fields, so the read reports no value.
    const int index = fields_.IndexOf(&field);
    if (index < 0 || static_cast<std::size_t>(index) >= calcValues_.size())
      return false;
    const TFieldValue& value = calcValues_[static_cast<std::size_t>(index)];
    data = value.AsData();
    return !value.IsNull;
  }
  const int column = field.FieldNo() - 1;
  if (column < 0)
    return false;
  // editValues_ holds one entry per record column in these states: Edit copies the row into it,
  // and StartInsert sizes it to ColumnCount. Reads therefore show unsaved changes.
  if (state_ == dsEdit || state_ == dsInsert) {
    const TFieldValue& value = editValues_[static_cast<std::size_t>(column)];
    data = value.AsData();
    return !value.IsNull;
  }
  TRowId row;
  return CurrentRow(row) && records_.Get(row, column, data);
}

void TDataSet::SetFieldData(TField& field, const TFieldValue* value) {
  // During OnCalcFields, writes to calculated fields go to calcValues_ and never reach the edit
  // buffer.
  if (field.Calculated() && state_ == dsCalcFields) {
    const int index = fields_.IndexOf(&field);
    if (index < 0 || static_cast<std::size_t>(index) >= calcValues_.size())
      throw EDatabaseError("Pole "_a + field.DisplayName() + " nie należy do zbioru danych "_a +
                           Name() + ".");
    calcValues_[static_cast<std::size_t>(index)] = value ? *value : TFieldValue{};
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert)
    StateError(*this, "zbiór danych nie jest w trybie edycji ani dopisywania.");
  // A read-only field still accepts values while the field itself is loading.
  if (field.ReadOnly() && !field.ComponentState().Contains(TComponentStateFlag::csLoading))
    throw EDatabaseError("Pole "_a + field.DisplayName() + " jest tylko do odczytu."_a);
  const int column = field.FieldNo() - 1;
  if (column < 0)
    throw EDatabaseError("Pole "_a + field.DisplayName() + " nie ma kolumny w rekordzie."_a);
  TFieldValue& slot = editValues_[static_cast<std::size_t>(column)];
  // The old value is kept so that a throwing OnValidate can put it back.
  TFieldValue previous = std::move(slot);
  slot = value ? *value : TFieldValue{};
  if (field.OnValidate) {
    try {
      field.OnValidate(&field); // sees the new value; an error keeps the old one
    } catch (...) {
      editValues_[static_cast<std::size_t>(column)] = std::move(previous);
      throw;
    }
  }
  // modified_ is set only after validation succeeds. CheckBrowseMode uses it to choose between
  // posting and cancelling.
  modified_ = true;
  if (field.OnChange)
    field.OnChange(&field);
  DataEvent(deFieldChange, &field);
}

TDateTime TDataSet::DataConvert(const TField& field, const TFieldData& native) const {
  // Date values are a day count in Int, time values are milliseconds of the day in Int, and other
  // types hold total milliseconds in Float.
  switch (field.DataType()) {
  case ftDate:
    return TimeStampToDateTime({0, static_cast<int>(native.Int)});
  case ftTime:
    // A bare time is given DateDelta as its date part, so the conversion has a valid timestamp.
    return TimeStampToDateTime({static_cast<int>(native.Int), DateDelta});
  default:
    return TimeStampToDateTime(MSecsToTimeStamp(native.Float));
  }
}

TFieldValue TDataSet::DataConvert(const TField& field, TDateTime value) const {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  TFieldValue native;
  native.IsNull = false;
  switch (field.DataType()) {
  case ftDate:
    native.Int = stamp.Date;
    break;
  case ftTime:
    native.Int = stamp.Time;
    break;
  default:
    // The reverse of the conversion above: the same field type picks which slot of native is
    // filled.
    native.Float = TimeStampToMSecs(stamp);
  }
  return native;
}

// ---- cursor ----

void TDataSet::OrderRows(std::vector<TRowId>&) const {}

bool TDataSet::PassesFilter(TRowId row) const {
  // An unfiltered data set, a missing expression or an empty expression lets every row pass.
  if (!filtered_ || !filterExpression_ || filterExpression_->Empty())
    return true;
  // Field lookups are resolved on every call here; Resync resolves them once for all rows instead.
  return PassesFilter(row, FilterFields());
}

std::vector<const TField*> TDataSet::FilterFields() const {
  std::vector<const TField*> fields;
  // One entry per name in the expression, at the same index, and null where no field has that
  // name.
  for (const AnsiString& name : filterExpression_->FieldNames())
    fields.push_back(FindField(name));
  return fields;
}

// The expression names a field as its FieldNames() spell it, so a plain comparison finds it.
bool TDataSet::PassesFilter(TRowId row, const std::vector<const TField*>& fields) const {
  const std::vector<AnsiString>& names = filterExpression_->FieldNames();
  const auto resolve = [&](std::string_view name) -> std::optional<Variant> {
    const auto at =
        static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    // A name missing from the list is looked up directly as a fallback.
    const TField* field = at < fields.size() ? fields[at] : FindField(name);
    // nullopt stands for a name that is not a field or has no column. Null stands for a column
    // that holds no value in this row.
    if (!field || field->FieldNo() == 0)
      return std::nullopt;
    TFieldData data;
    if (!records_.Get(row, field->FieldNo() - 1, data))
      return Variant::Null();
    return field->ValueFromData(data);
  };
  return filterExpression_->IsTrue(resolve);
}

void TDataSet::Resync(std::optional<TRowId> keep) {
  // Kept lookups store cursor positions, which rebuilding the view invalidates.
  locateIndexes_.clear();
  std::vector<TRowId> rows = records_.Rows().ToVector();
  OrderRows(rows);
  if (filtered_ && filterExpression_ && !filterExpression_->Empty()) {
    const std::vector<const TField*> fields = FilterFields();
    std::erase_if(rows, [&](TRowId row) { return !PassesFilter(row, fields); });
  }
  view_.assign(rows);
  if (aggregates_)
    aggregates_->Rebuild();
  std::size_t position = 0;
  // A kept row that is still shown stays current. If it is gone, the old position is clamped:
  // position 7 with 5 rows left becomes 4. Without keep, the cursor goes to the first row.
  if (keep) {
    position = view_.find(*keep);
    if (position == view_.size())
      position = std::min(position_, view_.empty() ? 0 : view_.size() - 1);
  }
  position_ = position;
  bof_ = true;
  eof_ = view_.empty();
  CalculateFields();
  DataEvent(deDataSetChange);
}

void TDataSet::CalculateFields() {
  // Without calculated fields there is nothing to reset on every scroll.
  const bool any =
      std::any_of(fields_.begin(), fields_.end(), [](TField* f) { return f->Calculated(); });
  if (!any) {
    calcValues_.clear();
    return;
  }
  calcValues_.assign(static_cast<std::size_t>(fields_.Count()), TFieldValue{});
  // With no row there is nothing to calculate, so the slots stay null and OnCalcFields is not
  // called.
  if (view_.empty())
    return;
  const TDataSetState saved = state_;
  // dsCalcFields routes SetFieldData writes to calcValues_. The saved state is restored even when
  // the handler throws.
  state_ = dsCalcFields;
  try {
    DoOnCalcFields();
  } catch (...) {
    state_ = saved;
    throw;
  }
  state_ = saved;
}

void TDataSet::Scrolled(std::size_t position) {
  // Common tail of every move. Callers fire BeforeScroll before calling it and set bof_ and eof_
  // afterwards.
  position_ = position;
  CalculateFields();
  DataEvent(deDataSetScroll);
  DoAfterScroll();
}

void TDataSet::First() {
  // Any pending edit is posted or cancelled before the move.
  CheckBrowseMode();
  DoBeforeScroll();
  Scrolled(0);
  bof_ = true;
  eof_ = view_.empty();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  // On an empty view the position is 0 and both bof_ and eof_ end up true.
  Scrolled(view_.empty() ? 0 : view_.size() - 1);
  eof_ = true;
  bof_ = view_.empty();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (view_.empty() || distance == 0) {
    bof_ = eof_ = view_.empty();
    return 0;
  }
  const auto last = static_cast<std::ptrdiff_t>(view_.size()) - 1;
  const auto from = static_cast<std::ptrdiff_t>(position_);
  // The target is clamped to the rows. With 5 rows at position 3, MoveBy(4) goes to 4, sets eof_
  // and returns 1. Calling Next on the last row moves nothing, fires no scroll events, sets eof_
  // and returns 0.
  const auto to = std::clamp(from + distance, std::ptrdiff_t{0}, last);
  bof_ = distance < 0 && from + distance < 0;
  eof_ = distance > 0 && from + distance > last;
  if (to != from) {
    DoBeforeScroll();
    Scrolled(static_cast<std::size_t>(to));
  }
  return static_cast<int>(to - from);
}

void TDataSet::Next() {
  MoveBy(1);
}
void TDataSet::Prior() {
  MoveBy(-1);
}

int TDataSet::RecNo() const {
  // One-based; 0 means inserting or no rows.
  if (state_ == dsInsert || view_.empty())
    return 0;
  return static_cast<int>(position_) + 1;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // A number out of range is ignored without an error.
  if (recNo < 1 || recNo > RecordCount())
    return;
  DoBeforeScroll();
  Scrolled(static_cast<std::size_t>(recNo - 1));
  bof_ = eof_ = false;
}

// ---- editing ----

void TDataSet::SetState(TDataSetState state) {
  // Each real change of state clears modified_ and sends deUpdateState; setting the same state
  // does nothing.
  if (state_ == state)
    return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

void TDataSet::Edit() {
  // Calling Edit while already editing or inserting does nothing.
  if (state_ == dsEdit || state_ == dsInsert)
    return;
  CheckActive();
  if (!CanModify())
    StateError(*this, "zbiór danych jest tylko do odczytu.");
  // On an empty data set, Edit starts an insert instead.
  if (view_.empty()) {
    Insert();
    return;
  }
  DoBeforeEdit();
  // The buffer is filled before the state changes, so reads in edit state find the row's values.
  editValues_ = records_.Values(view_[position_]);
  SetState(dsEdit);
  DoAfterEdit();
}

void TDataSet::StartInsert(bool append) {
  // Settles any edit first, so only one record is in the buffer at a time.
  CheckBrowseMode();
  CheckActive();
  if (!CanModify())
    StateError(*this, "zbiór danych jest tylko do odczytu.");
  DoBeforeInsert();
  DoBeforeScroll();
  // The new row takes the current row's natural index, which puts it before that row: a current
  // row at natural index 3 gives insertAt_ 3. Append, or an empty view, places it after the last
  // record.
  insertAt_ =
      append || view_.empty() ? records_.RecordCount() : records_.NaturalIndex(view_[position_]);
  editValues_.assign(static_cast<std::size_t>(records_.ColumnCount()), TFieldValue{});
  calcValues_.assign(static_cast<std::size_t>(fields_.Count()), TFieldValue{});
  SetState(dsInsert);
  DoOnNewRecord();
  // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels an insert the
  // user never touched.
  modified_ = false;
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  StartInsert(false);
}
void TDataSet::Append() {
  StartInsert(true);
}

void TDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert)
    return;
  // deUpdateRecord goes out while the record is still in edit or insert state, so whatever it
  // triggers can still set fields.
  DataEvent(deUpdateRecord);
  DoBeforePost(); // a silent abort here leaves the record being edited
  // Only fields with a column are checked. A throw here leaves the record in edit or insert state
  // with its buffer intact.
  for (TField* field : fields_)
    if (field->Required() && field->FieldNo() > 0 && field->IsNull())
      throw EDatabaseError("Pole "_a + field->DisplayName() + " musi mieć wartość."_a);
  CheckConstraints();
  InternalPost();
  SetState(dsBrowse);
  DoAfterPost();
}

void TDataSet::InternalPost() {
  TRowId row = 0;
  TRecordBlock before = nullptr;
  if (state_ == dsInsert) {
    // An insert adds a new store row at insertAt_. An edit replaces the current row, and the
    // previous block is kept for RecordChanged.
    row = records_.Insert(insertAt_, editValues_);
  } else {
    CurrentRow(row);
    before = records_.Block(row);
    records_.Replace(row, editValues_);
  }
  editValues_.clear();
  // The state is set directly rather than through SetState, so that MoveRow and CalculateFields
  // read the stored row.
  state_ = dsBrowse; // the cursor reads records, not the edit buffer
  // Only an edited row can already be in the view; a new row is searched for nowhere.
  const std::size_t at = MoveRow(row, /*inCursor=*/before != nullptr);
  // The cursor follows the written row when it is still shown. When the filter now hides it, the
  // position MoveRow clamped is kept.
  if (at != kNotShown)
    position_ = at;
  RecordChanged(row, before, 0);
}

// Another current row keeps the cursor by the shift the move makes; the moved row itself leaves
// the cursor at its index, as a delete must.
std::size_t TDataSet::MoveRow(TRowId row, bool inCursor) {
  locateIndexes_.clear();
  TRowId current = 0;
  const bool keepsCurrent = CurrentRow(current) && current != row;
  std::size_t was = kNotShown;
  // The row's old place is found at the cursor position, or else searched for only when the caller
  // says it may be in the view.
  if (position_ < view_.size() && view_[position_] == row)
    was = position_;
  else if (inCursor)
    if (const std::size_t at = view_.find(row); at != view_.size())
      was = at;
  // A row counts as shown only if it still exists in the store and passes the filter.
  const bool shown = records_.Block(row) && PassesFilter(row);
  std::size_t now = was;
  if (was == kNotShown || !shown || !KeepsPlace(row, was)) {
    if (was != kNotShown) {
      // Removing a row above the current one pulls the cursor back: current at 5 with row 2
      // removed gives 4.
      view_.erase(was);
      if (keepsCurrent && was < position_)
        --position_;
    }
    now = kNotShown;
    if (shown) {
      now = RowPosition(row);
      view_.insert(now, row);
      // Inserting at or above the current row pushes it down: current at 3 with a row placed at 3
      // gives 4.
      if (keepsCurrent && now <= position_)
        ++position_;
    }
  }
  if (aggregates_)
    aggregates_->RowChanged(row, shown);
  position_ = view_.empty() ? 0 : std::min(position_, view_.size() - 1);
  bof_ = false;
  eof_ = view_.empty();
  CalculateFields();
  DataEvent(deDataSetChange);
  // kNotShown means the row is no longer in the cursor.
  return now;
}

bool TDataSet::KeepsPlace(TRowId, std::size_t) const {
  // Descendants that order rows return false when a change moves the row's key, which forces
  // removal and reinsertion.
  return true; // natural order: a changed row stays where it is
}

std::size_t TDataSet::RowPosition(TRowId row) const {
  // The whole view is searched, by natural order.
  return NaturalPosition(row, 0, view_.size());
}

// The cursor's rows of one key keep natural order, so the store's labels find the place.
std::size_t TDataSet::NaturalPosition(TRowId row, std::size_t from, std::size_t to) const {
  const auto begin = view_.begin();
  // A binary search over the range, so it is only correct while the range is sorted by Precedes.
  return static_cast<std::size_t>(
      std::partition_point(begin + static_cast<std::ptrdiff_t>(from),
                           begin + static_cast<std::ptrdiff_t>(to),
                           [&](TRowId other) { return records_.Precedes(other, row); }) -
      begin);
}

void TDataSet::RestoreRow(TRowId row, TRecordBlock block) {
  // Each of these four methods changes the store first, then lets MoveRow reseat the row and
  // notify listeners.
  records_.Restore(row, block);
  MoveRow(row);
}

void TDataSet::ReviveRow(TRowId row, std::size_t natural, TRecordBlock block) {
  records_.Revive(row, natural, block);
  MoveRow(row);
}

void TDataSet::RewriteRow(TRowId row, const std::vector<TFieldValue>& values) {
  records_.Replace(row, values);
  MoveRow(row);
}

void TDataSet::RemoveRow(TRowId row) {
  records_.Erase(row);
  MoveRow(row);
}

bool TDataSet::OriginalFieldData(const TField& field, TFieldData& data) const {
  TRowId row;
  // Reads the store, not the edit buffer, so in edit state this gives the value as it was before
  // the edit.
  return field.FieldNo() > 0 && CurrentRow(row) && records_.Get(row, field.FieldNo() - 1, data);
}

void TDataSet::CheckConstraints() {
  // Skipped while constraints are disabled, whether before the open or by DisableConstraints.
  if (!engineChecks_)
    return;
  constraints_->Check(*this);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert)
    return;
  DoBeforeCancel();
  // The store is untouched, because an inserted row never reached it. Calculated fields are
  // recomputed from the stored row.
  editValues_.clear();
  SetState(dsBrowse);
  CalculateFields();
  DataEvent(deDataSetChange);
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting an unsaved insert only discards it.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (view_.empty())
    StateError(*this, "nie można usunąć rekordu z pustego zbioru danych.");
  // Runs after the emptiness check, so a pending edit is posted or cancelled before the current
  // row is deleted.
  CheckBrowseMode();
  DoBeforeDelete();
  DoBeforeScroll();
  InternalDelete();
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::InternalDelete() {
  const TRowId row = view_[position_];
  const TRecordBlock before = records_.Block(row);
  // The block and natural index are captured before the erase and passed to RecordChanged. The
  // cursor keeps its index and so moves to the next row; deleting the last of 3 rows at position 2
  // leaves position 1.
  const std::size_t natural = records_.Erase(row);
  MoveRow(row);
  RecordChanged(row, before, natural);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (state_ == dsEdit || state_ == dsInsert) {
    DataEvent(deUpdateRecord);
    // A modified record is posted and an untouched one is discarded. Errors from Post propagate
    // and leave the record being edited.
    if (modified_)
      Post();
    else
      Cancel();
  }
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  InternalRefresh();
}

void TDataSet::InternalRefresh() {
  TRowId row;
  const bool had = CurrentRow(row);
  // The current row stays current if it survives the refresh; otherwise the old position is
  // clamped.
  Resync(had ? std::optional<TRowId>(row) : std::nullopt);
}

// ---- locate and filter ----

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                      TLocateOptions options) {
  CheckBrowseMode();
  const auto names = SplitFieldNames(keyFields);
  std::vector<const TField*> keys;
  for (const AnsiString& name : names)
    keys.push_back(&FieldByName(name));
  const auto wanted = [&](std::size_t i) {
    // A single key given as a plain value is used as it is; otherwise element i of the array is
    // taken.
    return keys.size() == 1 && !keyValues.IsArray() ? keyValues : keyValues[static_cast<int>(i)];
  };
  if (keys.size() > 1 &&
      (!keyValues.IsArray() || keyValues.Count() != static_cast<int>(keys.size())))
    throw EDatabaseError("Liczba wartości nie odpowiada liczbie pól "_a + AnsiString(keyFields) +
                         ".");
  const bool caseInsensitive = options.Contains(loCaseInsensitive);
  const bool partial = options.Contains(loPartialKey);
  std::vector<Variant> sought;
  for (std::size_t k = 0; k < keys.size(); ++k)
    sought.push_back(wanted(k));
  std::size_t from = 0, to = view_.size();
  // Whole texts sought in text columns go through the kept lookup, unless the order narrows the
  // search; anything else is scanned.
  std::vector<int> columns;
  // Collects keys from the start and stops at the first one that cannot use the hash lookup: a
  // partial search, a field without a column, a non-text type, or a sought value that is neither
  // null nor text. The lookup is used only when every key qualifies.
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const Variant& key = sought[k];
    if (partial || keys[k]->FieldKind() != fkData || keys[k]->FieldNo() <= 0 ||
        !StoresEmptyTextAsNull(keys[k]->DataType()) || !(key.IsNull() || key.IsString()))
      break;
    columns.push_back(keys[k]->FieldNo() - 1);
  }
  // When LocateRange narrows the range, the order has already done the work, so the narrowed range
  // is scanned instead.
  if (!LocateRange(keys, sought, options, from, to) && columns.size() == keys.size()) {
    std::string key;
    for (std::size_t k = 0; k < keys.size(); ++k)
      AppendKeyPart(key, VarToStr(sought[k]), caseInsensitive);
    // A column with no value is indexed as empty text, which matches the rule that treats null and
    // empty text as equal.
    const TLocateIndex& index = LocateIndex(std::move(columns), caseInsensitive);
    const auto found = index.first.find(key);
    if (found == index.first.end())
      return false;
    DoBeforeScroll();
    Scrolled(found->second);
    bof_ = eof_ = false;
    return true;
  }
  // Scans from the start of the range and stops at the first match.
  for (std::size_t position = from; position < to; ++position) {
    bool match = true;
    for (std::size_t k = 0; k < keys.size() && match; ++k) {
      TFieldData data;
      const bool present =
          keys[k]->FieldNo() > 0 && records_.Get(view_[position], keys[k]->FieldNo() - 1, data);
      Variant value = present ? keys[k]->ValueFromData(data) : Variant::Null();
      Variant key = sought[k];
      // For text types, null and empty text compare equal.
      if (StoresEmptyTextAsNull(keys[k]->DataType())) {
        if (value.IsNull())
          value = AnsiString();
        if (key.IsNull())
          key = AnsiString();
      }
      if (value.IsNull() || key.IsNull()) {
        match = value.IsNull() && key.IsNull();
      } else if (value.IsString() || key.IsString()) {
        AnsiString a = VarToStr(value), b = VarToStr(key);
        if (caseInsensitive) {
          a = AnsiUpperCase(a);
          b = AnsiUpperCase(b);
        }
        // A partial key matches a prefix: "Ab" matches "Abc" but not "aAbc".
        match = partial ? a.compare(0, b.size(), b) == 0 : a == b;
      } else {
        // Values that are not text are compared as Variants.
        match = VarCompareValue(value, key) == TVariantRelationship::vrEqual;
      }
    }
    if (match) {
      DoBeforeScroll();
      Scrolled(position);
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

bool TDataSet::LocateRange(const std::vector<const TField*>&, const std::vector<Variant>&,
                           TLocateOptions, std::size_t&, std::size_t&) const {
  return false;
}

const TDataSet::TLocateIndex& TDataSet::LocateIndex(std::vector<int> columns,
                                                    bool caseInsensitive) {
  // An index is reused when both the columns and the case flag match.
  for (const auto& kept : locateIndexes_)
    if (kept->columns == columns && kept->caseInsensitive == caseInsensitive)
      return *kept;
  auto index = std::make_unique<TLocateIndex>();
  // Every row of the current view is indexed, however few lookups follow.
  index->first.reserve(view_.size());
  for (std::size_t position = 0; position < view_.size(); ++position) {
    std::string key;
    for (const int column : columns) {
      TFieldData data;
      AppendKeyPart(key, records_.Get(view_[position], column, data) ? data.Text : "",
                    caseInsensitive);
    }
    index->first.emplace(std::move(key), position);
  }
  index->columns = std::move(columns);
  index->caseInsensitive = caseInsensitive;
  // At most four indexes are kept; adding a fifth evicts the oldest.
  constexpr std::size_t kKept = 4;
  if (locateIndexes_.size() == kKept)
    locateIndexes_.erase(locateIndexes_.begin());
  locateIndexes_.push_back(std::move(index));
  return *locateIndexes_.back();
}

// The expression replaced is kept as a spare: a check that sets a filter, walks the rows and
// empties the filter again parses its text once, not on every check.
void TDataSet::SetFilter(std::string_view filter) {
  const bool insensitive = filterOptions_.Contains(foCaseInsensitive);
  std::unique_ptr<TExpression> expression;
  // The spare is reused only when the text and the case match. SetFilter("X>1"), then
  // SetFilter(""), then SetFilter("X>1") parses "X>1" once: the third call takes the expression
  // back from the spare.
  if (spareFilter_ && spareFilter_->expression && spareFilter_->text == filter &&
      spareFilter_->insensitive == insensitive)
    expression = std::move(spareFilter_->expression);
  else
    expression = std::make_unique<TExpression>(filter, insensitive ? TCompareCase::Insensitive
                                                                   : TCompareCase::Sensitive);
  if (filterExpression_)
    spareFilter_ = TSpareFilter{filter_, filterInsensitive_, std::move(filterExpression_)};
  filter_ = AnsiString(filter);
  filterInsensitive_ = insensitive;
  filterExpression_ = std::move(expression);
  // Only an open, filtered data set is re-filtered. The cursor returns to the first row.
  if (Active() && filtered_) {
    CheckBrowseMode();
    Resync(std::nullopt);
  }
}

void TDataSet::SetFiltered(bool filtered) {
  if (filtered == filtered_)
    return;
  if (Active())
    CheckBrowseMode();
  // Edits are settled before the switch, and the cursor then returns to the first row.
  filtered_ = filtered;
  if (Active())
    Resync(std::nullopt);
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  filterOptions_ = options;
  // The case option changes how the expression is parsed, so it is rebuilt. filter_ is copied
  // first because SetFilter reassigns filter_ while still reading the view it was given.
  SetFilter(AnsiString(filter_));
}

// ---- controls and constraints ----

void TDataSet::EnableControls() {
  // Disabling nests. When the count reaches zero, one deDataSetChange stands for every event held
  // back. Extra calls at zero are ignored.
  if (disableCount_ > 0 && --disableCount_ == 0 && pendingChange_) {
    pendingChange_ = false;
    DataEvent(deDataSetChange);
  }
}

void TDataSet::DisableConstraints() {
  // Only the first of nested calls turns the checks off.
  if (constraintsDisabled_++ == 0)
    engineChecks_ = false;
}

void TDataSet::EnableConstraints() {
  // An enable with no matching disable is ignored.
  if (constraintsDisabled_ == 0)
    return;
  if (--constraintsDisabled_ == 0)
    engineChecks_ = true;
}

void TDataSet::AddDataSource(TDataSource* source) {
  // A source is listed once, however often it is added.
  if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
    dataSources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                     dataSources_.end());
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  // While disabled, state changes are still delivered. Check-browse and update-record events are
  // dropped without marking a pending change, and all other events are dropped and marked.
  if (disableCount_ > 0) {
    if (event != deUpdateState && event != deCheckBrowseMode && event != deUpdateRecord)
      pendingChange_ = true;
    if (event != deUpdateState)
      return;
  }
  // Iterates over a copy, so a source that detaches itself during the callback does not disturb
  // the loop.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
    source->DataEvent(event, field);
}
