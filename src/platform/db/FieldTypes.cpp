/*
 * Implements the concrete field classes: strings and GUIDs, integers of several widths, floats and
 * currency, exact decimals in BCD and FMTBcd form, booleans, dates and times, blobs, memos and
 * aggregates. Each class overrides TField's typed getters and setters. Setters funnel into one
 * checked path per family (SetAsLargeIntValue, SetAsFloatValue or the decimal Store), which writes
 * the record through SetIntData, SetFloatData or SetTextData. Getters read TFieldData through
 * GetData. StorageOf maps each type to the TFieldData slot that holds it, and DefaultFieldClass
 * maps a type to its class. StartClassRegistry and StopClassRegistry register and unregister the
 * field classes together with a few data classes.
 */
#include "platform/db/FieldTypes.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Provider.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

AnsiString Quoted(std::string_view text) {
  // Wraps text in double quotes for conversion error messages.
  AnsiString quoted(1, '"');
  return quoted.append(text).append(1, '"');
}

bool IsBlank(std::string_view text) {
  // Whitespace-only text counts as empty, so the setters that use this treat it as a request to
  // clear the field.
  return Trim(text).empty();
}

AnsiString StoredText(const TField& field) {
  TFieldData data;
  // GetData's null result is not checked here; the public As accessors test IsNull before reaching
  // the class getters.
  field.GetData(data);
  return AnsiString(data.Text);
}

const TDataSet& DataSetOf(const TField& field) {
  // Date and time conversions go through the data set, so an unattached field raises
  // EDatabaseError instead of dereferencing null.
  if (!field.DataSet())
    throw EDatabaseError("Pole "_a + field.DisplayName() +
                         " nie należy do żadnego zbioru danych."_a);
  return *field.DataSet();
}

std::int32_t Narrow(std::int64_t value) {
  // Raises EConvertError when a 64-bit value does not fit 32 bits; for example, 3000000000 fails.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw EConvertError("Liczba "_a + IntToStr(value) +
                        " nie mieści się w zakresie liczb całkowitych 32-bitowych."_a);
  return static_cast<std::int32_t>(value);
}

// No column holds NaN or an infinity.
void CheckFinite(const TField& field, double value) {
  // Runs before any range or storage step, so NaN never reaches a comparison.
  if (!std::isfinite(value))
    throw EDatabaseError("Pole "_a + field.DisplayName() + " nie przyjmuje wartości "_a +
                         FloatToStr(value) + ".");
}

AnsiString LocaleText(const TDecimal& value) {
  // Uses the locale's decimal separator, for user-facing text and error messages.
  return value.Text(FormatSettings().DecimalSeparator);
}

} // namespace

// ---- TStringField ----

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
}

const TClassInfo& TStringField::StaticClassInfo() {
  using F = TStringField;
  static const TClassInfo info(
      "TStringField", &TField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>("EditMask", &F::EditMask, &F::SetEditMask),
          Property<F>("FixedChar", &F::FixedChar, &F::SetFixedChar, {.Default = false}),
          Property<F>("Size", &F::Size, &F::SetSize,
                      {.StoredIf =
                           [](const TObject& object) {
                             const auto& field = static_cast<const F&>(object);
                             // Size is streamed only when it differs from DefaultSize.
                             return field.Size() != field.DefaultSize();
                           }}),
          Property<F>("Transliterate", &F::Transliterate, &F::SetTransliterate, {.Default = true}),
      });
  return info;
}

void TStringField::SetFixedChar(bool fixed) {
  // Switching off turns ftFixedChar back into ftString and leaves any other type, such as ftGuid
  // or ftWideString, as it is.
  if (fixed)
    SetFieldDataType(ftFixedChar);
  else if (DataType() == ftFixedChar)
    SetFieldDataType(ftString);
}

Variant TStringField::ValueFromData(const TFieldData& data) const {
  return AnsiString(data.Text);
}

AnsiString TStringField::GetAsString() const {
  return StoredText(*this);
}

void TStringField::SetAsStringValue(const AnsiString& value) {
  // Empty text stores null rather than an empty string. Whitespace is kept, unlike in fields that
  // use IsBlank.
  if (value.empty())
    return Clear();
  const auto size = static_cast<std::size_t>(std::max(Size(), 0));
  // Longer text is cut to Size characters: with Size 5, "abcdefgh" stores "abcde". A Size of 0 or
  // less means no limit.
  SetTextData(size > 0 && value.size() > size ? std::string_view(value).substr(0, size)
                                              : std::string_view(value));
}

std::int32_t TStringField::GetAsInteger() const {
  // The numeric getters parse the stored text, so non-numeric content raises the converter's
  // error.
  return StrToInt(GetAsString());
}

std::int64_t TStringField::GetAsLargeInt() const {
  return StrToInt64(GetAsString());
}

void TStringField::SetAsLargeIntValue(std::int64_t value) {
  // Non-text setters write their value as text in the RTL's default form, which the matching
  // getter parses back.
  SetAsString(IntToStr(value));
}

double TStringField::GetAsFloat() const {
  return static_cast<double>(StrToFloat(GetAsString()));
}

void TStringField::SetAsFloatValue(double value) {
  SetAsString(FloatToStr(value));
}

::Currency TStringField::GetAsCurrency() const {
  // Parses with the locale separator, matching what SetAsCurrencyValue writes.
  return ::Currency::FromText(GetAsString(), FormatSettings().DecimalSeparator);
}

void TStringField::SetAsCurrencyValue(::Currency value) {
  SetAsString(LocaleText(TDecimal::FromCurrency(value)));
}

TDateTime TStringField::GetAsDateTime() const {
  return StrToDateTime(GetAsString());
}

void TStringField::SetAsDateTimeValue(TDateTime value) {
  SetAsString(DateTimeToStr(value));
}

bool TStringField::GetAsBoolean() const {
  const AnsiString text = GetAsString();
  // Parses twice with opposite defaults. A recognised word gives the same answer both times, while
  // unrecognised text gives false and then true, which raises.
  const bool value = StrToBoolDef(text, false);
  if (value != StrToBoolDef(text, true))
    throw EConvertError(Quoted(text) + " nie jest wartością logiczną."_a);
  return value;
}

void TStringField::SetAsBooleanValue(bool value) {
  // BoolToStr with true writes the word form, which GetAsBoolean reads back.
  SetAsString(BoolToStr(value, true));
}

void TStringField::SetAsVariantValue(const Variant& value) {
  // Every variant, whatever its kind, is stored through its string form.
  SetAsString(value.AsString());
}

// ---- TGuidField ----

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
}

const TClassInfo& TGuidField::StaticClassInfo() {
  static const TClassInfo info("TGuidField", &TStringField::StaticClassInfo(),
                               &ComponentFactory<TGuidField>);
  return info;
}

void TGuidField::SetAsStringValue(const AnsiString& value) {
  if (IsBlank(value))
    return Clear();
  // Round-trips through StringToGUID, so any accepted spelling is stored in GUIDToString's form.
  // Malformed text raises before anything is stored.
  TStringField::SetAsStringValue(GUIDToString(StringToGUID(value)));
}

// ---- TNumericField ----

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
  // Numbers default to right alignment.
  SetAlignment(taRightJustify);
}

const TClassInfo& TNumericField::StaticClassInfo() {
  using F = TNumericField;
  static const TClassInfo info(
      "TNumericField", &TField::StaticClassInfo(), nullptr,
      {
          Property<F>("DisplayFormat", &F::DisplayFormat, &F::SetDisplayFormat),
          Property<F>("EditFormat", &F::EditFormat, &F::SetEditFormat),
      });
  return info;
}

void TNumericField::SetDisplayFormat(std::string_view pattern) {
  // Format setters notify only on a real change. They pass false because a pattern does not move
  // columns.
  if (pattern == displayFormat_)
    return;
  displayFormat_ = AnsiString(pattern);
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(std::string_view pattern) {
  if (pattern == editFormat_)
    return;
  editFormat_ = AnsiString(pattern);
  PropertyChanged(false);
}

void TNumericField::SetCurrency(bool currency) {
  if (currency == currency_)
    return;
  currency_ = currency;
  PropertyChanged(false);
}

void TNumericField::GetText(AnsiString& text, bool displayText) const {
  text.clear();
  if (IsNull())
    return;
  // Display text always uses DisplayFormat. Edit text uses EditFormat when set and falls back to
  // DisplayFormat otherwise.
  const AnsiString& pattern = displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
  // With no pattern, PlainText decides. Otherwise TextNumber is formatted, so decimal subclasses
  // are formatted from their exact value.
  text = pattern.empty() ? PlainText(displayText) : FormatFloat(pattern, TextNumber());
}

AnsiString TNumericField::PlainText(bool displayText) const {
  // A currency field's display text has two decimals and grouping; 1234.5 shows as 1,234.50 with
  // comma grouping and a point decimal. Edit text is the plain AsString.
  return displayText && currency_ ? FormatFloat("#,##0.00", TextNumber()) : AsString();
}

void TNumericField::SetTextValue(const AnsiString& text) {
  AnsiString typed = text;
  // Thousand separators the user typed are removed before parsing; with a comma separator, "1,234"
  // stores 1234.
  std::erase(typed, FormatSettings().ThousandSeparator);
  SetAsString(typed);
}

std::int32_t TNumericField::GetAsInteger() const {
  // Reads go through the 64-bit value, and Narrow raises when it exceeds the int32 range.
  return Narrow(GetAsLargeInt());
}

void TNumericField::SetAsVariantValue(const Variant& value) {
  // Dispatches on the variant's kind to keep exactness. Strings are parsed, ordinals stay
  // integers, Currency keeps its fixed point, and anything else goes through double.
  if (value.IsString())
    SetAsString(value.AsString());
  else if (value.IsOrdinal())
    SetAsLargeInt(value.AsInt64());
  else if (value.VarType() == TVarType::Currency)
    SetAsCurrency(value.AsCurrency());
  else
    SetAsFloat(value.AsDouble());
}

void TNumericField::RangeError(const AnsiString& value, const AnsiString& low,
                               const AnsiString& high) const {
  // Always throws EDatabaseError; the caller passes the value and bounds already formatted as
  // text.
  throw EDatabaseError("Wartość "_a + value + " jest poza zakresem pola "_a + DisplayName() + " (" +
                       low + " .. " + high + ").");
}

// ---- integers ----

TIntegralField::TIntegralField(TComponent* owner) : TNumericField(owner) {
  // Only signs and digits can be typed.
  SetValidChars(TCharSet{'+', '-'} + TCharSet::Range('0', '9'));
}

const TClassInfo& TIntegralField::StaticClassInfo() {
  using F = TIntegralField;
  static const TClassInfo info(
      "TIntegralField", &TNumericField::StaticClassInfo(), nullptr,
      {
          Property<F>("MaxValue", &F::MaxValue, &F::SetMaxValue, {.Default = 0}),
          Property<F>("MinValue", &F::MinValue, &F::SetMinValue, {.Default = 0}),
      });
  return info;
}

void TIntegralField::Range(std::int64_t& low, std::int64_t& high) const {
  // Starts from the limits of the storage type and then narrows them by MinValue and MaxValue.
  switch (DataType()) {
  case ftSmallint:
    low = std::numeric_limits<std::int16_t>::min();
    high = std::numeric_limits<std::int16_t>::max();
    break;
  case ftWord:
    low = 0;
    high = std::numeric_limits<std::uint16_t>::max();
    break;
  case ftLargeint:
    low = std::numeric_limits<std::int64_t>::min();
    high = std::numeric_limits<std::int64_t>::max();
    break;
  // Any other type, including ftInteger and ftAutoInc, gets the 32-bit range.
  default:
    low = std::numeric_limits<std::int32_t>::min();
    high = std::numeric_limits<std::int32_t>::max();
  }
  // Both bounds at zero mean no user limit. Setting only MaxValue 100 on ftSmallint gives 0..100,
  // because MinValue 0 also raises the low bound. MaxValue 100000 with MinValue 0 stays 0..32767.
  if (minValue_ != 0 || maxValue_ != 0) {
    low = std::max(low, minValue_);
    high = std::min(high, maxValue_);
  }
}

int TIntegralField::DefaultDisplayWidth() const {
  std::int64_t low, high;
  Range(low, high);
  // The width is the length of the longer bound's text: ftSmallint's "-32768" gives 6, ftInteger's
  // "-2147483648" gives 11.
  return static_cast<int>(std::max(IntToStr(low).size(), IntToStr(high).size()));
}

Variant TIntegralField::ValueFromData(const TFieldData& data) const {
  // Only ftLargeint keeps 64 bits in the Variant; other types are cut to int32.
  if (DataType() == ftLargeint)
    return data.Int;
  return static_cast<std::int32_t>(data.Int);
}

AnsiString TIntegralField::GetAsString() const {
  return IntToStr(GetAsLargeInt());
}

void TIntegralField::SetAsStringValue(const AnsiString& value) {
  if (IsBlank(value))
    return Clear();
  // StrToInt64 raises on non-integer text. The range check then follows in SetAsLargeIntValue.
  SetAsLargeInt(StrToInt64(value));
}

std::int64_t TIntegralField::GetAsLargeInt() const {
  TFieldData data;
  GetData(data);
  return data.Int;
}

void TIntegralField::SetAsLargeIntValue(std::int64_t value) {
  std::int64_t low, high;
  // Every integer setter ends here, so range checking and storage happen in one place.
  Range(low, high);
  if (value < low || value > high)
    RangeError(IntToStr(value), IntToStr(low), IntToStr(high));
  SetIntData(value);
}

double TIntegralField::GetAsFloat() const {
  return static_cast<double>(GetAsLargeInt());
}

void TIntegralField::SetAsFloatValue(double value) {
  // Float input is rounded to an integer before the range check.
  SetAsLargeInt(Round(value));
}

::Currency TIntegralField::GetAsCurrency() const {
  return ::Currency::FromExtended(static_cast<Extended>(GetAsLargeInt()));
}

void TIntegralField::SetAsCurrencyValue(::Currency value) {
  SetAsLargeInt(Round(value.ToExtended()));
}

TIntegerField::TIntegerField(TComponent* owner) : TIntegralField(owner) {
  SetDataType(ftInteger);
}

const TClassInfo& TIntegerField::StaticClassInfo() {
  static const TClassInfo info("TIntegerField", &TIntegralField::StaticClassInfo(),
                               &ComponentFactory<TIntegerField>);
  return info;
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  // Differs from TIntegerField only in DataType, which is what Range keys on.
  SetDataType(ftSmallint);
}

const TClassInfo& TSmallintField::StaticClassInfo() {
  static const TClassInfo info("TSmallintField", &TIntegerField::StaticClassInfo(),
                               &ComponentFactory<TSmallintField>);
  return info;
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  // ftWord narrows Range to 0..65535.
  SetDataType(ftWord);
}

const TClassInfo& TWordField::StaticClassInfo() {
  static const TClassInfo info("TWordField", &TIntegerField::StaticClassInfo(),
                               &ComponentFactory<TWordField>);
  return info;
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
  // An autoincrement field keeps the 32-bit range of the default case.
  SetDataType(ftAutoInc);
}

const TClassInfo& TAutoIncField::StaticClassInfo() {
  static const TClassInfo info("TAutoIncField", &TIntegerField::StaticClassInfo(),
                               &ComponentFactory<TAutoIncField>);
  return info;
}

TLargeintField::TLargeintField(TComponent* owner) : TIntegralField(owner) {
  SetDataType(ftLargeint);
}

const TClassInfo& TLargeintField::StaticClassInfo() {
  static const TClassInfo info("TLargeintField", &TIntegralField::StaticClassInfo(),
                               &ComponentFactory<TLargeintField>);
  return info;
}

// ---- floats ----

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftFloat);
  // Accepts exponent letters and the decimal separator as the locale gives it when the field is
  // constructed.
  SetValidChars(TCharSet{'+', '-', 'E', 'e', FormatSettings().DecimalSeparator} +
                TCharSet::Range('0', '9'));
}

const TClassInfo& TFloatField::StaticClassInfo() {
  using F = TFloatField;
  // Builds a StoredIf predicate that streams a bound only when it is nonzero.
  const auto nonZero = [](double (F::*get)() const) {
    return [get](const TObject& object) {
      return (static_cast<const F&>(object).*get)() != 0;
    };
  };
  static const TClassInfo info(
      "TFloatField", &TNumericField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>("Currency", &F::Currency, &F::SetCurrency,
                      {.StoredIf =
                           [](const TObject& object) {
                             const bool byClass = dynamic_cast<const TCurrencyField*>(&object);
                             // Streamed only when Currency differs from the class's own starting
                             // value: true for TCurrencyField, false for other float fields.
                             return static_cast<const F&>(object).Currency() != byClass;
                           }}),
          Property<F>("MaxValue", &F::MaxValue, &F::SetMaxValue,
                      {.StoredIf = nonZero(&F::MaxValue)}),
          Property<F>("MinValue", &F::MinValue, &F::SetMinValue,
                      {.StoredIf = nonZero(&F::MinValue)}),
          Property<F>("Precision", &F::Precision, &F::SetPrecision, {.Default = 15}),
      });
  return info;
}

void TFloatField::SetPrecision(int precision) {
  // Clamped before comparing, so 0 becomes 1 and 20 becomes 15. The notify runs only on a change.
  precision = std::clamp(precision, 1, 15);
  if (precision == precision_)
    return;
  precision_ = precision;
  PropertyChanged(false);
}

double TFloatField::FloatOf(const TFieldData& data) const {
  // A float field typed ftBCD reads the int slot as a raw Currency, and any other type reads the
  // float slot; raw 12345 reads as 1.2345.
  return DataType() == ftBCD ? ::Currency::FromRaw(data.Int).ToDouble() : data.Float;
}

Variant TFloatField::ValueFromData(const TFieldData& data) const {
  return FloatOf(data);
}

AnsiString TFloatField::PlainText(bool displayText) const {
  // Without Currency, display text is in general format with Precision significant digits.
  // Currency display and edit text go to the base.
  if (displayText && !Currency())
    return FloatToStrGeneral(GetAsFloat(), precision_, FormatSettings().DecimalSeparator);
  return TNumericField::PlainText(displayText);
}

AnsiString TFloatField::GetAsString() const {
  return FloatToStr(GetAsFloat());
}

void TFloatField::SetAsStringValue(const AnsiString& value) {
  if (IsBlank(value))
    return Clear();
  // Blank text clears the field; anything else must parse as a float or StrToFloat raises.
  SetAsFloat(static_cast<double>(StrToFloat(value)));
}

std::int64_t TFloatField::GetAsLargeInt() const {
  // Rounds the stored double with the same Round that integer fields use when writing.
  return Round(GetAsFloat());
}

void TFloatField::SetAsLargeIntValue(std::int64_t value) {
  SetAsFloat(static_cast<double>(value));
}

double TFloatField::GetAsFloat() const {
  TFieldData data;
  GetData(data);
  return FloatOf(data);
}

void TFloatField::SetAsFloatValue(double value) {
  CheckFinite(*this, value);
  // The bounds are checked only when one of them is nonzero, and they are not intersected with
  // anything. MaxValue 10 alone keeps MinValue 0, so -1 is rejected.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
    RangeError(FloatToStr(value), FloatToStr(minValue_), FloatToStr(maxValue_));
  // ftBCD storage keeps the value times 10000 as an integer, so 1.23456 stores 12346.
  if (DataType() == ftBCD)
    SetIntData(::Currency::FromExtended(value).Raw);
  else
    SetFloatData(value);
}

::Currency TFloatField::GetAsCurrency() const {
  return ::Currency::FromExtended(GetAsFloat());
}

void TFloatField::SetAsCurrencyValue(::Currency value) {
  // Goes through double, so the same finiteness and range checks apply as for SetAsFloat.
  SetAsFloat(value.ToDouble());
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  // Currency changes only the display style. Storage stays a double because ftCurrency uses the
  // Float slot.
  SetCurrency(true);
}

const TClassInfo& TCurrencyField::StaticClassInfo() {
  static const TClassInfo info("TCurrencyField", &TFloatField::StaticClassInfo(),
                               &ComponentFactory<TCurrencyField>);
  return info;
}

// ---- exact decimals ----

TDecimalField::TDecimalField(TComponent* owner) : TNumericField(owner) {
  // Unlike float fields, exponent letters are not accepted.
  SetValidChars(TCharSet{'+', '-', FormatSettings().DecimalSeparator} + TCharSet::Range('0', '9'));
}

const TClassInfo& TDecimalField::StaticClassInfo() {
  using F = TDecimalField;
  const auto nonZero = [](::Currency (F::*get)() const) {
    return [get](const TObject& object) {
      // Streams a bound only when its raw Currency is nonzero.
      return (static_cast<const F&>(object).*get)().Raw != 0;
    };
  };
  static const TClassInfo info(
      "TDecimalField", &TNumericField::StaticClassInfo(), nullptr,
      {
          Property<F>("Currency", &F::Currency, &F::SetCurrency, {.Default = false}),
          Property<F>("MaxValue", &F::MaxValue, &F::SetMaxValue,
                      {.StoredIf = nonZero(&F::MaxValue)}),
          Property<F>("MinValue", &F::MinValue, &F::SetMinValue,
                      {.StoredIf = nonZero(&F::MinValue)}),
          Property<F>("Precision", &F::Precision, &F::SetPrecision,
                      {.StoredIf =
                           [](const TObject& object) {
                             const auto& field = static_cast<const F&>(object);
                             // Precision and Size are streamed only when they differ from the
                             // class defaults.
                             return field.Precision() != field.DefaultPrecision();
                           }}),
          Property<F>("Size", &F::Size, &F::SetSize,
                      {.StoredIf =
                           [](const TObject& object) {
                             const auto& field = static_cast<const F&>(object);
                             return field.Size() != field.DefaultSize();
                           }}),
      });
  return info;
}

AnsiString TDecimalField::Current() const {
  TFieldData data;
  GetData(data);
  // The stored value as point-separated decimal text, in whatever form the subclass's DecimalOf
  // reads.
  return DecimalOf(data);
}

void TDecimalField::Store(std::string_view text, char separator) {
  const int scale = Size();
  // Rounds to Size decimal places, half away from zero. With Precision 5 and Size 2, "123.456"
  // becomes 123.46 and passes, while "1234.5" has 4 integer digits, more than 3, and raises.
  const TDecimal value =
      TDecimal::Parse(text, separator).Rounded(scale, TDecimalRounding::HalfAwayFromZero);
  const int precision = Precision();
  // Precision 0 means no digit limit. The digit check runs after rounding, so 999.995 at scale 2
  // becomes 1000.00 and needs 4 integer digits.
  if (precision > 0 && value.IntegerDigits() > precision - scale)
    throw EDatabaseError("Wartość "_a + LocaleText(value) + " ma za dużo cyfr dla pola "_a +
                         DisplayName() + " (" + IntToStr(precision) + ", " + IntToStr(scale) +
                         ").");
  // Bounds apply only when either is nonzero, and they are compared as Extended values.
  if (minValue_.Raw != 0 || maxValue_.Raw != 0) {
    const Extended number = value.ToExtended();
    if (number < minValue_.ToExtended() || number > maxValue_.ToExtended())
      RangeError(LocaleText(value), LocaleText(TDecimal::FromCurrency(minValue_)),
                 LocaleText(TDecimal::FromCurrency(maxValue_)));
  }
  StoreDecimal(value.Text('.', false));
}

Variant TDecimalField::ValueFromData(const TFieldData& data) const {
  const TDecimal value = TDecimal::Parse(DecimalOf(data), '.');
  ::Currency money;
  // Scales of up to 4 places that fit Currency come back exactly as Currency. Wider scales or
  // amounts too large for Currency fall back to double: Size 2 with 12.34 gives Currency, Size 6
  // gives double.
  if (Size() <= 4 && value.TryToCurrency(money))
    return money;
  return static_cast<double>(value.ToExtended());
}

Extended TDecimalField::TextNumber() const {
  // The number that FormatFloat patterns and GetAsFloat use.
  return TDecimal::Parse(Current(), '.').ToExtended();
}

AnsiString TDecimalField::GetAsString() const {
  // Shown with the locale separator, while storage always uses a point.
  return LocaleText(TDecimal::Parse(Current(), '.'));
}

void TDecimalField::SetAsStringValue(const AnsiString& value) {
  if (IsBlank(value))
    return Clear();
  // Typed text is parsed with the locale separator and then goes through the same rounding and
  // checks as every other setter.
  Store(value, FormatSettings().DecimalSeparator);
}

std::int64_t TDecimalField::GetAsLargeInt() const {
  // Rounded half to even: 2.5 gives 2 and 3.5 gives 4.
  return TDecimal::Parse(Current(), '.').ToInt64(TDecimalRounding::HalfEven);
}

void TDecimalField::SetAsLargeIntValue(std::int64_t value) {
  // Integers are passed as point text, so the locale's separator never matters.
  Store(IntToStr(value), '.');
}

double TDecimalField::GetAsFloat() const {
  return static_cast<double>(TextNumber());
}

void TDecimalField::SetAsFloatValue(double value) {
  CheckFinite(*this, value);
  // 15 digits give back the decimal that was typed, not the binary neighbour's tail.
  Store(FloatToStrGeneral(value, 15, '.'), '.');
}

::Currency TDecimalField::GetAsCurrency() const {
  return TDecimal::Parse(Current(), '.').ToCurrency();
}

void TDecimalField::SetAsCurrencyValue(::Currency value) {
  // Currency goes in as exact decimal text, with no pass through double.
  Store(TDecimal::FromCurrency(value).Text('.'), '.');
}

TBCDField::TBCDField(TComponent* owner) : TDecimalField(owner) {
  // Stores its values in the int slot as raw Currency.
  SetDataType(ftBCD);
}

const TClassInfo& TBCDField::StaticClassInfo() {
  static const TClassInfo info("TBCDField", &TDecimalField::StaticClassInfo(),
                               &ComponentFactory<TBCDField>);
  return info;
}

namespace {

// A BCD column keeps the amount's Currency integer.
AnsiString BcdText(const TFieldData& data) {
  // The raw integer is the amount times 10000, so raw 15000 stands for 1.5.
  return TDecimal::FromCurrency(::Currency::FromRaw(data.Int)).Text('.', false);
}

std::int64_t BcdValue(const AnsiString& pointText, const TField& field) {
  ::Currency value;
  // An amount outside Currency's range raises EDatabaseError, even if Precision would allow it.
  if (!TDecimal::Parse(pointText, '.').TryToCurrency(value))
    throw EDatabaseError("Wartość "_a + pointText + " jest poza zakresem kwot pola "_a +
                         field.DisplayName() + ".");
  return value.Raw;
}

} // namespace

AnsiString TBCDField::DecimalOf(const TFieldData& data) const {
  // BCD fields always use the raw Currency in the int slot.
  return BcdText(data);
}

void TBCDField::StoreDecimal(const AnsiString& pointText) {
  // By this point Store has already rounded the value to Size places and checked it.
  SetIntData(BcdValue(pointText, *this));
}

TFMTBCDField::TFMTBCDField(TComponent* owner) : TDecimalField(owner) {
  // ftFMTBcd is Text storage, so by default the point text itself is kept.
  SetDataType(ftFMTBcd);
}

const TClassInfo& TFMTBCDField::StaticClassInfo() {
  static const TClassInfo info("TFMTBCDField", &TDecimalField::StaticClassInfo(),
                               &ComponentFactory<TFMTBCDField>);
  return info;
}

// Given a BCD column (SetFieldDataType(ftBCD)), the field keeps that column's form.
AnsiString TFMTBCDField::DecimalOf(const TFieldData& data) const {
  // Int storage arises only when the type has been changed to ftBCD or another int-stored type.
  if (StorageOf(DataType()) == TStorage::Int)
    return BcdText(data);
  return AnsiString(data.Text);
}

void TFMTBCDField::StoreDecimal(const AnsiString& pointText) {
  // Writes to the same slot that DecimalOf reads, chosen by the current type.
  if (StorageOf(DataType()) == TStorage::Int)
    SetIntData(BcdValue(pointText, *this));
  else
    SetTextData(pointText);
}

// ---- TBooleanField ----

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
}

const TClassInfo& TBooleanField::StaticClassInfo() {
  using F = TBooleanField;
  static const TClassInfo info(
      "TBooleanField", &TField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>("DisplayValues", &F::DisplayValues, &F::SetDisplayValues,
                      {.StoredIf =
                           [](const TObject& object) {
                             // Streamed only when the words differ from the default "True;False".
                             return static_cast<const F&>(object).DisplayValues() != "True;False";
                           }}),
      });
  return info;
}

void TBooleanField::SetDisplayValues(std::string_view values) {
  if (values == displayValues_)
    return;
  // Text before the first ';' is the true word and the rest is the false word. "Yes;No" gives Yes
  // and No, "Yes" gives Yes and empty, and "A;B;C" gives A and "B;C".
  const std::size_t split = values.find(';');
  trueText_ = AnsiString(values.substr(0, split));
  falseText_ =
      split == std::string_view::npos ? AnsiString() : AnsiString(values.substr(split + 1));
  displayValues_ = AnsiString(values);
  // Passes true because DefaultDisplayWidth depends on the words.
  PropertyChanged(true);
}

int TBooleanField::DefaultDisplayWidth() const {
  // The width is the length of the longer word; "Yes;No" gives 3.
  return static_cast<int>(std::max(trueText_.size(), falseText_.size()));
}

Variant TBooleanField::ValueFromData(const TFieldData& data) const {
  // Any nonzero stored integer reads as true.
  return data.Int != 0;
}

AnsiString TBooleanField::GetAsString() const {
  return GetAsBoolean() ? trueText_ : falseText_;
}

void TBooleanField::SetAsStringValue(const AnsiString& value) {
  // Blank input clears the field before matching, so an empty false word can never be matched by
  // empty text.
  if (IsBlank(value))
    return Clear();
  // Words are matched ignoring case, and text that is neither word raises EConvertError.
  if (SameText(value, trueText_))
    SetAsBoolean(true);
  else if (SameText(value, falseText_))
    SetAsBoolean(false);
  else
    throw EConvertError(Quoted(value) + " nie jest wartością pola "_a + DisplayName() + " (" +
                        trueText_ + " lub " + falseText_ + ").");
}

bool TBooleanField::GetAsBoolean() const {
  TFieldData data;
  GetData(data);
  return data.Int != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  // Stored as 1 or 0 in the int slot.
  SetIntData(value ? 1 : 0);
}

void TBooleanField::SetAsVariantValue(const Variant& value) {
  // Strings go through the display words, so "True" is accepted only when it is one of them.
  if (value.IsString())
    SetAsString(value.AsString());
  else
    SetAsBoolean(value.AsBoolean());
}

// ---- dates and times ----

TTemporalField::TTemporalField(TComponent* owner) : TField(owner) {}

const TClassInfo& TTemporalField::StaticClassInfo() {
  using F = TTemporalField;
  static const TClassInfo info(
      "TTemporalField", &TField::StaticClassInfo(), nullptr,
      {
          Property<F>("DisplayFormat", &F::DisplayFormat, &F::SetDisplayFormat),
          Property<F>("EditMask", &F::EditMask, &F::SetEditMask),
      });
  return info;
}

void TTemporalField::SetDisplayFormat(std::string_view pattern) {
  if (pattern == displayFormat_)
    return;
  displayFormat_ = AnsiString(pattern);
  PropertyChanged(false);
}

Variant TTemporalField::ValueFromData(const TFieldData& data) const {
  // Conversion from storage is the data set's DataConvert, so an unattached field raises.
  return Variant::FromDate(DataSetOf(*this).DataConvert(*this, data));
}

AnsiString TTemporalField::PlainText(TDateTime value) const {
  // Picks the RTL text form by type: date only, time only, or date and time for ftDateTime,
  // ftTimeStamp and any other type.
  switch (DataType()) {
  case ftDate:
    return DateToStr(value);
  case ftTime:
    return TimeToStr(value);
  default:
    return DateTimeToStr(value);
  }
}

int TTemporalField::DefaultDisplayWidth() const {
  // Measures a sample with two-digit day, month, hour, minute and second, so the width fits the
  // longest common text in the current locale.
  return static_cast<int>(PlainText(EncodeDateTime(2000, 12, 31, 23, 59, 59, 0)).size());
}

void TTemporalField::GetText(AnsiString& text, bool displayText) const {
  text.clear();
  if (IsNull())
    return;
  // Edit text, and display text with an empty DisplayFormat, both use the plain form for the type.
  text = displayText && !displayFormat_.empty() ? FormatDateTime(displayFormat_, GetAsDateTime())
                                                : GetAsString();
}

AnsiString TTemporalField::GetAsString() const {
  return PlainText(GetAsDateTime());
}

void TTemporalField::SetAsStringValue(const AnsiString& value) {
  if (IsBlank(value))
    return Clear();
  // Parses full date-time text whatever the field's type.
  SetAsDateTime(StrToDateTime(value));
}

TDateTime TTemporalField::GetAsDateTime() const {
  TFieldData data;
  GetData(data);
  return DataSetOf(*this).DataConvert(*this, data);
}

void TTemporalField::SetAsDateTimeValue(TDateTime value) {
  // The data set turns the date-time into the column's native value before SetData stores it.
  const TFieldValue native = DataSetOf(*this).DataConvert(*this, value);
  SetData(&native);
}

void TTemporalField::SetAsVariantValue(const Variant& value) {
  // Strings are parsed as date-time text, and any other variant is converted with AsDateTime.
  if (value.IsString())
    SetAsString(value.AsString());
  else
    SetAsDateTime(value.AsDateTime());
}

TDateTimeField::TDateTimeField(TComponent* owner) : TTemporalField(owner) {
  SetDataType(ftDateTime);
}

const TClassInfo& TDateTimeField::StaticClassInfo() {
  static const TClassInfo info("TDateTimeField", &TTemporalField::StaticClassInfo(),
                               &ComponentFactory<TDateTimeField>);
  return info;
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
  // Differs from TDateTimeField only in DataType, which PlainText and StorageOf key on.
  SetDataType(ftDate);
}

const TClassInfo& TDateField::StaticClassInfo() {
  static const TClassInfo info("TDateField", &TDateTimeField::StaticClassInfo(),
                               &ComponentFactory<TDateField>);
  return info;
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
  // ftTime is stored in the int slot and shows time-only text.
  SetDataType(ftTime);
}

const TClassInfo& TTimeField::StaticClassInfo() {
  static const TClassInfo info("TTimeField", &TDateTimeField::StaticClassInfo(),
                               &ComponentFactory<TTimeField>);
  return info;
}

TSQLTimeStampField::TSQLTimeStampField(TComponent* owner) : TTemporalField(owner) {
  // A timestamp shares the date-time path and takes PlainText's default case.
  SetDataType(ftTimeStamp);
}

const TClassInfo& TSQLTimeStampField::StaticClassInfo() {
  static const TClassInfo info("TSQLTimeStampField", &TTemporalField::StaticClassInfo(),
                               &ComponentFactory<TSQLTimeStampField>);
  return info;
}

// ---- blobs ----

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
  SetDataType(ftBlob);
}

const TClassInfo& TBlobField::StaticClassInfo() {
  static const TClassInfo info("TBlobField", &TField::StaticClassInfo(),
                               &ComponentFactory<TBlobField>);
  return info;
}

int TBlobField::BlobSize() const {
  TFieldData data;
  // Byte count of the stored text; 0 for null.
  return GetData(data) ? static_cast<int>(data.Text.size()) : 0;
}

Variant TBlobField::ValueFromData(const TFieldData& data) const {
  return AnsiString(data.Text);
}

void TBlobField::GetText(AnsiString& text, bool displayText) const {
  // Display text shows "(BLOB)" for any non-null value. Null display text and all edit text come
  // from AsString.
  text = displayText && !IsNull() ? AnsiString("(BLOB)") : AsString();
}

AnsiString TBlobField::GetAsString() const {
  return StoredText(*this);
}

void TBlobField::SetAsStringValue(const AnsiString& value) {
  // Only empty text clears; whitespace is stored as content.
  if (value.empty())
    return Clear();
  SetTextData(value);
}

void TBlobField::SetAsVariantValue(const Variant& value) {
  SetAsString(value.AsString());
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
  SetDataType(ftMemo);
}

const TClassInfo& TMemoField::StaticClassInfo() {
  static const TClassInfo info("TMemoField", &TBlobField::StaticClassInfo(),
                               &ComponentFactory<TMemoField>);
  return info;
}

void TMemoField::GetText(AnsiString& text, bool displayText) const {
  // Skips TBlobField's placeholder, so both display and edit text show the memo's content.
  TField::GetText(text, displayText);
}

// ---- TAggregateField ----

TAggregateField::TAggregateField(TComponent* owner) : TField(owner) {
  // The aggregate kind is what makes SetDataSet place the field among the data set's aggregate
  // fields.
  SetFieldKind(fkAggregate);
}

const TClassInfo& TAggregateField::StaticClassInfo() {
  using F = TAggregateField;
  static const TClassInfo info(
      "TAggregateField", &TField::StaticClassInfo(), &ComponentFactory<F>,
      {
          Property<F>("Active", &F::Active, &F::SetActive, {.Default = false}),
          Property<F>("DisplayFormat", &F::DisplayFormat, &F::SetDisplayFormat),
          Property<F>("Expression", &F::Expression, &F::SetExpression),
      });
  return info;
}

void TAggregateField::SetExpression(std::string_view expression) {
  if (expression == expression_)
    return;
  expression_ = AnsiString(expression);
  // Refreshes the data set's aggregates if it is open, then notifies.
  Recompute();
  PropertyChanged(false);
}

void TAggregateField::SetActive(bool active) {
  if (active == active_)
    return;
  active_ = active;
  Recompute();
  PropertyChanged(false);
}

void TAggregateField::Recompute() {
  // Does nothing while the field is detached or its data set is closed.
  if (DataSet() && DataSet()->Active())
    DataSet()->RefreshAggregates();
}

Variant TAggregateField::GetAsVariant() const {
  // Inactive or detached aggregates read as Null. The value comes from the data set, not from a
  // record.
  return DataSet() && active_ ? DataSet()->AggregateValue(*this) : Variant::Null();
}

void TAggregateField::GetText(AnsiString& text, bool displayText) const {
  const Variant value = GetAsVariant();
  // DisplayFormat applies only to display text of non-string values; all other cases use VarToStr.
  if (value.IsNull())
    text.clear();
  else if (displayText && !displayFormat_.empty() && !value.IsString())
    text = FormatFloat(displayFormat_, value.AsExtended());
  else
    text = VarToStr(value);
}

void TAggregateField::SetDisplayFormat(std::string_view pattern) {
  if (pattern == displayFormat_)
    return;
  displayFormat_ = AnsiString(pattern);
  PropertyChanged(false);
}

// ---- per type ----

TStorage StorageOf(TFieldType type) {
  // Chooses the TFieldData slot for a type. ftDate and ftTime use Int while ftDateTime and
  // ftTimeStamp use Float; ftBCD uses Int and ftFMTBcd uses Text. Types with no scalar storage
  // give None.
  switch (type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
  case ftBoolean:
  case ftBCD:
  case ftDate:
  case ftTime:
    return TStorage::Int;
  case ftFloat:
  case ftCurrency:
  case ftDateTime:
  case ftTimeStamp:
    return TStorage::Float;
  case ftString:
  case ftFixedChar:
  case ftWideString:
  case ftGuid:
  case ftFMTBcd:
  case ftBytes:
  case ftVarBytes:
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
  case ftOraClob:
    return TStorage::Text;
  case ftUnknown:
  case ftCursor:
  case ftADT:
  case ftArray:
  case ftReference:
  case ftDataSet:
  case ftVariant:
  case ftInterface:
  case ftIDispatch:
    break;
  }
  return TStorage::None;
}

const TClassInfo* DefaultFieldClass(TFieldType type) {
  // ftWideString shares TStringField. ftFmtMemo and ftOraClob map to memos and the other binary
  // types to TBlobField. Types without a field class here give null.
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftWideString:
    return &TStringField::StaticClassInfo();
  case ftGuid:
    return &TGuidField::StaticClassInfo();
  case ftSmallint:
    return &TSmallintField::StaticClassInfo();
  case ftInteger:
    return &TIntegerField::StaticClassInfo();
  case ftWord:
    return &TWordField::StaticClassInfo();
  case ftAutoInc:
    return &TAutoIncField::StaticClassInfo();
  case ftLargeint:
    return &TLargeintField::StaticClassInfo();
  case ftBoolean:
    return &TBooleanField::StaticClassInfo();
  case ftFloat:
    return &TFloatField::StaticClassInfo();
  case ftCurrency:
    return &TCurrencyField::StaticClassInfo();
  case ftBCD:
    return &TBCDField::StaticClassInfo();
  case ftFMTBcd:
    return &TFMTBCDField::StaticClassInfo();
  case ftDate:
    return &TDateField::StaticClassInfo();
  case ftTime:
    return &TTimeField::StaticClassInfo();
  case ftDateTime:
    return &TDateTimeField::StaticClassInfo();
  case ftTimeStamp:
    return &TSQLTimeStampField::StaticClassInfo();
  case ftMemo:
  case ftFmtMemo:
  case ftOraClob:
    return &TMemoField::StaticClassInfo();
  case ftBytes:
  case ftVarBytes:
  case ftBlob:
  case ftGraphic:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
    return &TBlobField::StaticClassInfo();
  case ftUnknown:
  case ftCursor:
  case ftADT:
  case ftArray:
  case ftReference:
  case ftDataSet:
  case ftVariant:
  case ftInterface:
  case ftIDispatch:
    break;
  }
  return nullptr;
}

const std::vector<const TClassInfo*>& FieldClasses() {
  // Built once. It holds each class DefaultFieldClass can return plus TAggregateField, which has
  // no type of its own here.
  static const std::vector<const TClassInfo*> classes{
      &TStringField::StaticClassInfo(),    &TGuidField::StaticClassInfo(),
      &TIntegerField::StaticClassInfo(),   &TSmallintField::StaticClassInfo(),
      &TWordField::StaticClassInfo(),      &TAutoIncField::StaticClassInfo(),
      &TLargeintField::StaticClassInfo(),  &TFloatField::StaticClassInfo(),
      &TCurrencyField::StaticClassInfo(),  &TBCDField::StaticClassInfo(),
      &TFMTBCDField::StaticClassInfo(),    &TBooleanField::StaticClassInfo(),
      &TDateTimeField::StaticClassInfo(),  &TDateField::StaticClassInfo(),
      &TTimeField::StaticClassInfo(),      &TSQLTimeStampField::StaticClassInfo(),
      &TBlobField::StaticClassInfo(),      &TMemoField::StaticClassInfo(),
      &TAggregateField::StaticClassInfo(),
  };
  return classes;
}

// The step lives beside the field classes, so every program that makes fields runs it.
namespace {

std::vector<const TClassInfo*> RegistryClasses() {
  // Built afresh on each call, in the same order for start and stop: the field classes, then the
  // component, data source, client data set and provider classes.
  std::vector<const TClassInfo*> classes = FieldClasses();
  for (const TClassInfo* info :
       {&TComponent::StaticClassInfo(), &TDataSource::StaticClassInfo(),
        &TClientDataSet::StaticClassInfo(), &TDataSetProvider::StaticClassInfo()})
    classes.push_back(info);
  return classes;
}

} // namespace

void StartClassRegistry() {
  // Registers each class in the list. StopClassRegistry unregisters the same list, so the two
  // calls pair up.
  for (const TClassInfo* info : RegistryClasses())
    RegisterClass(*info);
}

void StopClassRegistry() {
  for (const TClassInfo* info : RegistryClasses())
    UnregisterClass(*info);
}
