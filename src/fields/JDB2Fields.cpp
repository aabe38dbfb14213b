/*
 * Implements the extended field classes of the field model: a string field, two date-time fields,
 * a float field and an FMTBCD field, each of which answers IFieldDefsOptions itself so a
 * definition can reach its options. The string and date-time classes change only the display text,
 * through the formatting helpers; the float field adds a time mode and a numeric calculator, which
 * take over text conversion in both directions. Each class publishes its streamable properties
 * through a static class record built on first use. StartFieldModelClasses registers these records
 * together with the data set's property container and must run before a stream naming them is
 * read; StopFieldModelClasses unregisters the same list.
 */
#include "fields/JDB2Fields.h"

#include "fields/JDBExtra.h"
#include "formatting/JmDisplayFormat.h"
#include "formatting/JmTimeText.h"

namespace {

// Publishes "Id" with the class's own getter and setter; the string and both date-time classes
// list it, while the float and FMTBCD classes do not.
template <class F> TPropInfo IdProperty() {
  return Property<F>("Id", &F::Id, &F::SetId);
}

// The date-time classes show a non-null value through the Polish date patterns.
template <class Base>
void DateDisplayText(const Base& field, const AnsiString& format, AnsiString& text,
                     bool displayText) {
  // Runs after the base class has produced its text: a null value always ends up empty, display
  // text with a format is replaced by FormatDateDisplay, and edit text or an empty format keeps
  // what the base wrote.
  if (field.IsNull())
    text.clear();
  else if (displayText && !format.empty())
    text = FormatDateDisplay(format, field.AsDateTime());
}

} // namespace

// ---- TJStringField ----

TJStringField::TJStringField(TComponent* owner) : TStringField(owner) {}

TJStringField::~TJStringField() = default;

const TClassInfo& TJStringField::StaticClassInfo() {
  using F = TJStringField;
  static const TClassInfo info(
      "TJStringField", &TStringField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>("DisplayFormat", &F::DisplayFormat, &F::SetDisplayFormat),
          Property<F>(
              "ExtOptions", [](const F& f) { return f.extOptions_.get(); }, &F::SetExtOptions),
          Property<F>("GUI_Visible", &F::GUI_Visible, &F::SetGUI_Visible,
                      {.StoredIf =
                           [](const TObject& o) {
                             // GUI_Visible is written to the stream only when it differs from
                             // Visible(); for example, GUI_Visible true with Visible false is
                             // stored, while two equal values are not.
                             const auto& field = static_cast<const F&>(o);
                             return field.GUI_Visible() != field.Visible();
                           }}),
          IdProperty<F>(),
      });
  return info;
}

void* TJStringField::FindInterface(const TGUID& iid) {
  // The field itself serves as its IFieldDefsOptions, so a definition reads and copies its options
  // without knowing the concrete class.
  if (iid == IFieldDefsOptions::IID)
    return static_cast<IFieldDefsOptions*>(this);
  return TStringField::FindInterface(iid);
}

void TJStringField::SetDisplayFormat(std::string_view value) {
  // An unchanged format returns at once, so repeating the same value neither re-checks visibility
  // nor raises a property change.
  if (value == displayFormat_)
    return;
  displayFormat_ = AnsiString(value);
  // The change is announced only when CheckFieldVisibility returns true, meaning the field is not
  // never-visible; for a never-visible or system field the format is stored and the field is only
  // made invisible.
  if (extOptions_->CheckFieldVisibility(this))
    PropertyChanged(false);
}

void TJStringField::GetText(AnsiString& text, bool displayText) const {
  // The format applies only to display text with a non-empty format; edit text always comes from
  // TStringField, so editing works on the raw string.
  if (displayText && !displayFormat_.empty())
    text = FormatStringDisplay(displayFormat_, AsString());
  else
    TStringField::GetText(text, displayText);
}

// ---- TJDateTimeField ----

TJDateTimeField::TJDateTimeField(TComponent* owner) : TDateTimeField(owner) {}

TJDateTimeField::~TJDateTimeField() = default;

const TClassInfo& TJDateTimeField::StaticClassInfo() {
  using F = TJDateTimeField;
  static const TClassInfo info(
      "TJDateTimeField", &TDateTimeField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>(
              "ExtOptions", [](const F& f) { return f.extOptions_.get(); }, &F::SetExtOptions),
          IdProperty<F>(),
      });
  return info;
}

void* TJDateTimeField::FindInterface(const TGUID& iid) {
  if (iid == IFieldDefsOptions::IID)
    return static_cast<IFieldDefsOptions*>(this);
  return TDateTimeField::FindInterface(iid);
}

void TJDateTimeField::GetText(AnsiString& text, bool displayText) const {
  // The base text is made first so that DateDisplayText can keep it for edit text or an empty
  // format and overwrite it otherwise.
  TDateTimeField::GetText(text, displayText);
  DateDisplayText(*this, DisplayFormat(), text, displayText);
}

// ---- TJSQLTimeStampField ----

TJSQLTimeStampField::TJSQLTimeStampField(TComponent* owner) : TSQLTimeStampField(owner) {}

TJSQLTimeStampField::~TJSQLTimeStampField() = default;

const TClassInfo& TJSQLTimeStampField::StaticClassInfo() {
  using F = TJSQLTimeStampField;
  static const TClassInfo info(
      "TJSQLTimeStampField", &TSQLTimeStampField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>(
              "ExtOptions", [](const F& f) { return f.extOptions_.get(); }, &F::SetExtOptions),
          IdProperty<F>(),
      });
  return info;
}

void* TJSQLTimeStampField::FindInterface(const TGUID& iid) {
  if (iid == IFieldDefsOptions::IID)
    return static_cast<IFieldDefsOptions*>(this);
  return TSQLTimeStampField::FindInterface(iid);
}

void TJSQLTimeStampField::GetText(AnsiString& text, bool displayText) const {
  TSQLTimeStampField::GetText(text, displayText);
  DateDisplayText(*this, DisplayFormat(), text, displayText);
}

// ---- TJFloatField ----

TJFloatField::TJFloatField(TComponent* owner)
    : TFloatField(owner), timeOptions_(std::make_unique<TTimeFieldController>(this)),
      calculator_(std::make_unique<TNumericFieldCalculator>(this)) {
  // Every instance starts with DurationKeySet() as its accepted characters, whether or not time
  // mode is later switched on.
  SetValidChars(DurationKeySet());
}

TJFloatField::~TJFloatField() = default;

const TClassInfo& TJFloatField::StaticClassInfo() {
  using F = TJFloatField;
  // DataType is published read-only because its setter is nullptr; TimeMode declares false as its
  // default.
  static const TClassInfo info(
      "TJFloatField", &TFloatField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>(
              "DataType", [](const F& f) { return f.DataType(); }, nullptr),
          Property<F>("TimeMode", &F::TimeMode, &F::SetTimeMode, {.Default = false}),
          Property<F>(
              "ExtOptions", [](const F& f) { return f.extOptions_.get(); }, &F::SetExtOptions),
          Property<F>("NumericCalculator", &F::NumericCalculator, &F::SetNumericCalculator),
          Property<F>("TimeOptions", &F::TimeOptions, &F::SetTimeOptions),
      });
  return info;
}

// Besides the options, the float field serves its calculator and time options, so a definition can
// copy both onto it.
void* TJFloatField::FindInterface(const TGUID& iid) {
  if (iid == IFieldDefsOptions::IID)
    return static_cast<IFieldDefsOptions*>(this);
  if (iid == IFieldNumericCalculator::IID)
    return static_cast<IFieldNumericCalculator*>(this);
  if (iid == IFieldTimeOptions::IID)
    return static_cast<IFieldTimeOptions*>(this);
  return TFloatField::FindInterface(iid);
}

void TJFloatField::SetNumericCalculator(const TNumericFieldCalculator* value) {
  // Assign copies the settings, then SetField binds the calculator to this field whichever field
  // the source belonged to, and Changed runs last so it sees the finished settings.
  calculator_->Assign(value);
  calculator_->SetField(this);
  calculator_->Changed();
}

void TJFloatField::SetTimeMode(bool value) {
  // The flag and the controller's active state are set together; GetText and SetTextValue read the
  // flag, not the controller.
  timeMode_ = value;
  timeOptions_->SetActive(value);
}

void TJFloatField::Loaded() {
  // The base Loaded runs first so that the display format read from the stream is in place before
  // it is inspected.
  TFloatField::Loaded();
  // Only a display format containing "TH" is treated as a time format; any other format leaves the
  // field as loaded.
  if (DisplayFormat().find("TH") == AnsiString::npos)
    return;
  // The format moves to the time options, and clearing the display format afterwards keeps the
  // number formatter from applying it and stops the next load from converting it again.
  timeOptions_->SetTimeFormat(DisplayFormat());
  timeOptions_->Activate();
  SetDisplayFormat("");
}

void TJFloatField::GetText(AnsiString& text, bool displayText) const {
  // In time mode the base number text is never produced; the raw value is read with GetData,
  // converted from double to Currency, and formatted with the time format.
  if (timeMode_) {
    // the platform's number text would be replaced, so it is not made
    TFieldData data;
    // GetData returns false when there is no value, and the text is then left empty.
    if (GetData(data))
      FormatTimeText(text, timeOptions_->TimeFormat(), displayText,
                     ::Currency::FromDouble(FloatOf(data)));
    else
      text.clear();
    return;
  }
  TFloatField::GetText(text, displayText);
  // The calculator rewrites the base text only when it has a multiply format; with mfNone the
  // platform's number text stands.
  if (calculator_->MultiplyFormat() != mfNone)
    calculator_->GetFieldText(text, displayText);
}

void TJFloatField::SetTextValue(const AnsiString& text) {
  // Parsing follows the same priority as GetText: time mode first, then a calculator with a
  // multiply format, then the platform's number parsing.
  if (timeMode_)
    SetAsCurrency(ParseTimeText(text, timeOptions_->TimeFormat()));
  else if (calculator_->MultiplyFormat() != mfNone)
    calculator_->SetFieldText(text);
  else
    TFloatField::SetTextValue(text);
}

// ---- TJFMTBCDField ----

TJFMTBCDField::TJFMTBCDField(TComponent* owner) : TFMTBCDField(owner) {}

TJFMTBCDField::~TJFMTBCDField() = default;

const TClassInfo& TJFMTBCDField::StaticClassInfo() {
  using F = TJFMTBCDField;
  static const TClassInfo info(
      "TJFMTBCDField", &TFMTBCDField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>(
              "ExtOptions", [](const F& f) { return f.extOptions_.get(); }, &F::SetExtOptions),
      });
  return info;
}

void* TJFMTBCDField::FindInterface(const TGUID& iid) {
  if (iid == IFieldDefsOptions::IID)
    return static_cast<IFieldDefsOptions*>(this);
  return TFMTBCDField::FindInterface(iid);
}

// ---- the class registry ----

namespace {

// The data set's property container is made by name when a data set's stream names it.
std::array<const TClassInfo*, 6> FieldModelClasses() {
  // The six records that StartFieldModelClasses and StopFieldModelClasses walk; a class added here
  // is registered and unregistered with the rest.
  return {&TJStringField::StaticClassInfo(),       &TJDateTimeField::StaticClassInfo(),
          &TJSQLTimeStampField::StaticClassInfo(), &TJFloatField::StaticClassInfo(),
          &TJFMTBCDField::StaticClassInfo(),       &TDataSetPropsContainer::StaticClassInfo()};
}

} // namespace

void StartFieldModelClasses() {
  for (const TClassInfo* info : FieldModelClasses())
    RegisterClass(*info);
}

void StopFieldModelClasses() {
  for (const TClassInfo* info : FieldModelClasses())
    UnregisterClass(*info);
}
