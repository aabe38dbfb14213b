/*
 * Implements TField, one column of a TDataSet, together with TFields, the ordered list of fields.
 * StaticClassInfo describes the streamed properties. SetDataSet moves a field between data sets
 * through DetachField and AttachField, checking first that both data sets are inactive. Property
 * setters report to the data set through PropertyChanged as a layout or plain property change.
 * Values are always read and written through the data set's GetFieldData, SetFieldData and
 * OriginalFieldData. In this class each typed getter and setter only raises AccessError naming its
 * type.
 */
#include "platform/db/Field.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"

#include <algorithm>

namespace {

// DisplayLabel is stored only when it reads differently from FieldName.
bool HasOwnLabel(const TObject& object) {
  const auto& field = static_cast<const TField&>(object);
  return field.DisplayLabel() != field.FieldName();
}

} // namespace

TField::TField(TComponent* owner) : TComponent(owner) {}

// The field detaches itself from its data set before it goes.
TField::~TField() {
  if (dataSet_)
    dataSet_->DetachField(this);
}

const TClassInfo& TField::StaticClassInfo() {
  using F = TField;
  // Built on the first call and shared by every TField from then on.
  static const TClassInfo info(
      "TField", &TComponent::StaticClassInfo(), nullptr,
      {
          Property<F>("Alignment", &F::Alignment, &F::SetAlignment, {.Default = taLeftJustify}),
          Property<F>("AutoGenerateValue", &F::AutoGenerateValue, &F::SetAutoGenerateValue,
                      {.Default = arNone}),
          Property<F>("CustomConstraint", &F::CustomConstraint, &F::SetCustomConstraint),
          Property<F>("ConstraintErrorMessage", &F::ConstraintErrorMessage,
                      &F::SetConstraintErrorMessage),
          Property<F>("DefaultExpression", &F::DefaultExpression, &F::SetDefaultExpression),
          Property<F>("DisplayLabel", &F::DisplayLabel, &F::SetDisplayLabel,
                      {.StoredIf = HasOwnLabel}),
          Property<F>("DisplayWidth", &F::DisplayWidth, &F::SetDisplayWidth,
                      {.StoredIf =
                           [](const TObject& o) {
                             // A negative displayWidth_ is left out of the stream.
                             return static_cast<const TField&>(o).displayWidth_ >= 0;
                           }}),
          Property<F>("FieldKind", &F::FieldKind, &F::SetFieldKind, {.Default = fkData}),
          Property<F>("FieldName", &F::FieldName, &F::SetFieldName),
          Property<F>("HasConstraints",
                      [](const F& field) {
                        // Read-only and derived: true when any of the two constraints or the
                        // default expression is non-empty.
                        return !field.CustomConstraint().empty() ||
                               !field.ImportedConstraint().empty() ||
                               !field.DefaultExpression().empty();
                      },
                      nullptr, {.Default = false}),
          Property<F>("ImportedConstraint", &F::ImportedConstraint, &F::SetImportedConstraint),
          Property<F>("KeyFields", &F::KeyFields, &F::SetKeyFields),
          // FieldKind carries it
          Property<F>("Lookup", &F::Lookup, &F::SetLookup, {.StoredIf = NotStored}),
          Property<F>("LookupCache", &F::LookupCache, &F::SetLookupCache, {.Default = false}),
          Property<F>("LookupDataSet", &F::LookupDataSet, &F::SetLookupDataSet),
          Property<F>("LookupKeyFields", &F::LookupKeyFields, &F::SetLookupKeyFields),
          Property<F>("LookupResultField", &F::LookupResultField, &F::SetLookupResultField),
          Property<F>("Origin", &F::Origin, &F::SetOrigin),
          Property<F>("ProviderFlags", &F::ProviderFlags, &F::SetProviderFlags,
                      {.Default = TProviderFlags{pfInUpdate, pfInWhere}.Bits()}),
          Property<F>("ReadOnly", &F::ReadOnly, &F::SetReadOnly, {.Default = false}),
          Property<F>("Required", &F::Required, &F::SetRequired, {.Default = false}),
          Property<F>("Visible", &F::Visible, &F::SetVisible, {.Default = true}),
          Property<F>("OnChange", &F::OnChange, &F::OnChange),
          Property<F>("OnGetText", &F::OnGetText, &F::OnGetText),
          Property<F>("OnSetText", &F::OnSetText, &F::OnSetText),
          Property<F>("OnValidate", &F::OnValidate, &F::OnValidate),
      });
  return info;
}

void TField::SetDataSet(TDataSet* dataSet) {
  // Both data sets are checked before anything changes, so a refusal from either leaves the field
  // attached where it was.
  if (dataSet == dataSet_)
    return;
  if (dataSet_)
    dataSet_->CheckInactive();
  if (dataSet)
    dataSet->CheckInactive();
  if (dataSet_)
    dataSet_->DetachField(this);
  dataSet_ = dataSet;
  // fieldNo_ goes back to 0 on every move.
  fieldNo_ = 0;
  if (dataSet_)
    dataSet_->AttachField(this);
}

void TField::SetFieldName(std::string_view name) {
  // The comparison is case-sensitive, so changing only the letter case still counts as a change.
  if (name == fieldName_)
    return;
  if (dataSet_)
    dataSet_->CheckInactive();
  fieldName_ = AnsiString(name);
  PropertyChanged(true);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == fieldKind_)
    return;
  // The previous data set is kept so the field can be re-attached under its new kind. Because
  // SetDataSet checks that the data set is inactive, changing the kind on an active data set
  // throws before fieldKind_ changes.
  TDataSet* dataSet = dataSet_;
  // an aggregate field lives in another list of its data set
  if (dataSet)
    SetDataSet(nullptr);
  fieldKind_ = kind;
  if (dataSet)
    SetDataSet(dataSet);
}

void TField::SetSize(int size) {
  // Unlike the other setters, SetSize has no equality check and sends no notification.
  if (dataSet_)
    dataSet_->CheckInactive();
  size_ = size;
}

int TField::Index() const {
  // -1 when the field belongs to no data set.
  return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(int index) {
  // Without a data set the call does nothing.
  if (dataSet_)
    dataSet_->MoveField(this, index);
}

bool TField::IsBlob() const {
  return dataType_ == ftBlob || dataType_ == ftMemo || dataType_ == ftGraphic ||
         dataType_ == ftFmtMemo || dataType_ == ftOraBlob || dataType_ == ftOraClob;
}

void TField::PropertyChanged(bool layoutAffected) {
  // Changes that alter the visible columns are sent as deLayoutChange, and all others as
  // dePropertyChange.
  if (dataSet_)
    dataSet_->DataEvent(layoutAffected ? deLayoutChange : dePropertyChange, this);
}

void TField::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_)
    return;
  alignment_ = alignment;
  PropertyChanged(false);
}

void TField::SetDisplayLabel(std::string_view label) {
  // A label equal to the field name is stored as empty. For example, for field "Name",
  // SetDisplayLabel("Name") clears displayLabel_.
  const AnsiString own = label == fieldName_ ? AnsiString() : AnsiString(label);
  if (own == displayLabel_)
    return;
  displayLabel_ = own;
  PropertyChanged(true);
}

void TField::SetDisplayWidth(int width) {
  if (width == displayWidth_)
    return;
  displayWidth_ = width;
  PropertyChanged(true);
}

void TField::SetVisible(bool visible) {
  if (visible == visible_)
    return;
  visible_ = visible;
  PropertyChanged(true);
}

void TField::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_)
    return;
  readOnly_ = readOnly;
  PropertyChanged(false);
}

void TField::SetCustomConstraint(std::string_view text) {
  // The constraint, origin and flag setters notify on every call, even when the value is
  // unchanged.
  StoreCustomConstraint(text);
  PropertyChanged(false);
}

void TField::SetImportedConstraint(std::string_view text) {
  StoreImportedConstraint(text);
  PropertyChanged(false);
}

void TField::SetConstraintErrorMessage(std::string_view text) {
  StoreConstraintErrorMessage(text);
  PropertyChanged(false);
}

void TField::SetDefaultExpression(std::string_view text) {
  StoreDefaultExpression(text);
  PropertyChanged(false);
}

void TField::SetOrigin(std::string_view origin) {
  StoreOrigin(origin);
  PropertyChanged(false);
}

void TField::SetProviderFlags(TProviderFlags flags) {
  StoreProviderFlags(flags);
  PropertyChanged(false);
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (lookupDataSet_ == dataSet)
    return;
  // The free notification moves from the old lookup data set to the new one before the pointer
  // switches; no PropertyChanged follows.
  MoveFreeNotification(lookupDataSet_, dataSet);
  lookupDataSet_ = dataSet;
}

// ---- values ----

bool TField::GetData(TFieldData& data) const {
  // False, read as Null by IsNull, when there is no data set or the data set reports no data.
  return dataSet_ && dataSet_->GetFieldData(*this, data);
}

void TField::SetData(const TFieldValue* value) {
  if (!dataSet_)
    throw EDatabaseError("Pole "_a + DisplayName() + " nie należy do żadnego zbioru danych."_a);
  dataSet_->SetFieldData(*this, value);
}

Variant TField::OldValue() const {
  TFieldData data;
  // Null without a data set or without original data.
  if (!dataSet_ || !dataSet_->OriginalFieldData(*this, data))
    return Variant::Null();
  return ValueFromData(data);
}

Variant TField::NewValue() const {
  TFieldData now, before;
  const bool hasNow = GetData(now);
  const bool hasBefore = dataSet_ && dataSet_->OriginalFieldData(*this, before);
  // Returns an unassigned Variant when the stored value equals the original one, and the current
  // Value otherwise, so an unchanged field can be told apart from one changed to Null.
  if (SameStoredValue(StorageOf(DataType()), hasNow ? &now : nullptr,
                      hasBefore ? &before : nullptr))
    return Variant();
  return Value();
}

bool TField::IsNull() const {
  TFieldData data;
  return !GetData(data);
}

void TField::SetValue(const Variant& value) {
  // Null and unassigned both clear the field; any other value goes to the typed setter.
  if (value.IsNull() || value.IsEmpty())
    Clear();
  else
    SetAsVariantValue(value);
}

void TField::SetIntData(std::int64_t value) {
  // These three helpers each fill only the slot for their kind and write it through SetData, which
  // throws without a data set.
  TFieldValue data{false, value, 0, {}};
  SetData(&data);
}

void TField::SetFloatData(double value) {
  TFieldValue data{false, 0, value, {}};
  SetData(&data);
}

void TField::SetTextData(std::string_view value) {
  TFieldValue data{false, 0, 0, AnsiString(value)};
  SetData(&data);
}

AnsiString TField::TextOf(bool displayText) const {
  AnsiString text;
  // An OnGetText handler replaces GetText entirely; it receives a non-const field, hence the
  // const_cast.
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), text, displayText);
  else
    GetText(text, displayText);
  return text;
}

// Reads the text of one row without moving the cursor. Without a data set it falls back to the
// current value's text.
AnsiString TField::TextAt(TRowId row, bool displayText) const {
  if (!dataSet_)
    return TextOf(displayText);
  // The cursor's reads go on where they were, after an error too; a guard rather than a catch
  // lets the text be returned without a copy.
  struct TReadRowGuard {
    const TDataSet& dataSet;
    const std::optional<TRowId> outer;
    // Restores the data set's previous read row on every exit, including an exception thrown by
    // TextOf.
    ~TReadRowGuard() { dataSet.SetReadRow(outer); }
  } guard{*dataSet_, dataSet_->ReadRow()};
  dataSet_->SetReadRow(row);
  return TextOf(displayText);
}

void TField::SetText(const AnsiString& text) {
  // An OnSetText handler replaces SetTextValue entirely.
  if (OnSetText)
    OnSetText(this, text);
  else
    SetTextValue(text);
}

// The base version ignores displayText and uses AsString for both the display and edit text.
void TField::GetText(AnsiString& text, bool) const {
  text = AsString();
}

// Always throws, so every typed accessor below that calls it never returns normally.
void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Pola "_a + DisplayName() + " nie można odczytać ani zapisać jako "_a +
                       typeName + ".");
}

Variant TField::ValueFromData(const TFieldData&) const {
  AccessError("Variant");
}

Variant TField::GetAsVariant() const {
  TFieldData data;
  // Null when the data set holds no data for the field.
  return GetData(data) ? ValueFromData(data) : Variant::Null();
}

void TField::SetAsVariantValue(const Variant&) {
  AccessError("Variant");
}
AnsiString TField::GetAsString() const {
  AccessError("String");
}
void TField::SetAsStringValue(const AnsiString&) {
  AccessError("String");
}
std::int32_t TField::GetAsInteger() const {
  AccessError("Integer");
}
std::int64_t TField::GetAsLargeInt() const {
  AccessError("LargeInt");
}
void TField::SetAsLargeIntValue(std::int64_t) {
  AccessError("LargeInt");
}
double TField::GetAsFloat() const {
  AccessError("Float");
}
void TField::SetAsFloatValue(double) {
  AccessError("Float");
}
Currency TField::GetAsCurrency() const {
  AccessError("Currency");
}
void TField::SetAsCurrencyValue(Currency) {
  AccessError("Currency");
}
TDateTime TField::GetAsDateTime() const {
  AccessError("DateTime");
}
void TField::SetAsDateTimeValue(TDateTime) {
  AccessError("DateTime");
}
bool TField::GetAsBoolean() const {
  AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
  AccessError("Boolean");
}

// ---- the list ----

TField* TFields::operator[](int index) const {
  // The index is range-checked before the vector is read.
  CheckListIndex(index, Count());
  return fields_[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
  // Returns the first field whose name matches ignoring case, or nullptr when none does.
  for (TField* field : fields_)
    if (SameText(field->FieldName(), name))
      return field;
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  // -1 when the field is not in the list.
  const auto it = std::find(fields_.begin(), fields_.end(), field);
  return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}
