/*
 * Copies display properties between data set fields and collection items so that they can be
 * stored and reapplied. ReadFromField fills an item from a field and ApplyToField writes the item
 * back to one, and the collections do this for all plain fields or all aggregate fields of a data
 * set. Items are matched to fields by name, ignoring letter case. Aggregate items also keep an
 * expression and a linked field's name, which travels through the aggregate field's Tag as the
 * linked field's index plus one.
 */
#include "fields/JDBFieldProps.h"

#include "fields/JDB2Collection.h"
#include "fields/JDB2Defs.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/TextRoutines.h"

#include <optional>

namespace {

// Numeric, date-time and time-stamp fields carry a display format; other fields have none.
std::optional<AnsiString> FormatOf(const TField* field) {
  // Numeric fields are tried first. A field that is neither numeric nor temporal yields nullopt,
  // so callers can tell a field with no format from one with an empty format.
  if (const auto* numeric = dynamic_cast<const TNumericField*>(field))
    return numeric->DisplayFormat();
  if (const auto* temporal = dynamic_cast<const TTemporalField*>(field))
    return temporal->DisplayFormat();
  return std::nullopt;
}

void SetFormatOf(TField* field, std::string_view format) {
  // Fields with no display format are left untouched.
  if (auto* numeric = dynamic_cast<TNumericField*>(field))
    numeric->SetDisplayFormat(format);
  else if (auto* temporal = dynamic_cast<TTemporalField*>(field))
    temporal->SetDisplayFormat(format);
}

// The aggregate fields the props of an aggregate item apply to.
TAggregateField* AggregateOf(TField* field) {
  auto* aggregate = dynamic_cast<TAggregateField*>(field);
  // Only aggregate fields of data or aggregate kind qualify. Any other kind or class yields null,
  // and the item's aggregate-only steps are skipped.
  if (aggregate && (aggregate->FieldKind() == fkData || aggregate->FieldKind() == fkAggregate))
    return aggregate;
  return nullptr;
}

// A linear search using SameText, so letter case is ignored and the first match wins when names
// repeat.
TField* FindByName(TFieldSpan fields, std::string_view name) {
  for (TField* field : fields)
    if (SameText(field->FieldName(), name))
      return field;
  return nullptr;
}

// The receiving collection's update bracket, closed also when a copy fails.
class TItemUpdate {
 public:
  // A null collection, as for an item not in one, opens no bracket.
  explicit TItemUpdate(TCollection* collection) : collection_(collection) {
    if (collection_)
      collection_->BeginUpdate();
  }
  ~TItemUpdate() {
    if (collection_)
      collection_->EndUpdate();
  }
  TItemUpdate(const TItemUpdate&) = delete;
  TItemUpdate& operator=(const TItemUpdate&) = delete;

 private:
  TCollection* collection_;
};

} // namespace

// ---- TFieldPropsItem ----

const TClassInfo& TFieldPropsItem::StaticClassInfo() {
  using C = TFieldPropsItem;
  static const TClassInfo info(
      "TFieldPropsItem", &TCollectionItem::StaticClassInfo(), &ItemFactory<TFieldPropsItem>,
      {
          Property<C>("FieldName", &C::FieldName, &C::FieldName),
          Property<C>("FieldIndex", &C::FieldIndex, &C::SetFieldIndex, {.Default = 1048}),
          Property<C>("Alignment", &C::Alignment, &C::Alignment, {.Default = taLeftJustify}),
          Property<C>("DisplayLabel", &C::DisplayLabel, &C::SetDisplayLabel),
          Property<C>("DisplayFormat", &C::DisplayFormat, &C::DisplayFormat),
          Property<C>("DisplayWidth", &C::DisplayWidth, &C::DisplayWidth),
          Property<C>("Size", &C::Size, &C::Size, {.Default = 0}),
          Property<C>("ReadOnly", &C::ReadOnly, &C::ReadOnly, {.Default = false}),
          Property<C>("Visible", &C::Visible, &C::Visible, {.Default = true}),
          Property<C>("Tag", &C::Tag, &C::Tag, {.Default = 0}),
      });
  return info;
}

AnsiString TFieldPropsItem::DisplayLabel() const {
  return FieldLabelText(displayLabel_);
}

void TFieldPropsItem::SetDisplayLabel(std::string_view value) {
  displayLabel_ = FieldLabelText(value);
}

// An equal value returns before anything moves. The item moves within its collection only when the
// value lies in 0..Count()-1; a value outside that range is still stored but leaves the item where
// it is.
void TFieldPropsItem::SetFieldIndex(int value) {
  if (value == fieldIndex_)
    return;
  fieldIndex_ = value;
  if (Collection() && value >= 0 && value < Collection()->Count())
    SetIndex(value);
}

// Both Assign overloads use this. It writes fieldIndex_ directly, so the item does not move in its
// collection the way it would through SetFieldIndex.
void TFieldPropsItem::CopyProps(const TFieldPropsItem& other) {
  FieldName = other.FieldName;
  fieldIndex_ = other.fieldIndex_;
  Alignment = other.Alignment;
  displayLabel_ = other.displayLabel_;
  DisplayFormat = other.DisplayFormat;
  DisplayWidth = other.DisplayWidth;
  Size = other.Size;
  ReadOnly = other.ReadOnly;
  Visible = other.Visible;
}

void TFieldPropsItem::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldPropsItem*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // Begin/EndUpdate bracket the copy, and the destructor closes the bracket even if the copy
  // throws.
  const TItemUpdate update(Collection());
  CopyProps(*other);
}

void TFieldPropsItem::ReadFromField(TField* field) {
  if (!field)
    return;
  FieldName = field->FieldName();
  ReadOnly = field->ReadOnly();
  Visible = field->Visible();
  Size = field->Size();
  // Also moves this item to the field's position in its collection when that position exists.
  SetFieldIndex(field->Index());
  Alignment = field->Alignment();
  SetDisplayLabel(field->DisplayLabel());
  // A field without a format leaves DisplayFormat as it was.
  if (auto format = FormatOf(field))
    DisplayFormat = std::move(*format);
  DisplayWidth = field->DisplayWidth();
  Tag = field->Tag();
}

void TFieldPropsItem::ApplyToField(TField* field) {
  if (!field)
    return;
  field->SetReadOnly(ReadOnly);
  field->SetVisible(Visible);
  // Each field is moved to the stored index, so the order in which items are applied decides the
  // final field order.
  field->SetIndex(FieldIndex());
  field->SetAlignment(Alignment);
  field->SetDisplayLabel(DisplayLabel());
  field->SetDisplayWidth(DisplayWidth);
  SetFormatOf(field, DisplayFormat);
  field->SetTag(Tag);
}

// ---- TAggFieldPropsItem ----

const TClassInfo& TAggFieldPropsItem::StaticClassInfo() {
  using C = TAggFieldPropsItem;
  static const TClassInfo info(
      "TAggFieldPropsItem", &TFieldPropsItem::StaticClassInfo(), &ItemFactory<TAggFieldPropsItem>,
      {
          Property<C>("LinkedFieldName", &C::LinkedFieldName, &C::LinkedFieldName),
          Property<C>("AggExpression", &C::AggExpression, &C::AggExpression),
          Property<C>("AggActive", &C::AggActive, &C::AggActive, {.Default = true}),
      });
  return info;
}

void TAggFieldPropsItem::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TAggFieldPropsItem*>(source);
  if (!other) {
    TFieldPropsItem::Assign(source);
    return;
  }
  const TItemUpdate update(Collection());
  AggActive = other->AggActive;
  AggExpression = other->AggExpression;
  LinkedFieldName = other->LinkedFieldName;
  CopyProps(*other);
}

void TAggFieldPropsItem::ReadFromField(TField* field) {
  TFieldPropsItem::ReadFromField(field);
  const TAggregateField* aggregate = AggregateOf(field);
  if (!aggregate)
    return;
  AggExpression = aggregate->Expression();
  AggActive = aggregate->Active();
  DisplayFormat = aggregate->DisplayFormat();
  const TDataSet* dataSet = aggregate->DataSet();
  // Tag holds the linked field's index plus one, as LoadFromDataSet sets it. For example, a linked
  // field at index 2 gives Tag 3, and Fields()[2] names it back. A Tag of 0 or one past the field
  // count links nothing, and LinkedFieldName keeps its old value.
  const int link = aggregate->Tag();
  if (dataSet && link > 0 && link <= dataSet->Fields().Count())
    LinkedFieldName = dataSet->Fields()[link - 1]->FieldName();
}

void TAggFieldPropsItem::ApplyToField(TField* field) {
  TFieldPropsItem::ApplyToField(field);
  TAggregateField* aggregate = AggregateOf(field);
  // The expression and format are written only when the aggregate has no data set or its data set
  // is closed.
  if (!aggregate || (aggregate->DataSet() && aggregate->DataSet()->Active()))
    return;
  aggregate->SetExpression(AggExpression);
  aggregate->SetDisplayFormat(DisplayFormat);
}

// ---- the collections ----

TPersistFieldPropsCollection::TPersistFieldPropsCollection(TPersistent* owner,
                                                           const TClassInfo& itemClass)
    : TOwnedCollection(owner, itemClass) {}

const TClassInfo& TPersistFieldPropsCollection::StaticClassInfo() {
  static const TClassInfo info("TPersistFieldPropsCollection", &TOwnedCollection::StaticClassInfo(),
                               nullptr);
  return info;
}

TFieldPropsItem* TPersistFieldPropsCollection::Items(int index) const {
  return static_cast<TFieldPropsItem*>(TOwnedCollection::Items(index));
}

// Appends one item per field in span order and clears nothing; items are added even when field is
// null.
void TPersistFieldPropsCollection::FillFromFields(TFieldSpan fields) {
  for (TField* field : fields)
    if (TFieldPropsItem* item = NewItem())
      item->ReadFromField(field);
}

void TPersistFieldPropsCollection::ApplyToFields(TFieldSpan fields) {
  if (fields.empty())
    return;
  // An empty span returns before this point, so front() always exists. The controls of the first
  // field's data set stay paused while the fields change.
  TDisabledControls disabled(fields.front()->DataSet());
  // Items are applied from last to first, so the moves of earlier items happen later and win when
  // two items want the same place. Items naming no field in the span are skipped.
  for (int i = Count() - 1; i >= 0; --i) {
    TFieldPropsItem* item = Items(i);
    if (TField* field = FindByName(fields, item->FieldName))
      item->ApplyToField(field);
  }
  disabled.Resume();
}

TFieldPropsCollection::TFieldPropsCollection(TPersistent* owner)
    : TPersistFieldPropsCollection(owner, TFieldPropsItem::StaticClassInfo()) {}

const TClassInfo& TFieldPropsCollection::StaticClassInfo() {
  static const TClassInfo info("TFieldPropsCollection",
                               &TPersistFieldPropsCollection::StaticClassInfo(), nullptr);
  return info;
}

TFieldPropsItem* TFieldPropsCollection::NewItem() {
  return static_cast<TFieldPropsItem*>(Add());
}

void TFieldPropsCollection::LoadFromDataSet(TDataSet* dataSet) {
  if (!dataSet)
    return;
  // Replaces all items with one per field of the data set.
  Clear();
  FillFromFields(TFieldSpan(dataSet->Fields().begin(), dataSet->Fields().end()));
}

void TFieldPropsCollection::ApplyToDataSet(TDataSet* dataSet) {
  if (dataSet)
    ApplyToFields(TFieldSpan(dataSet->Fields().begin(), dataSet->Fields().end()));
}

TAggFieldPropsCollection::TAggFieldPropsCollection(TPersistent* owner)
    : TPersistFieldPropsCollection(owner, TAggFieldPropsItem::StaticClassInfo()) {}

const TClassInfo& TAggFieldPropsCollection::StaticClassInfo() {
  static const TClassInfo info("TAggFieldPropsCollection",
                               &TPersistFieldPropsCollection::StaticClassInfo(), nullptr);
  return info;
}

TAggFieldPropsItem* TAggFieldPropsCollection::Items(int index) const {
  return static_cast<TAggFieldPropsItem*>(TOwnedCollection::Items(index));
}

TFieldPropsItem* TAggFieldPropsCollection::NewItem() {
  return static_cast<TFieldPropsItem*>(Add());
}

void TAggFieldPropsCollection::LoadFromDataSet(TDataSet* dataSet) {
  if (!dataSet)
    return;
  // Before the items are rebuilt, each LinkedFieldName is turned into an index. The item's Tag
  // gets the linked field's index, and the aggregate field of the same name gets that plus one, so
  // ReadFromField can recover the name after Clear. Items whose linked field is missing leave
  // their aggregate's Tag alone.
  for (int i = 0; i < Count(); ++i) {
    TAggFieldPropsItem* item = Items(i);
    const TField* linked = dataSet->Fields().FindField(item->LinkedFieldName);
    if (!linked)
      continue;
    item->Tag = linked->Index();
    if (TField* aggregate = FindByName(dataSet->AggregateFields(), item->FieldName))
      aggregate->SetTag(item->Tag + 1);
  }
  Clear();
  FillFromFields(dataSet->AggregateFields());
}

void TAggFieldPropsCollection::ApplyToDataSet(TDataSet* dataSet) {
  if (dataSet)
    ApplyToFields(dataSet->AggregateFields());
}

void TAggFieldPropsCollection::CreateAggregateFields(TDataSet* dataSet) {
  // Aggregates are rebuilt only on a closed data set. All existing aggregate fields are cleared
  // first, items without a FieldName are skipped, and each created field is switched active.
  if (!dataSet || dataSet->Active())
    return;
  dataSet->ClearAggregateFields();
  for (int i = 0; i < Count(); ++i) {
    const TAggFieldPropsItem* item = Items(i);
    if (item->FieldName.empty())
      continue;
    CreateAggregateField(dataSet, item->FieldName, item->DisplayLabel(), item->AggExpression)
        ->SetActive(true);
  }
}
