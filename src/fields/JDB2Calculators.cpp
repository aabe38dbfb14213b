/*
 * Keeps the display and edit options of a float field. A time controller stores every option as a
 * token inside one format text, and a calculator picks the accepted keys and converts between the
 * field's number and text. Controller setters all go through ReplaceToken, guarded by one flag
 * shared by every controller, and Activate replays each setter to rebuild the text. The calculator
 * makes its duration tool through MakeTool, which binds the tool back to the calculator and so to
 * its field.
 */
#include "fields/JDB2Calculators.h"

#include "fields/JDB2Fields.h"
#include "formatting/JmTimeText.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// One flag for every controller: true while a token is being replaced.
bool replacing = false;

// Sets the flag for its lifetime and clears it on exit, even by exception; it resets to false
// rather than restoring the earlier value.
class TScopedFlag {
 public:
  explicit TScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~TScopedFlag() { flag_ = false; }
  TScopedFlag(const TScopedFlag&) = delete;
  TScopedFlag& operator=(const TScopedFlag&) = delete;

 private:
  bool& flag_;
};

AnsiString Quoted(std::string_view text) {
  return AnsiString("\"").append(text).append("\"");
}

} // namespace

// ---- TTimeFieldController ----

const TClassInfo& TTimeFieldController::StaticClassInfo() {
  using C = TTimeFieldController;
  static const TClassInfo info(
      "TTimeFieldController", &TPersistent::StaticClassInfo(), nullptr,
      {
          Property<C>("TimeStore", &C::TimeStore, &C::SetTimeStore, {.Default = tsHour}),
          Property<C>("IncludeDays", &C::IncludeDays, &C::SetIncludeDays, {.Default = false}),
          Property<C>("IncludeWeeks", &C::IncludeWeeks, &C::SetIncludeWeeks, {.Default = false}),
          Property<C>("UseIntervalWeeks", &C::UseIntervalWeeks, &C::SetUseIntervalWeeks,
                      {.Default = false}),
          Property<C>("UseIntervalDays", &C::UseIntervalDays, &C::SetUseIntervalDays,
                      {.Default = false}),
          Property<C>("ZeroText", &C::ZeroText, &C::SetZeroText),
          Property<C>("EditOnlyDigits", &C::EditOnlyDigits, &C::SetEditOnlyDigits,
                      {.Default = false}),
          Property<C>("Active", &C::Active, &C::SetActive, {.Default = false}),
          Property<C>("TimeFormat", &C::TimeFormat, &C::SetTimeFormat),
      });
  return info;
}

void TTimeFieldController::ReplaceToken(std::string_view oldToken, std::string_view newToken) {
  if (replacing)
    return;
  const TScopedFlag flag(replacing);
  // Example with the store switched to minutes: #TH;#d loses TH and becomes #;#d, then TM is
  // appended without a separator, giving #;#dTM.
  AnsiString text = StringReplace(timeFormat_, oldToken, "", rfReplaceAll);
  if (!newToken.empty() && text.find(newToken) == AnsiString::npos)
    text += newToken;
  SetTimeFormat(text);
}

void TTimeFieldController::SetToken(std::string_view token, bool value, bool current) {
  // Equal values are skipped except during Activate. A true value removes the token and appends it
  // again, moving it to the end; a false one only removes it.
  if (replacing || (value == current && !reapplying_))
    return;
  ReplaceToken(token, value ? token : std::string_view());
}

TTimeStoreHM TTimeFieldController::TimeStore() const {
  return Has("TM") ? tsMinute : tsHour;
}

void TTimeFieldController::SetTimeStore(TTimeStoreHM value) {
  if (replacing)
    return;
  // Always rewrites the text, even when the store already matches.
  if (value == tsMinute)
    ReplaceToken("TH", "TM");
  else
    ReplaceToken("TM", "TH");
}

AnsiString TTimeFieldController::ZeroText() const {
  const auto open = timeFormat_.find('"');
  if (open == AnsiString::npos)
    return {};
  // Without a closing quote the rest of the text is taken, and the result is cut to 255
  // characters. Example: #TH;"(brak)" gives (brak).
  const auto close = timeFormat_.find('"', open + 1);
  const auto length = close == AnsiString::npos ? AnsiString::npos : close - open - 1;
  return timeFormat_.substr(open + 1, std::min<std::size_t>(length, 255));
}

void TTimeFieldController::SetZeroText(std::string_view value) {
  if (replacing)
    return;
  const AnsiString current = ZeroText();
  if (value == current && !reapplying_)
    return;
  // With no quote in the text the current value is empty, so nothing is removed and the quoted
  // value is appended. An empty value still leaves a pair of quotes behind.
  ReplaceToken(Quoted(current), Quoted(value));
}

void TTimeFieldController::SetActive(bool value) {
  if (value == active_)
    return;
  active_ = value;
  // Turning off only clears the flag and leaves the text as it is.
  if (active_)
    Activate();
}

void TTimeFieldController::Activate() {
  // Each setter gets its own current value, and reapplying_ makes SetToken and SetZeroText act
  // anyway. Every present token is therefore moved to the end in the order of these calls, which
  // gives one fixed order.
  const TScopedFlag flag(reapplying_);
  SetEditOnlyDigits(EditOnlyDigits());
  SetIncludeDays(IncludeDays());
  SetTimeStore(TimeStore());
  SetIncludeWeeks(IncludeWeeks());
  SetUseIntervalWeeks(UseIntervalWeeks());
  SetUseIntervalDays(UseIntervalDays());
  SetZeroText(ZeroText());
}

void TTimeFieldController::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TTimeFieldController*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this)
    return;
  // active_ is copied without Activate. The setters below change only settings that differ, and do
  // nothing while any controller is replacing a token.
  active_ = other->active_;
  SetTimeStore(other->TimeStore());
  SetIncludeDays(other->IncludeDays());
  SetIncludeWeeks(other->IncludeWeeks());
  SetUseIntervalWeeks(other->UseIntervalWeeks());
  SetUseIntervalDays(other->UseIntervalDays());
  SetZeroText(other->ZeroText());
  SetEditOnlyDigits(other->EditOnlyDigits());
}

// ---- TTimeFmtToolField ----

const TClassInfo& TTimeFmtToolField::StaticClassInfo() {
  static const TClassInfo info("TTimeFmtToolField", &TTimeFmtToolPersist::StaticClassInfo(),
                               [](TObject*) -> TObject* { return new TTimeFmtToolField(); });
  return info;
}

TField* TTimeFmtToolField::Field() const {
  return calculator_ ? calculator_->Field() : nullptr;
}

void TTimeFmtToolField::LoadValue() {
  if (const TField* field = Field())
    SetValue(field->AsCurrency());
}

void TTimeFmtToolField::StoreValue() {
  if (TField* field = Field())
    field->SetAsCurrency(Value());
}

// ---- TNumericFieldCalculator ----

TNumericFieldCalculator::TNumericFieldCalculator(TJFloatField* field)
    : TNumericEditCalculator([this](TNumericEditCalculator&) { return MakeTool(this); }),
      field_(field) {
  // Inside the constructor this virtual call reaches this class's own empty InitDefaults, never a
  // descendant's.
  InitDefaults();
}

std::unique_ptr<TTimeFmtToolPersist>
TNumericFieldCalculator::MakeTool(TNumericFieldCalculator* calculator) {
  auto tool = std::make_unique<TTimeFmtToolField>(calculator);
  tool->SetDisplayFormatMode(dftCustom);
  tool->SetCustomFormatText("#TH;#pd;d;H.#;MM;\"(brak)\"");
  tool->SetEditFormatMode(eftDefault);
  return tool;
}

const TClassInfo& TNumericFieldCalculator::StaticClassInfo() {
  static const TClassInfo info("TNumericFieldCalculator",
                               &TNumericEditCalculator::StaticClassInfo(),
                               [](TObject*) -> TObject* { return new TNumericFieldCalculator(); });
  return info;
}

void TNumericFieldCalculator::Changed() {
  if (!field_)
    return;
  const TMultiplyFormat group = MultiplyFormat();
  // Duration keys serve the duration group, and also no group when the field is in time mode.
  if ((group == mfNone && field_->TimeMode()) || group == mfDuration)
    field_->SetValidChars(DurationKeySet());
  else
    field_->SetValidChars(MultiplyFormatKeySet(group));
}

void TNumericFieldCalculator::GetFieldText(AnsiString& text, bool displayText) const {
  if (!field_)
    return;
  // The duration case is tested before the null check, so a null field in duration mode is still
  // formatted from AsCurrency.
  if (MultiplyFormat() == mfDuration) {
    text = DurationTool()->FormatDuration(displayText, field_->AsCurrency());
  } else if (field_->IsNull()) {
    text.clear();
  } else {
    text = Units().FormatShrink(DefaultCalcOutUnit(), field_->AsFloat());
  }
  // Edit text drops spaces and the thousand separator, so with a comma separator 1,234.5 becomes
  // 1234.5.
  if (!displayText) {
    const char thousands = FormatSettings().ThousandSeparator;
    std::erase_if(text, [thousands](char c) { return c == ' ' || c == thousands; });
  }
}

void TNumericFieldCalculator::SetFieldText(const AnsiString& text) {
  if (!field_)
    return;
  if (MultiplyFormat() == mfDuration) {
    field_->SetAsCurrency(DurationTool()->ParseDuration(text));
    return;
  }
  field_->SetAsCurrency(Currency::FromExtended(Units().ParseWithUnit(text, "")));
}
