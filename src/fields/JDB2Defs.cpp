/*
 * Implements the persisted definition of a single data-set field. An item records the field's
 * type, name, order, display, constraint, lookup and provider settings, and owns option objects
 * for visibility and UI flags, editors, summaries, time handling and a numeric calculator.
 * ReadFromField copies a live field into an item, and ApplyToField or ApplyDisplayToField push an
 * item back onto a field; in each direction, event handlers already present on the target are
 * kept. Component references such as lookup data sets, list sources and image lists go through
 * TFreeWatch, whose removal notification makes the owner's Freed clear the matching pointer. Each
 * option class registers its properties and defaults in a static TClassInfo built on first use,
 * and copies itself in Assign, passing any other source type to the base class.
 */
#include "fields/JDB2Defs.h"

#include "fields/JDB2Calculators.h"
#include "fields/JDB2Collection.h"
#include "fields/JDB2FieldProps.h"
#include "fields/JDB2Fields.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace {

// Three semicolon-separated sections for positive, negative and zero values; the empty quoted
// third section makes a zero show as blank text. ApplyTypeDefaults uses it for float, currency and
// BCD items whose format is still empty.
const AnsiString kDefaultNumericFormat = "###,##0.00;-###,##0.00;\"\"";

} // namespace

// Replaces every apostrophe followed by ó with a plain ó, so x'óy becomes xóy; any other text is
// returned unchanged. Both search strings are static, so they are built only once.
AnsiString FieldLabelText(std::string_view label) {
  static const AnsiString apostropheO = "'ó"_a;
  static const AnsiString o = "ó"_a;
  return StringReplace(label, apostropheO, o, rfReplaceAll);
}

// ---- TFreeWatch ----

void TFreeWatch::Watch(TComponent* old, TComponent* now) {
  // Watching the same component again does nothing. Registering for the new component is what lets
  // Notification hear when it is freed; a null new value registers nothing.
  if (old == now)
    return;
  if (now)
    FreeNotification(now);
}

// The base handling runs first. Then, on removal only, the freed_ callback, if set, is told which
// component went away, and the owner's Freed clears whichever pointer matches it.
void TFreeWatch::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && freed_)
    freed_(component);
}

// ---- TFieldDefsOptions ----

const TClassInfo& TFieldDefsOptions::StaticClassInfo() {
  using C = TFieldDefsOptions;
  // Built once on first call and shared by every instance. Hidden is registered without a setter,
  // because hidden_ is only ever derived from NeverVisible() in the two setters and in Assign.
  static const TClassInfo info(
      "TFieldDefsOptions", &TInterfacedPersistent::StaticClassInfo(), nullptr,
      {
          Property<C>("Customizing", &C::Customizing, &C::Customizing, {.Default = false}),
          Property<C>("Hidden", &C::Hidden, nullptr, {.Default = false}),
          Property<C>("Editing", &C::Editing, &C::Editing, {.Default = true}),
          Property<C>("Footer", &C::Footer, &C::Footer, {.Default = false}),
          Property<C>("Focusing", &C::Focusing, &C::Focusing, {.Default = true}),
          Property<C>("IncSearch", &C::IncSearch, &C::IncSearch, {.Default = true}),
          Property<C>("Moving", &C::Moving, &C::Moving, {.Default = true}),
          Property<C>("ShowEditButtons", &C::ShowEditButtons, &C::ShowEditButtons,
                      {.Default = false}),
          Property<C>("Sorting", &C::Sorting, &C::Sorting, {.Default = true}),
          Property<C>("Grouping", &C::Grouping, &C::Grouping, {.Default = true}),
          Property<C>("NeverVisible", &C::NeverVisible, &C::SetNeverVisible, {.Default = false}),
          Property<C>("IsSystemField", &C::IsSystemField, &C::SetIsSystemField, {.Default = false}),
      });
  return info;
}

// Answers IFieldDefsOptions with this object; any other interface id goes to the base lookup.
void* TFieldDefsOptions::FindInterface(const TGUID& iid) {
  if (iid == IFieldDefsOptions::IID)
    return static_cast<IFieldDefsOptions*>(this);
  return TInterfacedPersistent::FindInterface(iid);
}

// Equal values return early, so hidden_ is recomputed only on a real change.
void TFieldDefsOptions::SetNeverVisible(bool value) {
  if (value == neverVisible_)
    return;
  neverVisible_ = value;
  // hidden_ is recomputed from NeverVisible() whenever either neverVisible_ or isSystemField_
  // changes, so both setters end with this same step.
  hidden_ = NeverVisible();
}

void TFieldDefsOptions::SetIsSystemField(bool value) {
  if (value == isSystemField_)
    return;
  isSystemField_ = value;
  hidden_ = NeverVisible();
}

// A source of another type goes to the base Assign. The members are written directly, bypassing
// SetNeverVisible and SetIsSystemField, so hidden_ is recomputed once, at the end, from the copied
// flags.
void TFieldDefsOptions::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldDefsOptions*>(source);
  if (!other) {
    TInterfacedPersistent::Assign(source);
    return;
  }
  visible_ = other->Visible();
  Customizing = other->Customizing;
  Editing = other->Editing;
  Footer = other->Footer;
  Focusing = other->Focusing;
  IncSearch = other->IncSearch;
  Moving = other->Moving;
  ShowEditButtons = other->ShowEditButtons;
  Sorting = other->Sorting;
  Grouping = other->Grouping;
  neverVisible_ = other->neverVisible_;
  isSystemField_ = other->isSystemField_;
  hidden_ = NeverVisible();
}

// A null field counts as visible. For a never-visible definition, the field is set to Visible()
// and false is returned; otherwise visible_ takes the field's current visibility and true is
// returned.
bool TFieldDefsOptions::CheckFieldVisibility(TField* field) {
  if (!field)
    return true;
  if (NeverVisible()) {
    field->SetVisible(Visible());
    return false;
  }
  visible_ = field->Visible();
  return true;
}

// ---- TFieldDefsEditorOptions ----

TFieldDefsEditorOptions::TFieldDefsEditorOptions(TFieldDefsItem* owner)
    : owner_(owner), initProps_(std::make_unique<TStringList>()),
      comboItems_(std::make_unique<TStringList>()), comboValues_(std::make_unique<TStringList>()),
      watch_([this](TComponent* component) { Freed(component); }) {}

// The three owned string lists are released by their unique_ptr members.
TFieldDefsEditorOptions::~TFieldDefsEditorOptions() = default;

// Built once on first call. The string-list and component properties use setter methods rather
// than plain members, so that component references pass through the watching setters.
const TClassInfo& TFieldDefsEditorOptions::StaticClassInfo() {
  using C = TFieldDefsEditorOptions;
  static const TClassInfo info(
      "TFieldDefsEditorOptions", &TInterfacedPersistent::StaticClassInfo(), nullptr,
      {
          Property<C>("EditorProps", &C::EditorProps, &C::EditorProps, {.Default = epNone}),
          Property<C>("InitProps", &C::InitProps, &C::SetInitProps),
          Property<C>("AutoSelect", &C::AutoSelect, &C::AutoSelect, {.Default = true}),
          Property<C>("ImmediatePost", &C::ImmediatePost, &C::ImmediatePost, {.Default = false}),
          Property<C>("DropDownListStyle", &C::DropDownListStyle, &C::DropDownListStyle,
                      {.Default = jlsEditFixedList}),
          Property<C>("DropDownWidth", &C::DropDownWidth, &C::DropDownWidth, {.Default = 0}),
          Property<C>("DropDownRows", &C::DropDownRows, &C::DropDownRows, {.Default = 8}),
          Property<C>("DropDownSizeable", &C::DropDownSizeable, &C::DropDownSizeable,
                      {.Default = false}),
          Property<C>("DropDownAutoWidth", &C::DropDownAutoWidth, &C::DropDownAutoWidth,
                      {.Default = true}),
          Property<C>("ComboItems", &C::ComboItems, &C::SetComboItems),
          Property<C>("ComboValues", &C::ComboValues, &C::SetComboValues),
          Property<C>("LookupKeyFields", &C::LookupKeyFields, &C::LookupKeyFields),
          Property<C>("LookupListFieldNames", &C::LookupListFieldNames, &C::LookupListFieldNames),
          Property<C>("LookupDataSet", &C::LookupDataSet, &C::SetLookupDataSet),
          Property<C>("LookupSource", &C::LookupSource, &C::SetLookupSource),
          Property<C>("LookupImageIndexField", &C::LookupImageIndexField,
                      &C::LookupImageIndexField),
          Property<C>("ImageList", &C::ImageList, &C::SetImageList),
      });
  return info;
}

void* TFieldDefsEditorOptions::FindInterface(const TGUID& iid) {
  if (iid == IFieldDefsEditorOptions::IID)
    return static_cast<IFieldDefsEditorOptions*>(this);
  return TInterfacedPersistent::FindInterface(iid);
}

// A source of another type goes to the base Assign. Self-assignment returns at once, before any
// string list could be assigned onto itself. The lists are copied by content into this object's
// own lists, and component references go through the setters so this object watches them as well.
void TFieldDefsEditorOptions::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldDefsEditorOptions*>(source);
  if (!other) {
    TInterfacedPersistent::Assign(source);
    return;
  }
  if (other == this)
    return;
  EditorProps = other->EditorProps;
  AutoSelect = other->AutoSelect;
  ImmediatePost = other->ImmediatePost;
  initProps_->Assign(other->initProps_.get());
  DropDownListStyle = other->DropDownListStyle;
  DropDownSizeable = other->DropDownSizeable;
  DropDownAutoWidth = other->DropDownAutoWidth;
  DropDownWidth = other->DropDownWidth;
  DropDownRows = other->DropDownRows;
  comboItems_->Assign(other->comboItems_.get());
  comboValues_->Assign(other->comboValues_.get());
  LookupKeyFields = other->LookupKeyFields;
  LookupListFieldNames = other->LookupListFieldNames;
  // Copies the other object's resolved data set, which can come from its lookup source. Here it is
  // then stored as an explicit data set.
  SetLookupDataSet(other->LookupDataSet());
  // LookupSource() runs the other object's owner's OnGetListSource handler, so the source copied
  // is the one that handler yields.
  SetLookupSource(other->LookupSource());
  LookupImageIndexField = other->LookupImageIndexField;
  SetImageList(other->ImageList());
}

// Looks up a name=value line in InitProps. An absent name and a line with an empty value both
// count as not found, so the typed getters fall back to their defaults.
bool TFieldDefsEditorOptions::FindInitProp(std::string_view name, AnsiString& value) const {
  value = initProps_->Values(name);
  return !value.empty();
}

// Returns the stored text, or the default when the entry is missing or empty.
AnsiString TFieldDefsEditorOptions::GetInitPropStr(std::string_view name,
                                                   std::string_view defaultValue) {
  AnsiString value;
  return FindInitProp(name, value) ? value : AnsiString(defaultValue);
}

// StrToBoolDef gives the same default when the text is not a boolean.
bool TFieldDefsEditorOptions::GetInitPropBool(std::string_view name, bool defaultValue) {
  AnsiString value;
  return FindInitProp(name, value) ? StrToBoolDef(value, defaultValue) : defaultValue;
}

// There are two fallbacks: a missing or empty entry, and text that StrToIntDef cannot parse. With
// InitProps holding Rows=5, GetInitPropInt("Rows", 8) gives 5; with Rows=x it gives 8.
int TFieldDefsEditorOptions::GetInitPropInt(std::string_view name, int defaultValue) {
  AnsiString value;
  return FindInitProp(name, value) ? StrToIntDef(value, defaultValue) : defaultValue;
}

// Text that cannot be parsed gives the default through StrToFloatDef; the result is then widened
// to double.
double TFieldDefsEditorOptions::GetInitPropFloat(std::string_view name, double defaultValue) {
  AnsiString value;
  return FindInitProp(name, value) ? static_cast<double>(StrToFloatDef(value, defaultValue))
                                   : defaultValue;
}

// An explicitly set data set wins. Otherwise the data set of LookupSource() is used, which may
// itself come from the owning item's handler; with no source the result is null.
TDataSet* TFieldDefsEditorOptions::LookupDataSet() const {
  if (lookupDataSet_)
    return lookupDataSet_;
  const TDataSource* source = LookupSource();
  return source ? source->DataSet() : nullptr;
}

// The watch is called before the member changes, so it sees both the old and the new component.
// The other component setters keep the same order.
void TFieldDefsEditorOptions::SetLookupDataSet(TDataSet* value) {
  watch_.Watch(lookupDataSet_, value);
  lookupDataSet_ = value;
}

// Starts from the stored source and passes it to the owning item's OnGetListSource handler; the
// source left after the call is returned. The const_cast exists because the handler takes a
// non-const sender. With no owner or no handler, the stored value is returned.
TDataSource* TFieldDefsEditorOptions::LookupSource() const {
  TDataSource* source = lookupSource_;
  if (owner_ && owner_->OnGetListSource)
    owner_->OnGetListSource(const_cast<TFieldDefsEditorOptions*>(this), owner_, source);
  return source;
}

void TFieldDefsEditorOptions::SetLookupSource(TDataSource* value) {
  watch_.Watch(lookupSource_, value);
  lookupSource_ = value;
}

void TFieldDefsEditorOptions::SetImageList(TComponent* value) {
  watch_.Watch(imageList_, value);
  imageList_ = value;
}

// Called through the watch when a watched component is removed. Each matching reference is
// cleared, so a component used in several roles is cleared from all of them.
void TFieldDefsEditorOptions::Freed(TComponent* component) {
  if (component == lookupDataSet_)
    lookupDataSet_ = nullptr;
  if (component == lookupSource_)
    lookupSource_ = nullptr;
  if (component == imageList_)
    imageList_ = nullptr;
}

// ---- TFieldDefsSummaryOptions ----

const TClassInfo& TFieldDefsSummaryOptions::StaticClassInfo() {
  using C = TFieldDefsSummaryOptions;
  // Built once on first call; the three summary kinds default to jskNone and the alignment to
  // left-justify.
  static const TClassInfo info(
      "TFieldDefsSummaryOptions", &TInterfacedPersistent::StaticClassInfo(), nullptr,
      {
          Property<C>("AggActive", &C::AggActive, &C::AggActive, {.Default = false}),
          Property<C>("AggExpression", &C::AggExpression, &C::AggExpression),
          Property<C>("FooterFormat", &C::FooterFormat, &C::FooterFormat),
          Property<C>("FooterKind", &C::FooterKind, &C::FooterKind, {.Default = jskNone}),
          Property<C>("GroupFooterFormat", &C::GroupFooterFormat, &C::GroupFooterFormat),
          Property<C>("GroupFooterKind", &C::GroupFooterKind, &C::GroupFooterKind,
                      {.Default = jskNone}),
          Property<C>("GroupFormat", &C::GroupFormat, &C::GroupFormat),
          Property<C>("GroupKind", &C::GroupKind, &C::GroupKind, {.Default = jskNone}),
          Property<C>("AlignHorz", &C::AlignHorz, &C::AlignHorz, {.Default = taLeftJustify}),
          Property<C>("MultiLine", &C::MultiLine, &C::MultiLine, {.Default = false}),
      });
  return info;
}

// A source of another type goes to the base Assign; otherwise every member is copied as it stands.
void TFieldDefsSummaryOptions::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldDefsSummaryOptions*>(source);
  if (!other) {
    TInterfacedPersistent::Assign(source);
    return;
  }
  AggActive = other->AggActive;
  AggExpression = other->AggExpression;
  FooterFormat = other->FooterFormat;
  FooterKind = other->FooterKind;
  GroupFooterFormat = other->GroupFooterFormat;
  GroupFooterKind = other->GroupFooterKind;
  GroupFormat = other->GroupFormat;
  GroupKind = other->GroupKind;
  AlignHorz = other->AlignHorz;
  MultiLine = other->MultiLine;
}

// ---- TFieldDefsItem ----

TFieldDefsItem::TFieldDefsItem(TCollection* collection)
    : TCollectionItem(collection), extOptions_(std::make_unique<TFieldDefsOptions>()),
      editorOptions_(std::make_unique<TFieldDefsEditorOptions>(this)),
      summaryOptions_(std::make_unique<TFieldDefsSummaryOptions>()),
      timeOptions_(std::make_unique<TTimeFieldController>()),
      numericCalculator_(std::make_unique<TNumericFieldCalculator>()),
      provider_(std::make_unique<TFieldPropsProvider>(*this)),
      watch_([this](TComponent* component) { Freed(component); }) {
  // a new item's field index is where it stands
  fieldIndex_ = std::max(Index(), 0);
}

// The owned option objects, time controller, calculator and props provider are freed along with
// the item by their unique_ptr members.
TFieldDefsItem::~TFieldDefsItem() = default;

const TClassInfo& TFieldDefsItem::StaticClassInfo() {
  using C = TFieldDefsItem;
  // Built once on first call, with ItemFactory registered as the creator of this class. NoExists
  // uses NotStored, so it is never persisted. ProviderFlags defaults to pfInUpdate plus pfInWhere.
  static const TClassInfo info(
      "TFieldDefsItem", &TCollectionItem::StaticClassInfo(), &ItemFactory<TFieldDefsItem>,
      {
          Property<C>("DataType", &C::DataType, &C::SetDataType, {.Default = ftUnknown}),
          Property<C>("FieldName", &C::FieldName, &C::FieldName),
          Property<C>("FieldIndex", &C::FieldIndex, &C::SetFieldIndex, {.Default = 1048}),
          Property<C>("Alignment", &C::Alignment, &C::Alignment, {.Default = taLeftJustify}),
          Property<C>("DisplayLabel", &C::DisplayLabel, &C::SetDisplayLabel),
          Property<C>("DisplayFormat", &C::DisplayFormat, &C::DisplayFormat),
          Property<C>("DisplayWidth", &C::DisplayWidth, &C::DisplayWidth),
          Property<C>("Size", &C::Size, &C::Size, {.Default = 0}),
          Property<C>("ReadOnly", &C::ReadOnly, &C::ReadOnly, {.Default = false}),
          Property<C>("Visible", &C::Visible, &C::SetVisible, {.Default = true}),
          Property<C>("Tag", &C::Tag, &C::Tag, {.Default = 0}),
          Property<C>("Descr", &C::Descr, &C::Descr),
          Property<C>("NoExists", &C::NoExists, &C::NoExists, {.StoredIf = NotStored}),
          Property<C>("EditMask", &C::EditMask, &C::EditMask),
          Property<C>("AutoGenerateValue", &C::AutoGenerateValue, &C::AutoGenerateValue,
                      {.Default = arNone}),
          Property<C>("CustomConstraint", &C::CustomConstraint, &C::CustomConstraint),
          Property<C>("ConstraintErrorMessage", &C::ConstraintErrorMessage,
                      &C::ConstraintErrorMessage),
          Property<C>("DefaultExpression", &C::DefaultExpression, &C::DefaultExpression),
          Property<C>("FieldKind", &C::FieldKind, &C::FieldKind, {.Default = fkData}),
          Property<C>("ImportedConstraint", &C::ImportedConstraint, &C::ImportedConstraint),
          Property<C>("ListSource", &C::ListSource, &C::SetListSource),
          Property<C>("LookupDataSet", &C::LookupDataSet, &C::SetLookupDataSet),
          Property<C>("LookupKeyFields", &C::LookupKeyFields, &C::LookupKeyFields),
          Property<C>("LookupResultField", &C::LookupResultField, &C::LookupResultField),
          Property<C>("KeyFields", &C::KeyFields, &C::KeyFields),
          Property<C>("LookupCache", &C::LookupCache, &C::LookupCache, {.Default = false}),
          Property<C>("Origin", &C::Origin, &C::Origin),
          Property<C>("ProviderFlags", &C::ProviderFlags, &C::ProviderFlags,
                      {.Default = TProviderFlags{pfInUpdate, pfInWhere}.Bits()}),
          Property<C>("Required", &C::Required, &C::Required, {.Default = false}),
          Property<C>("ExtOptions", &C::ExtOptions, &C::SetExtOptions),
          Property<C>("EditorOptions", &C::EditorOptions, &C::SetEditorOptions),
          Property<C>("SummaryOptions", &C::SummaryOptions, &C::SetSummaryOptions),
          Property<C>("TimeOptions", &C::TimeOptions, &C::SetTimeOptions),
          Property<C>("NumericCalculator", &C::NumericCalculator, &C::SetNumericCalculator),
          Property<C>("Version", &C::Version, &C::Version),
          Property<C>("CheckUpr", &C::CheckUpr, &C::CheckUpr, {.Default = false}),
          Property<C>("OnChange", &C::OnChange, &C::OnChange),
          Property<C>("OnGetText", &C::OnGetText, &C::OnGetText),
          Property<C>("OnSetText", &C::OnSetText, &C::OnSetText),
          Property<C>("OnValidate", &C::OnValidate, &C::OnValidate),
          Property<C>("OnGetListSource", &C::OnGetListSource, &C::OnGetListSource),
      });
  return info;
}

// IFieldProps is answered by the owned provider object rather than by the item itself, so the
// returned pointer belongs to provider_.
void* TFieldDefsItem::FindInterface(const TGUID& iid) {
  if (iid == IFieldProps::IID)
    return provider_->FindInterface(iid);
  return TCollectionItem::FindInterface(iid);
}

// An unchanged type returns early, so the existing size, width and format are not touched again.
// Assign writes dataType_ directly and so never applies these defaults.
void TFieldDefsItem::SetDataType(TFieldType value) {
  if (value == dataType_)
    return;
  dataType_ = value;
  ApplyTypeDefaults(value);
}

void TFieldDefsItem::ApplyTypeDefaults(TFieldType type) {
  // a type no field can hold has no defaults to give
  const TClassInfo* fieldClass = DefaultFieldClass(type);
  if (!fieldClass || !fieldClass->Create)
    return;
  // A temporary field of the type's default class is created with no owner, only to read its size
  // and display width; the unique_ptr frees it on return.
  const std::unique_ptr<TField> field(static_cast<TField*>(fieldClass->Create(nullptr)));
  // Size always follows the new type, while DisplayWidth is filled only when it is below 1 and
  // DisplayFormat only when it is empty. For example, SetDataType(ftDate) on a fresh item yields
  // YYYY-MM-DD; a later switch to ftFloat keeps YYYY-MM-DD, because the format is no longer empty.
  Size = field->Size();
  if (DisplayWidth < 1)
    DisplayWidth = field->DisplayWidth();
  switch (type) {
  case ftFloat:
  case ftCurrency:
  case ftBCD:
    if (DisplayFormat.empty())
      DisplayFormat = kDefaultNumericFormat;
    break;
  case ftDate:
  case ftTime:
  case ftDateTime:
    if (DisplayFormat.empty())
      DisplayFormat = "YYYY-MM-DD";
    break;
  default:
    break;
  }
}

// When the item has a collection position, that position is read and cached in fieldIndex_ (which
// this const method can write). A detached item, whose Index() is negative, reports the last
// stored value.
int TFieldDefsItem::FieldIndex() const {
  const int index = Index();
  if (index >= 0)
    fieldIndex_ = index;
  return fieldIndex_;
}

// The item is moved only when the value is a valid position in its collection. An out-of-range
// value is stored, but while the item is in a collection FieldIndex() replaces it with the real
// position. With three items, SetFieldIndex(5) moves nothing, and FieldIndex() still returns the
// item's index.
void TFieldDefsItem::SetFieldIndex(int value) {
  if (value == fieldIndex_)
    return;
  fieldIndex_ = value;
  if (Collection() && value >= 0 && value < Collection()->Count())
    SetIndex(value);
}

// Visibility lives in the ext options object, so SetVisible and an assignment of ExtOptions change
// the same state.
bool TFieldDefsItem::Visible() const {
  return extOptions_->Visible();
}

void TFieldDefsItem::SetVisible(bool value) {
  extOptions_->SetVisible(value);
}

// The stored source is offered to OnGetListSource, with this item as both sender and item, and the
// source left after the call is returned. The const_cast exists because the handler takes
// non-const pointers.
TDataSource* TFieldDefsItem::ListSource() const {
  TDataSource* source = listSource_;
  if (OnGetListSource) {
    auto* self = const_cast<TFieldDefsItem*>(this);
    OnGetListSource(self, self, source);
  }
  return source;
}

void TFieldDefsItem::SetListSource(TDataSource* value) {
  watch_.Watch(listSource_, value);
  listSource_ = value;
}

void TFieldDefsItem::SetLookupDataSet(TDataSet* value) {
  watch_.Watch(lookupDataSet_, value);
  lookupDataSet_ = value;
}

// Called through watch_ when a watched component is removed; it clears listSource_ and
// lookupDataSet_ when either one matches.
void TFieldDefsItem::Freed(TComponent* component) {
  if (component == listSource_)
    listSource_ = nullptr;
  if (component == lookupDataSet_)
    lookupDataSet_ = nullptr;
}

// Copies the given controller's settings into the item's own controller; the item never takes over
// the passed pointer.
void TFieldDefsItem::SetTimeOptions(const TTimeFieldController* value) {
  timeOptions_->Assign(value);
}

void TFieldDefsItem::SetNumericCalculator(const TNumericFieldCalculator* value) {
  numericCalculator_->Assign(value);
}

// The copy is bracketed by BeginUpdate and EndUpdate on the owning collection. The catch ends the
// update before rethrowing, so a failing copy does not leave the collection in update mode.
void TFieldDefsItem::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldDefsItem*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  if (other == this)
    return;
  TCollection* collection = Collection();
  if (collection)
    collection->BeginUpdate();
  try {
    FieldName = other->FieldName;
    // fieldIndex_, dataType_ and displayLabel_ are written directly. As a result, the item is not
    // moved within its collection, no type defaults are reapplied, and the display label setter is
    // skipped.
    fieldIndex_ = other->FieldIndex();
    dataType_ = other->dataType_;
    Alignment = other->Alignment;
    NoExists = other->NoExists;
    displayLabel_ = other->displayLabel_;
    Descr = other->Descr;
    DisplayFormat = other->DisplayFormat;
    DisplayWidth = other->DisplayWidth;
    Size = other->Size;
    ReadOnly = other->ReadOnly;
    CheckUpr = other->CheckUpr;
    Version = other->Version;
    AutoGenerateValue = other->AutoGenerateValue;
    FieldKind = other->FieldKind;
    Required = other->Required;
    EditMask = other->EditMask;
    // Component references go through the setters so that watch_ registers them. The list source
    // copied is the other item's resolved ListSource(), taken after its handler has run.
    SetLookupDataSet(other->lookupDataSet_);
    KeyFields = other->KeyFields;
    LookupKeyFields = other->LookupKeyFields;
    LookupResultField = other->LookupResultField;
    LookupCache = other->LookupCache;
    SetListSource(other->ListSource());
    CustomConstraint = other->CustomConstraint;
    ImportedConstraint = other->ImportedConstraint;
    ConstraintErrorMessage = other->ConstraintErrorMessage;
    DefaultExpression = other->DefaultExpression;
    Origin = other->Origin;
    ProviderFlags = other->ProviderFlags;
    timeOptions_->Assign(other->timeOptions_.get());
    numericCalculator_->Assign(other->numericCalculator_.get());
    extOptions_->Assign(other->extOptions_.get());
    editorOptions_->Assign(other->editorOptions_.get());
    summaryOptions_->Assign(other->summaryOptions_.get());
    OnChange = other->OnChange;
    OnGetText = other->OnGetText;
    OnSetText = other->OnSetText;
    OnValidate = other->OnValidate;
    OnGetListSource = other->OnGetListSource;
  } catch (...) {
    if (collection)
      collection->EndUpdate();
    throw;
  }
  if (collection)
    collection->EndUpdate();
}

// Rejects a name that another item already uses, compared ignoring case through FindItem. Renaming
// to the same name in another case is allowed, because SameTextAscii skips the lookup that would
// otherwise find this item itself; an empty name skips the check. With items Amount and Qty,
// renaming Qty to amount throws, while renaming Qty to QTY succeeds.
void TFieldDefsItem::SetDisplayName(std::string_view name) {
  const auto* definitions = dynamic_cast<const TPersistFieldDefsCollection*>(Collection());
  if (!name.empty() && !SameTextAscii(name, FieldName) && definitions &&
      definitions->FindItem(name))
    throw EDatabaseError(Format("A component named %s already exists", {AnsiString(name)}));
  FieldName = AnsiString(name);
  TCollectionItem::SetDisplayName(name);
}

// A null field is ignored. SetDataType runs first because it can fill Size, DisplayWidth and
// DisplayFormat with type defaults. The later lines overwrite Size and DisplayWidth, and overwrite
// DisplayFormat only for TNumericField and TTemporalField fields.
void TFieldDefsItem::ReadFromField(TField* field) {
  if (!field)
    return;
  SetDataType(field->DataType());
  FieldName = field->FieldName();
  FieldKind = field->FieldKind();
  ReadOnly = field->ReadOnly();
  SetVisible(field->Visible());
  Size = field->Size();
  // Moves the item to the field's position when that index is valid within the collection.
  SetFieldIndex(field->Index());
  Alignment = field->Alignment();
  SetDisplayLabel(field->DisplayLabel());
  if (const auto* numeric = dynamic_cast<const TNumericField*>(field))
    DisplayFormat = numeric->DisplayFormat();
  if (const auto* temporal = dynamic_cast<const TTemporalField*>(field))
    DisplayFormat = temporal->DisplayFormat();
  DisplayWidth = field->DisplayWidth();
  Tag = field->Tag();
  // Handlers already on the item win; a field's handler is taken only when the item has none
  // there. ApplyToField uses the opposite rule.
  if (!OnChange)
    OnChange = field->OnChange;
  if (!OnValidate)
    OnValidate = field->OnValidate;
  if (!OnGetText)
    OnGetText = field->OnGetText;
  if (!OnSetText)
    OnSetText = field->OnSetText;
  SetLookupDataSet(field->LookupDataSet());
  KeyFields = field->KeyFields();
  LookupKeyFields = field->LookupKeyFields();
  LookupResultField = field->LookupResultField();
  LookupCache = field->LookupCache();
  EditMask = field->EditMask();
  CustomConstraint = field->CustomConstraint();
  ImportedConstraint = field->ImportedConstraint();
  ConstraintErrorMessage = field->ConstraintErrorMessage();
  DefaultExpression = field->DefaultExpression();
  Origin = field->Origin();
  ProviderFlags = field->ProviderFlags();
  // Option contents are copied only from fields that expose the matching interface; other fields
  // leave the item's options as they were.
  if (const auto options = Supports<IFieldDefsOptions>(field))
    extOptions_->Assign(options->GetExtOptions());
  if (const auto editor = Supports<IFieldDefsEditorOptions>(field))
    editorOptions_->Assign(editor->GetEditorOptions());
  if (const auto time = Supports<IFieldTimeOptions>(field))
    timeOptions_->Assign(time->GetTimeOptions());
  if (const auto calculator = Supports<IFieldNumericCalculator>(field))
    numericCalculator_->Assign(calculator->GetNumericCalculator());
}

// A field of neither class keeps its format. Otherwise the item's format is set even when it is
// empty.
void TFieldDefsItem::ApplyDisplayFormat(TField* field) const {
  if (auto* numeric = dynamic_cast<TNumericField*>(field))
    numeric->SetDisplayFormat(DisplayFormat);
  if (auto* temporal = dynamic_cast<TTemporalField*>(field))
    temporal->SetDisplayFormat(DisplayFormat);
}

// The field receives a pointer to this item's controller, and its time mode then follows the
// controller's Active flag.
void TFieldDefsItem::ApplyTimeAndCalculator(TField* field) const {
  if (const auto time = Supports<IFieldTimeOptions>(field)) {
    time->SetTimeOptions(timeOptions_.get());
    time->SetTimeMode(timeOptions_->Active());
  }
  if (const auto calculator = Supports<IFieldNumericCalculator>(field))
    calculator->SetNumericCalculator(numericCalculator_.get());
}

// A null field is ignored, and the field kind is changed only when setKind is true.
void TFieldDefsItem::ApplyToField(TField* field, bool setKind) {
  if (!field)
    return;
  if (setKind)
    field->SetFieldKind(FieldKind);
  field->SetReadOnly(ReadOnly);
  field->SetVisible(Visible());
  // The field's index follows FieldIndex(), so applying items reorders the data set's fields to
  // match the item order.
  field->SetIndex(FieldIndex());
  field->SetAlignment(Alignment);
  field->SetDisplayLabel(DisplayLabel());
  field->SetDisplayWidth(DisplayWidth);
  ApplyDisplayFormat(field);
  // Handlers already on the field win; the item's handler is placed only into an empty slot.
  if (!field->OnChange)
    field->OnChange = OnChange;
  if (!field->OnValidate)
    field->OnValidate = OnValidate;
  if (!field->OnGetText)
    field->OnGetText = OnGetText;
  if (!field->OnSetText)
    field->OnSetText = OnSetText;
  // Lookup settings are written only when the field has no data set or its data set is closed. On
  // an open data set, the field keeps its current lookup definition.
  if (!field->DataSet() || !field->DataSet()->Active()) {
    field->SetLookupDataSet(lookupDataSet_);
    field->SetKeyFields(KeyFields);
    field->SetLookupKeyFields(LookupKeyFields);
    field->SetLookupResultField(LookupResultField);
    field->SetLookupCache(LookupCache);
  }
  field->SetEditMask(EditMask);
  field->StoreCustomConstraint(CustomConstraint);
  field->StoreImportedConstraint(ImportedConstraint);
  field->StoreConstraintErrorMessage(ConstraintErrorMessage);
  field->StoreDefaultExpression(DefaultExpression);
  field->StoreOrigin(Origin);
  field->SetProviderFlags(ProviderFlags);
  field->SetTag(Tag);
  ApplyTimeAndCalculator(field);
  // Unlike ReadFromField, which copies option contents into the item, this step hands the field
  // this item's own option objects.
  if (const auto options = Supports<IFieldDefsOptions>(field))
    options->SetExtOptions(extOptions_.get());
  if (const auto editor = Supports<IFieldDefsEditorOptions>(field))
    editor->SetEditorOptions(editorOptions_.get());
}

// A narrower pass than ApplyToField. It sets only the display format (including that of
// TJStringField text fields), the edit mask, the time options and the calculator. Visibility,
// index, events, lookups and constraints are left as they are.
void TFieldDefsItem::ApplyDisplayToField(TField* field) {
  if (!field)
    return;
  if (auto* text = dynamic_cast<TJStringField*>(field))
    text->SetDisplayFormat(DisplayFormat);
  ApplyDisplayFormat(field);
  field->SetEditMask(EditMask);
  ApplyTimeAndCalculator(field);
}
