/*
 * Implements the system's client data sets and the helpers they use. TJClientDataSet wraps the
 * platform client data set: each cursor open runs inside a wait state taken from the process-wide
 * ScreenCursor slot, database errors are logged instead of thrown, the index chosen before an open
 * is restored after it, validation rules are hooked onto the fields' OnValidate, and native dates
 * go through NativeDate. TJMAMSQLClientDataSet adds an owned provider and query: before each full
 * open and each apply it mirrors its data fields onto the query. A data set with no fields but a
 * filled definitions collection first runs an info open to build its fields, and destroys them
 * again at close. The internal query shares the date rule, and the provider can skip modifications
 * that touch no updatable column.
 */
#include "dataset/JDBClient.h"

#include "dataset/SQLErrorLog.h"
#include "fields/JDBExtra.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/FieldTypes.h"

#include <cmath>

namespace {

// The date rule shared by the client data set base and the internal query.
std::optional<TDateTime> NativeDate(const TField& field, const TFieldData& native) {
  // Returns nullopt for every type but the three date types, so each caller falls back to its own
  // base conversion.
  switch (field.DataType()) {
  case ftDate:
    // Day numbers of 0 or less are returned unchanged as the date value; a positive one goes
    // through the time stamp as its day with time 0.
    if (native.Int <= 0)
      return static_cast<TDateTime>(native.Int);
    return TimeStampToDateTime({0, static_cast<int>(native.Int)});
  case ftTime: // a time stamp on day 693594 is never day 0 and time 0
    // The native value is milliseconds of the day; pairing it with day DateDelta gives, by the
    // header's formula, a value with no whole days, so 43200000 reads as 0.5.
    return TimeStampToDateTime({static_cast<int>(native.Int), DateDelta});
  case ftDateTime: {
    TTimeStamp stamp{0, 0};
    // The native float holds milliseconds; it is rounded first because the conversion wants a
    // whole count.
    if (!TryMSecsToTimeStamp(std::round(native.Float), stamp))
      stamp = {0, 0};
    // A failed conversion and a genuine day 0, time 0 both end here and read as 0.1.
    if (stamp.Date == 0 && stamp.Time == 0)
      return 0.1;
    return TimeStampToDateTime(stamp);
  }
  default:
    return std::nullopt;
  }
}

// Runs the paired start and end of the wait state around an operation.
class TWaitState {
 public:
  TWaitState() {
    // The service is looked up on each call, so a stopped service makes both calls do nothing; if
    // it stops in between, EndWait is skipped.
    if (ScreenCursor())
      ScreenCursor()->StartWait(2);
  }
  ~TWaitState() {
    if (ScreenCursor())
      ScreenCursor()->EndWait();
  }
};

} // namespace

// ---- busy cursor ----

void* TDBScreenCursorPersist::FindInterface(const TGUID& iid) {
  // Answers for IScreenCursor itself and leaves every other interface to the base lookup.
  if (void* found = InterfaceOf<TDBScreenCursorPersist, IScreenCursor>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

IntfPtr<IScreenCursor>& ScreenCursor() {
  // One slot for the whole process; it stays empty until StartScreenCursor fills it, and
  // TWaitState skips both calls while it is empty.
  static IntfPtr<IScreenCursor> slot;
  return slot;
}

void StartScreenCursor() {
  ScreenCursor() = MakeIntf<TDBScreenCursorPersist>();
}
void StopScreenCursor() {
  // Releasing the slot drops this module's reference to the service; later opens run without a
  // wait state.
  ScreenCursor() = nullptr;
}

// ---- routines ----

void EditIfNeeded(TDataSet* dataSet) {
  // A null data set is ignored; a data set already editing or inserting is left alone, so an
  // insert is never turned into an edit.
  if (dataSet && dataSet->State() != dsEdit && dataSet->State() != dsInsert)
    dataSet->Edit();
}

void PostIfEditing(TDataSet* dataSet) {
  if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
    dataSet->Post();
}

void MirrorFieldsToSource(TDataSet& client, TDataSet& source) {
  // Every field of the source is destroyed first, so the copies below are its only fields
  // afterwards.
  source.DestroyFields();
  for (const TField* field : client.Fields()) {
    // Calculated, lookup and other non-data fields never reach the query.
    if (field->FieldKind() != fkData)
      continue;
    const TClassInfo* fieldClass = DefaultFieldClass(field->DataType());
    // A type without a standard field class gets no copy, so the query then has fewer fields than
    // the client's data fields.
    if (!fieldClass)
      continue;
    // The copy is created with the source as its owner.
    auto* copy = static_cast<TField*>(fieldClass->Create(&source));
    copy->SetFieldDataType(field->DataType());
    copy->SetFieldName(field->FieldName());
    copy->SetFieldKind(field->FieldKind());
    copy->SetProviderFlags(field->ProviderFlags());
    copy->SetAutoGenerateValue(field->AutoGenerateValue());
    copy->SetReadOnly(field->ReadOnly());
    copy->SetSize(field->Size());
    const AnsiString name = source.Name() + field->FieldName();
    // The copy is named only when the joined name is a valid identifier not already used in the
    // source, e.g. "DataSet1" plus "ID" gives "DataSet1ID"; otherwise it stays unnamed.
    if (TComponent::IsValidIdent(name) && !source.FindComponent(name))
      copy->SetName(name);
    copy->SetLookupDataSet(field->LookupDataSet());
    copy->SetLookupCache(field->LookupCache());
    copy->SetLookupKeyFields(field->LookupKeyFields());
    copy->SetLookupResultField(field->LookupResultField());
    copy->SetAlignment(field->Alignment());
    copy->SetDisplayLabel(field->DisplayLabel());
    copy->SetDisplayWidth(field->DisplayWidth());
    copy->SetKeyFields(field->KeyFields());
    // Precision is copied only when both the copy and the original are decimal fields.
    if (auto* decimal = dynamic_cast<TDecimalField*>(copy))
      if (const auto* original = dynamic_cast<const TDecimalField*>(field))
        decimal->SetPrecision(original->Precision());
    // Attaching to the source comes last, after every property has been set.
    copy->SetDataSet(&source);
  }
}

void CreateFieldsFromDefs(TDataSet& dataSet, bool clear) {
  if (clear)
    dataSet.DestroyFields();
  // Without clear, a data set that already has fields keeps them and gets none from its
  // definitions.
  if (dataSet.Fields().Count() > 0)
    return;
  for (TFieldDef* def : dataSet.FieldDefList()) {
    const TFieldType type = def->DataType();
    // Structured and unknown types, and types the data set has no field class for, are skipped.
    if (type == ftUnknown || type == ftADT || type == ftArray || type == ftReference ||
        type == ftDataSet || !dataSet.GetFieldClass(type))
      continue;
    if (def->Attributes().Contains(faHiddenCol) && !dataSet.FieldDefs().HiddenFields())
      continue;
    def->CreateField(&dataSet, nullptr, def->FullName());
  }
}

namespace {

// Whether the query's fields still stand for the client's: it has some, and each is a data field
// of the client of the same name and type. A field taken out of the query on purpose stays out;
// one the client no longer has would fail every later open.
bool MirrorsDataFields(const TDataSet& client, const TDataSet& source) {
  // An empty query matches only a client that has no fields either.
  if (source.Fields().Count() == 0)
    return client.Fields().Count() == 0;
  // The check runs from the query's side only: client fields missing from the query do not make it
  // fail.
  for (const TField* copy : source.Fields()) {
    const TField* original = client.Fields().FindField(copy->FieldName());
    if (!original || original->FieldKind() != fkData || original->DataType() != copy->DataType())
      return false;
  }
  return true;
}

} // namespace

// ---- TJClientDataSet ----

TJClientDataSet::TJClientDataSet(TComponent* owner)
    : TClientDataSet(owner), tree_(std::make_unique<TDBTreeController>(this)) {}

TJClientDataSet::~TJClientDataSet() {
  // The container is freed here, before the base destructor runs.
  delete propsContainer_;
}

const TClassInfo& TJClientDataSet::StaticClassInfo() {
  using C = TJClientDataSet;
  // Built once on first call; TreeController is registered with no setter, so it is read-only as a
  // property.
  static const TClassInfo info(
      "TJClientDataSet", &TClientDataSet::StaticClassInfo(), &ComponentFactory<TJClientDataSet>,
      {
          Property<C>("ChoiceForField", &C::ChoiceForField, &C::ChoiceForField),
          Property<C>("TreeController", &C::TreeController, nullptr),
      });
  return info;
}

TDataSetPropsContainer* TJClientDataSet::PropsContainer() {
  // The lookup and Bind run only while the pointer is null, so the container is bound once per
  // container.
  if (!propsContainer_) {
    // one read with the data set's stream carries its settings: it is taken, not made again
    for (int i = 0; i < ComponentCount() && !propsContainer_; ++i)
      propsContainer_ = dynamic_cast<TDataSetPropsContainer*>(Components(i));
    if (!propsContainer_)
      propsContainer_ = new TDataSetPropsContainer(this);
    propsContainer_->Bind(this);
  }
  return propsContainer_;
}

void TJClientDataSet::SetRules(TJmCustomValidationRules* rules) {
  // Setting the same component again does nothing, so Attached is not called twice for it.
  if (rules == rules_)
    return;
  // An old component keeps its link: it may still point at this data set.
  rules_ = rules;
  if (rules_) {
    // Registering for its removal makes Notification clear rules_ before the component is freed.
    FreeNotification(rules_);
    rules_->Attached();
  } else {
    Constraints().Clear();
  }
}

void TJClientDataSet::Notification(TComponent* component, TOperation operation) {
  TClientDataSet::Notification(component, operation);
  // A removed rules component is forgotten and its check constraints go with it, just as when
  // SetRules gets null.
  if (operation == TOperation::opRemove && component == rules_) {
    rules_ = nullptr;
    Constraints().Clear();
  }
  if (operation == TOperation::opRemove && component == propsContainer_)
    propsContainer_ = nullptr;
}

void TJClientDataSet::PrepareFieldRules() {
  if (!rules_)
    return;
  PrepareRules(*rules_, *this);
  // Entries for fields that are no longer in the data set are dropped, so no freed field pointer
  // stays as a key.
  std::erase_if(ownValidate_, [&](const auto& entry) { return Fields().IndexOf(entry.first) < 0; });
  const TFieldNotifyEvent validate(this, &TJClientDataSet::FieldValidate);
  for (TField* field : Fields())
    if (HasRules(*rules_, field) && field->OnValidate != validate) {
      ownValidate_[field] = field->OnValidate;
      field->OnValidate = validate;
    }
}

void TJClientDataSet::FieldValidate(TField* field) {
  if (!field)
    return;
  // The rules run first; the field's own handler runs only after, and only when it had one.
  if (rules_)
    rules_->ValidateField(*field);
  if (const auto own = ownValidate_.find(field); own != ownValidate_.end() && own->second)
    own->second(field);
}

void TJClientDataSet::BeforeInternalOpen() {
  // A data set without fields gets its rules prepared in CreateFields instead, once its fields
  // exist.
  if (Fields().Count() > 0)
    PrepareFieldRules();
}

void TJClientDataSet::CreateFields() {
  TClientDataSet::CreateFields();
  PrepareFieldRules();
}

void TJClientDataSet::DoBeforePost() {
  if (rules_) {
    // The failed rules' messages reach the user; the record stays being edited.
    AnsiString messages;
    // The numeric and boolean arguments are passed as written; the collected messages are not used
    // further here.
    CheckRules(*rules_, *this, 1, true, messages);
  }
  TClientDataSet::DoBeforePost();
}

void TJClientDataSet::DoBeforeInsert() {
  // The tree controller fills the record before the base step runs.
  if (tree_->Active())
    tree_->BeforeInsert(this);
  TClientDataSet::DoBeforeInsert();
}

void TJClientDataSet::DoOnNewRecord() {
  if (tree_->Active())
    tree_->NewRecord(this);
  TClientDataSet::DoOnNewRecord();
}

void TJClientDataSet::DoBeforeOpen() {
  // The index settings are saved and cleared so that the open runs without an index; DoAfterOpen
  // puts them back.
  savedIndexFieldNames_ = IndexFieldNames();
  savedIndexName_ = IndexName();
  SetIndexFieldNames("");
  SetIndexName("");
  TClientDataSet::DoBeforeOpen();
}

void TJClientDataSet::OpenCursor(bool infoQuery) {
  TWaitState wait;
  try {
    // Cleared again here because OpenCursor can be reached without DoBeforeOpen, as the info open
    // of the derived class is.
    SetIndexFieldNames("");
    TClientDataSet::OpenCursor(infoQuery);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& error) {
    TClientDataSet::InternalClose(); // what the failed open made goes with it
    ::LogOpenError(CommandText(), error.Message(), this);
  }
}

void TJClientDataSet::InternalOpen() {
  BeforeInternalOpen();
  TClientDataSet::InternalOpen();
  AfterInternalOpen();
  // Pairing the calls writes the count's setting to the engine again and leaves the count as it
  // was.
  if (ConstraintsDisableCount() > 0) {
    // With constraints disabled, enable-then-disable keeps the count above zero; otherwise
    // disable-then-enable brings it back to zero.
    EnableConstraints();
    DisableConstraints();
  } else {
    DisableConstraints();
    EnableConstraints();
  }
}

void TJClientDataSet::DoAfterOpen() {
  // Fetch on demand is switched off while the index is restored and the cursor moved to the first
  // record, then set back to what it was.
  const bool fetchOnDemand = FetchOnDemand();
  SetFetchOnDemand(false);
  const bool restore = !savedIndexFieldNames_.empty() || !savedIndexName_.empty();
  // When both were saved, the index field names win and the index name is not restored.
  if (!savedIndexFieldNames_.empty())
    SetIndexFieldNames(savedIndexFieldNames_);
  else if (!savedIndexName_.empty())
    SetIndexName(savedIndexName_);
  if (restore)
    First(); // an open ends on the first record of the order
  SetFetchOnDemand(fetchOnDemand);
  TClientDataSet::DoAfterOpen();
  RestoreViewProps();
}

void TJClientDataSet::DoBeforeClose() {
  // The view is saved before the base close, while the fields still exist.
  SaveViewProps();
  TClientDataSet::DoBeforeClose();
}

void TJClientDataSet::InternalClose() {
  BeforeInternalClose();
  TClientDataSet::InternalClose();
  AfterInternalClose();
}

void TJClientDataSet::CheckFieldCompatibility(TField& field, TFieldDef& def) {
  // A time stamp column read into a date-time field changes the definition to date-time and skips
  // the base check.
  if (def.DataType() == ftTimeStamp && field.DataType() == ftDateTime) {
    def.SetDataType(ftDateTime);
    return;
  }
  // A BCD column read into an FMTBcd field keeps the definition BCD, and an extended float field
  // is switched to BCD too; the base check is skipped.
  if (def.DataType() == ftBCD && field.DataType() == ftFMTBcd) {
    def.SetDataType(ftBCD);
    if (auto* floatField = dynamic_cast<TJFloatField*>(&field))
      floatField->SetFieldDataType(ftBCD);
    return;
  }
  TClientDataSet::CheckFieldCompatibility(field, def);
}

TDateTime TJClientDataSet::DataConvert(const TField& field, const TFieldData& native) const {
  if (const auto value = NativeDate(field, native))
    return *value;
  return TClientDataSet::DataConvert(field, native);
}

// ---- TJMAMSQLClientDataSet ----

TJMAMSQLClientDataSet::TJMAMSQLClientDataSet(TComponent* owner)
    : TJClientDataSet(owner), fieldDefsCollection_(std::make_unique<TFieldDefsCollection>(this)),
      provider_(std::make_unique<TJmDataSetProvider>(nullptr)),
      query_(std::make_unique<TJSQLDataSet>(nullptr)) {
  // the name is empty while the constructor runs, so these read "Provider1" and "DataSet1"
  provider_->SetName(Name() + "Provider1");
  provider_->SetOptions({poAllowCommandText, poRetainServerOrder});
  provider_->SetUpdateMode(upWhereAll);
  SetProvider(provider_.get());
  query_->SetName(Name() + "DataSet1");
  provider_->SetDataSet(query_.get());
  // The handler leaves each error's response as the provider set it.
  provider_->OnUpdateError = TResolverErrorEvent(this, &TJMAMSQLClientDataSet::ProviderUpdateError);
}

TJMAMSQLClientDataSet::~TJMAMSQLClientDataSet() {
  try {
    // Close is tried first, and any exception is swallowed, because throwing from a destructor
    // would end the program.
    Close();
  } catch (...) {
    // nothing to report from a destructor
  }
  fieldDefsCollection_.reset();
  // The provider is detached before being freed; query_, which it reads, is freed afterwards as a
  // member, so the provider never outlives it.
  SetProvider(nullptr);
  provider_.reset();
}

const TClassInfo& TJMAMSQLClientDataSet::StaticClassInfo() {
  using C = TJMAMSQLClientDataSet;
  static const TClassInfo info(
      "TJMAMSQLClientDataSet", &TJClientDataSet::StaticClassInfo(),
      &ComponentFactory<TJMAMSQLClientDataSet>,
      {
          Property<C>("LoadFieldDefsFromFields", &C::LoadFieldDefsFromFields,
                      &C::SetLoadFieldDefsFromFields, {.StoredIf = NotStored}),
          Property<C>("Options", &C::Options, &C::SetOptions, {.Default = 0}),
          Property<C>("UpdateMode", &C::UpdateMode, &C::SetUpdateMode, {.Default = upWhereAll}),
          Property<C>("NoApplyUnUpdateFields", &C::NoApplyUnUpdateFields,
                      &C::SetNoApplyUnUpdateFields, {.Default = false}),
          Property<C>("SQLConnection", &C::SQLConnection, &C::SetSQLConnection),
          Property<C>("FieldDefsCollection", &C::FieldDefsCollection, &C::SetFieldDefsCollection),
      });
  return info;
}

TSQLConnection* TJMAMSQLClientDataSet::SQLConnection() const {
  return query_->SQLConnection();
}

void TJMAMSQLClientDataSet::SetSQLConnection(TSQLConnection* connection) {
  if (connection == query_->SQLConnection())
    return;
  // Only a change of connection requires the data set to be closed.
  CheckInactive();
  query_->SetSQLConnection(connection);
}

TProviderOptions TJMAMSQLClientDataSet::Options() const {
  // These properties live in the provider; the data set only forwards them.
  return provider_->Options();
}
void TJMAMSQLClientDataSet::SetOptions(TProviderOptions options) {
  provider_->SetOptions(options);
}
TUpdateMode TJMAMSQLClientDataSet::UpdateMode() const {
  return provider_->UpdateMode();
}
void TJMAMSQLClientDataSet::SetUpdateMode(TUpdateMode mode) {
  provider_->SetUpdateMode(mode);
}
bool TJMAMSQLClientDataSet::NoApplyUnUpdateFields() const {
  return provider_->NoApplyUnUpdateFields();
}
void TJMAMSQLClientDataSet::SetNoApplyUnUpdateFields(bool value) {
  provider_->SetNoApplyUnUpdateFields(value);
}

void TJMAMSQLClientDataSet::SetLoadFieldDefsFromFields(bool value) {
  // False does nothing, so reading the property back and storing it has no effect.
  if (value)
    fieldDefsCollection_->LoadFromDataSet(this, true);
}

void TJMAMSQLClientDataSet::SetFieldDefsCollection(const TFieldDefsCollection* value) {
  fieldDefsCollection_->Assign(value);
}

const TClassInfo* TJMAMSQLClientDataSet::GetFieldClass(TFieldType type) const {
  switch (type) {
  // Both BCD types map to the same extended class; types without a case get the base class's
  // choice.
  case ftString:
    return &TJStringField::StaticClassInfo();
  case ftFloat:
    return &TJFloatField::StaticClassInfo();
  case ftDateTime:
    return &TJDateTimeField::StaticClassInfo();
  case ftTimeStamp:
    return &TJSQLTimeStampField::StaticClassInfo();
  case ftBCD:
  case ftFMTBcd:
    return &TJFMTBCDField::StaticClassInfo();
  default:
    return TJClientDataSet::GetFieldClass(type);
  }
}

namespace {

// For one open: a statement the query must run to learn its columns runs once.
class TOneRun {
 public:
  // The flag is on for the object's lifetime and off when it goes out of scope, also when an
  // exception leaves the scope.
  explicit TOneRun(TJSQLDataSet& query) : query_(query) { query_.SetKeepDefinitionRows(true); }
  ~TOneRun() { query_.SetKeepDefinitionRows(false); }
  TOneRun(const TOneRun&) = delete;
  TOneRun& operator=(const TOneRun&) = delete;

 private:
  TJSQLDataSet& query_;
};

} // namespace

void TJMAMSQLClientDataSet::OpenCursor(bool infoQuery) {
  if (!infoQuery) {
    // Spans both the info open inside BuildFieldsFromCollection and the full open below, so the
    // statement is not run a second time.
    const TOneRun oneRun(*query_);
    if (Fields().Count() == 0 && fieldDefsCollection_->Count() > 0) {
      // Set before the build and cleared again when it fails, so a failed build leaves the flag
      // false and the close destroys nothing.
      fieldsFromCollection_ = true;
      if (!BuildFieldsFromCollection()) {
        fieldsFromCollection_ = false;
        return; // the data set stays closed
      }
    }
    SyncSourceFields();
    TJClientDataSet::OpenCursor(false);
    return;
  }
  // An info open only reads the definitions: no fields are built or mirrored.
  TJClientDataSet::OpenCursor(true);
}

bool TJMAMSQLClientDataSet::BuildFieldsFromCollection() {
  // Clearing first means a failed info open leaves zero definitions, which is what the count check
  // below reads as failure.
  FieldDefs().Clear(); // the last open's columns must not stand in for a failed request
  // Reaches the base open, which logs a database error and returns instead of throwing.
  OpenCursor(true);
  if (FieldDefs().Count() == 0)
    return false;
  CreateFieldsFromDefs(*this, true);
  // The new fields are marked as not default, so they are treated as persistent fields.
  SetDefaultFields(false);
  fieldDefsCollection_->ApplyFields(Fields(), true);
  fieldDefsCollection_->CreateAggregateFields(this);
  // The definitions are cleared again once the fields exist.
  FieldDefs().Clear();
  return true;
}

void TJMAMSQLClientDataSet::CloseCursor() {
  TJClientDataSet::CloseCursor();
  // Fields built from the collection live only for one open: they and their aggregates are
  // destroyed at every close.
  if (fieldsFromCollection_) {
    fieldsFromCollection_ = false;
    DestroyFields();
    ClearAggregateFields();
  }
  // The own provider is set again after every close.
  SetProvider(provider_.get());
}

void TJMAMSQLClientDataSet::SaveViewProps() {
  // Only fields built from the collection hand their view to the container; persistent fields keep
  // theirs.
  if (fieldsFromCollection_)
    PropsContainer()->CollectProps();
}

void TJMAMSQLClientDataSet::RestoreViewProps() {
  if (fieldsFromCollection_)
    PropsContainer()->ApplyProps();
}

void TJMAMSQLClientDataSet::CreateFields() {
  TJClientDataSet::CreateFields();
  // Fields created by the base get the collection's settings, passing false where
  // BuildFieldsFromCollection passes true.
  fieldDefsCollection_->ApplyFields(Fields(), false);
}

void TJMAMSQLClientDataSet::InternalInitFieldDefs() {
  TJClientDataSet::InternalInitFieldDefs();
  // The definitions read from the server are matched against the collection after every read.
  fieldDefsCollection_->SyncFieldDefs(FieldDefs());
}

void TJMAMSQLClientDataSet::SyncSourceFields() {
  // The query's fields are rebuilt only when they no longer match, so a field removed from the
  // query on purpose stays removed.
  if (!MirrorsDataFields(*this, *query_))
    MirrorFieldsToSource(*this, *query_);
  CopyFieldSettingsToQuery(this, query_.get(), false);
}

int TJMAMSQLClientDataSet::ApplyUpdates(int maxErrors) {
  SyncSourceFields();
  // Syncing first makes the provider resolve against the client's current fields and settings.
  return TJClientDataSet::ApplyUpdates(maxErrors);
}

const TClassInfo& TJSQLClientDataSet::StaticClassInfo() {
  static const TClassInfo info("TJSQLClientDataSet", &TJMAMSQLClientDataSet::StaticClassInfo(),
                               &ComponentFactory<TJSQLClientDataSet>);
  return info;
}

// ---- the internal query and provider ----

const TClassInfo& TJSQLDataSet::StaticClassInfo() {
  static const TClassInfo info("TJSQLDataSet", &TSQLDataSet::StaticClassInfo(),
                               &ComponentFactory<TJSQLDataSet>);
  return info;
}

TDateTime TJSQLDataSet::DataConvert(const TField& field, const TFieldData& native) const {
  if (const auto value = NativeDate(field, native))
    return *value;
  return TSQLDataSet::DataConvert(field, native);
}

void TJSQLDataSet::CheckFieldCompatibility(TField& field, TFieldDef& def) {
  // A time stamp column read into a date-time field becomes a date-time definition, and a BCD or
  // FMTBcd column read into an integer field becomes an integer definition; unlike the client data
  // set, the base check always runs afterwards.
  if (def.DataType() == ftTimeStamp && field.DataType() == ftDateTime)
    def.SetDataType(ftDateTime);
  else if ((def.DataType() == ftBCD || def.DataType() == ftFMTBcd) && field.DataType() == ftInteger)
    def.SetDataType(ftInteger);
  TSQLDataSet::CheckFieldCompatibility(field, def);
}

TJmDataSetProvider::TJmDataSetProvider(TComponent* owner) : TDataSetProvider(owner) {
  // Assigned to the public event, so a handler the user assigns later replaces this one.
  BeforeUpdateRecord = TBeforeUpdateRecordEvent(this, &TJmDataSetProvider::SkipUnUpdatedRecord);
}

namespace {

// A delta field whose change the provider would write.
bool ChangedForUpdate(const TField& field) {
  // Structured, cursor, auto-increment and unknown types never count as changed.
  switch (field.DataType()) {
  case ftUnknown:
  case ftAutoInc:
  case ftCursor:
  case ftADT:
  case ftArray:
  case ftReference:
  case ftDataSet:
    return false;
  default:
    break;
  }
  const TProviderFlags flags = field.ProviderFlags();
  // A field counts only when it is an updatable, visible, writable data field with a new value in
  // the delta and a Tag other than 1.
  return flags.Contains(pfInUpdate) && !flags.Contains(pfHidden) && !field.ReadOnly() &&
         field.FieldKind() == fkData && !field.NewValue().IsEmpty() && field.Tag() != 1;
}

} // namespace

void TJmDataSetProvider::SkipUnUpdatedRecord(TObject*, TDataSet* source, TDataSet* delta,
                                             TUpdateKind kind, bool& applied) {
  // Only modifications are checked, and only when the option is on; inserts and deletes always go
  // to the provider.
  if (!noApplyUnUpdateFields_ || kind != ukModify || !delta)
    return;
  for (const TField* field : delta->Fields()) {
    if (!ChangedForUpdate(*field))
      continue;
    // With no source every target is null, so every modification is skipped.
    const TField* target = source ? source->Fields().FindField(field->FieldName()) : nullptr;
    // One changed field that the source updates is enough to let the provider write the record.
    if (target && target->ProviderFlags().Contains(pfInUpdate))
      return;
  }
  // Marking the record applied makes the provider treat it as done without writing it; e.g. a
  // delta whose only change is in a Tag-1 field ends here.
  applied = true;
}

const TClassInfo& TJmDataSetProvider::StaticClassInfo() {
  using P = TJmDataSetProvider;
  // Registers NoApplyUnUpdateFields with a default of false, matching the field's initial value.
  static const TClassInfo info("TJmDataSetProvider", &TDataSetProvider::StaticClassInfo(),
                               &ComponentFactory<TJmDataSetProvider>,
                               {Property<P>("NoApplyUnUpdateFields", &P::NoApplyUnUpdateFields,
                                            &P::SetNoApplyUnUpdateFields, {.Default = false})});
  return info;
}
