/*
 * Implements a tagged value over a std::variant whose alternatives match the TVarType kinds. Most
 * conversions route through AsExtended or AsInt64, and text is parsed with the locale settings.
 * AsString falls back to VarToStr, which calls the typed getter for each kind and never re-enters
 * that fallback. Impossible conversions raise through CannotConvert, and VarCompareValue orders
 * values across kinds.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <cmath>
#include <limits>

namespace {

// Indexed by the TVarType value, so this order must follow the enumeration.
constexpr const char* kTypeNames[] = {
    "Empty",    "Null", "ShortInt", "SmallInt",   "Integer", "Int64",
    "Byte",     "Word", "LongWord", "UInt64",     "Single",  "Double",
    "Currency", "Date", "String",   "WideString", "Boolean", "Array",
};

template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

} // namespace

const char* VarTypeName(TVarType type) {
  return kTypeNames[static_cast<int>(type)];
}

// The items sit behind a shared pointer to a const vector, so no Variant can change them after
// construction.
Variant Variant::Array(std::vector<Variant> items) {
  return Variant(Storage(std::make_shared<const std::vector<Variant>>(std::move(items))));
}

bool Variant::IsString() const {
  return VarType() == TVarType::String || VarType() == TVarType::WideString;
}

// ShortInt through UInt64 are contiguous in the enumeration, as are Single through Currency for
// IsFloat, so Currency counts as a float.
bool Variant::IsOrdinal() const {
  return VarType() >= TVarType::ShortInt && VarType() <= TVarType::UInt64;
}

bool Variant::IsFloat() const {
  return VarType() >= TVarType::Single && VarType() <= TVarType::Currency;
}

bool Variant::IsNumeric() const {
  return IsOrdinal() || IsFloat();
}

// Always throws; the visitor lambdas and getters below rely on this, since they have no result
// after the call.
void Variant::CannotConvert(TVarType to) const {
  throw EVariantError("Nie można przekształcić wartości typu ("_a + VarTypeName(VarType()) +
                      ") na typ (" + VarTypeName(to) + ").");
}

Extended Variant::AsExtended() const {
  // Empty reads as 0 and True as -1, while Null and arrays raise; text must read fully as a float;
  // the generic lambda takes the remaining integer and float alternatives.
  return std::visit(
      Overloaded{
          [&](std::monostate) -> Extended { return 0; },
          [&](NullTag) -> Extended { CannotConvert(TVarType::Double); },
          [&](const ::Currency& c) -> Extended { return c.ToExtended(); },
          [&](DateTag d) -> Extended { return d.value; },
          [&](bool b) -> Extended { return b ? -1 : 0; },
          [&](const AnsiString& s) -> Extended { return StrToFloat(s); },
          [&](const ::WideString& s) -> Extended { return StrToFloat(WideToAnsi(s)); },
          [&](const Items&) -> Extended { CannotConvert(TVarType::Double); },
          [&](auto number) -> Extended { return static_cast<Extended>(number); },
      },
      value_);
}

std::int64_t Variant::AsInt64() const {
  // Text is read as integer text, so a decimal fraction raises instead of rounding; other kinds go
  // through Round, where 2.5 gives 2 and True gives -1.
  switch (VarType()) {
  case TVarType::String:
  case TVarType::WideString:
    return StrToInt64(AsString());
  case TVarType::UInt64:
    if (std::get<std::uint64_t>(value_) > std::numeric_limits<std::int64_t>::max())
      CannotConvert(TVarType::Int64);
    return static_cast<std::int64_t>(std::get<std::uint64_t>(value_));
  case TVarType::Int64:
    return std::get<std::int64_t>(value_);
  default:
    // long double holds every other ordinal exactly, and rounds floats half to even
    return Round(AsExtended());
  }
}

std::int32_t Variant::AsInteger() const {
  const std::int64_t value = AsInt64();
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    CannotConvert(TVarType::Integer);
  return static_cast<std::int32_t>(value);
}

std::uint64_t Variant::AsUInt64() const {
  // Checked before AsInt64, which rejects UInt64 values above the signed range.
  if (VarType() == TVarType::UInt64)
    return std::get<std::uint64_t>(value_);
  const std::int64_t value = AsInt64();
  if (value < 0)
    CannotConvert(TVarType::UInt64);
  return static_cast<std::uint64_t>(value);
}

::Currency Variant::AsCurrency() const {
  if (VarType() == TVarType::Currency)
    return std::get<::Currency>(value_);
  if (IsString()) // exact: a long double cannot hold every amount of the range
    return ::Currency::FromText(AsString(), FormatSettings().DecimalSeparator);
  return ::Currency::FromExtended(AsExtended());
}

TDateTime Variant::AsDateTime() const {
  if (IsString()) {
    const AnsiString text = AsString();
    Extended number;
    // Text that reads as a number is taken as the TDateTime value itself; only other text is
    // parsed as a date and time.
    if (TryStrToFloat(text, number))
      return static_cast<TDateTime>(number);
    return StrToDateTime(text);
  }
  return static_cast<TDateTime>(AsExtended());
}

bool Variant::AsBoolean() const {
  if (IsBoolean())
    return std::get<bool>(value_);
  if (IsString()) {
    const AnsiString text = AsString();
    // Only True and False count as words here, in any ASCII case; any other text must be a number,
    // and non-zero means true.
    if (SameTextAscii(text, "True"))
      return true;
    if (SameTextAscii(text, "False"))
      return false;
    Extended number;
    if (!TryStrToFloat(text, number))
      throw EConvertError("\"" + text + "\" nie jest poprawną wartością logiczną."_a);
    return number != 0;
  }
  return AsExtended() != 0;
}

AnsiString Variant::AsString() const {
  if (VarType() == TVarType::String)
    return std::get<AnsiString>(value_);
  // Empty still reaches VarToStr and gives an empty text.
  if (IsNull() || IsArray())
    CannotConvert(TVarType::String);
  return VarToStr(*this);
}

::WideString Variant::AsWideString() const {
  if (VarType() == TVarType::WideString)
    return std::get<::WideString>(value_);
  return AnsiToWide(AsString());
}

int Variant::Count() const {
  if (!IsArray())
    CannotConvert(TVarType::Array);
  return static_cast<int>(std::get<Items>(value_)->size());
}

const Variant& Variant::operator[](int index) const {
  // The index is zero-based, and Count also raises for a non-array.
  if (index < 0 || index >= Count())
    throw EVariantError("Indeks tablicy " + std::to_string(index) + " poza zakresem.");
  return (*std::get<Items>(value_))[static_cast<std::size_t>(index)];
}

bool operator==(const Variant& a, const Variant& b) {
  // Items are compared element by element, because comparing the variants directly would compare
  // the shared pointers.
  if (a.IsArray() && b.IsArray()) {
    const auto& left = *std::get<Variant::Items>(a.value_);
    const auto& right = *std::get<Variant::Items>(b.value_);
    return left == right;
  }
  // Equal only for the same alternative and value, so this is not a numeric comparison.
  return a.value_ == b.value_;
}

AnsiString VarToStr(const Variant& v) {
  switch (v.VarType()) {
  case TVarType::Empty:
  case TVarType::Null:
    return {};
  case TVarType::Boolean:
    // Words here, unlike the -1 and 0 of BoolToStr.
    return v.AsBoolean() ? "True" : "False";
  case TVarType::String:
    return v.AsString();
  case TVarType::WideString:
    return WideToAnsi(v.AsWideString());
  case TVarType::Date:
    return DateTimeToStr(v.AsDateTime());
  case TVarType::Single: // as many digits as the kind carries, so 0.1f reads "0,1"
    return FloatToStrGeneral(v.AsExtended(), 7, FormatSettings().DecimalSeparator);
  case TVarType::Currency:
    return FloatToStrGeneral(v.AsExtended(), 19, FormatSettings().DecimalSeparator);
  case TVarType::Double:
    return FloatToStr(v.AsExtended());
  case TVarType::UInt64:
    // Kept apart from the default because IntToStr takes a signed 64-bit value.
    return std::to_string(v.AsUInt64());
  case TVarType::Array:
    throw EVariantError("Tablicy nie można przedstawić jako tekstu.");
  default:
    return IntToStr(v.AsInt64());
  }
}

namespace {

template <class T> TVariantRelationship Relate(const T& a, const T& b) {
  if (a < b)
    return TVariantRelationship::vrLessThan;
  if (b < a)
    return TVariantRelationship::vrGreaterThan;
  // NaN is neither less, greater nor equal, and so gives vrNotEqual.
  return a == b ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
}

bool HasNumber(const Variant& v) {
  return v.IsNumeric() || v.IsDate() || v.IsBoolean();
}

// A text read as the kind of the other operand: a number, or for dates also a date text.
bool TextAsNumber(const AnsiString& text, const Variant& other, Extended& number) {
  if (TryStrToFloat(text, number))
    return true;
  TDateTime date;
  if (other.IsDate() && TryStrToDateTime(text, date)) {
    number = date;
    return true;
  }
  return false;
}

} // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  using enum TVariantRelationship;
  const bool aNone = a.IsEmpty() || a.IsNull(), bNone = b.IsEmpty() || b.IsNull();
  // Empty and Null match only their own kind: Null against Null is equal, while Null against 0 or
  // Empty is not equal.
  if (aNone || bNone)
    return a.VarType() == b.VarType() ? vrEqual : vrNotEqual;
  if (a.IsArray() || b.IsArray())
    return a == b ? vrEqual : vrNotEqual;
  if (a.IsString() && b.IsString())
    return Relate(a.AsString(), b.AsString());
  if (HasNumber(a) && HasNumber(b)) {
    // Two currencies compare exactly rather than through long double.
    if (a.VarType() == TVarType::Currency && b.VarType() == TVarType::Currency)
      return Relate(a.AsCurrency(), b.AsCurrency());
    // long double holds every 64-bit integer exactly
    return Relate(a.AsExtended(), b.AsExtended());
  }
  // After the checks above, exactly one side is text and the other is number-like.
  const Variant& text = a.IsString() ? a : b;
  const Variant& other = a.IsString() ? b : a;
  Extended number;
  TVariantRelationship relation;
  // Text that is not a number falls back to text order, so 3 against "abc" compares "3" with
  // "abc".
  if (TextAsNumber(text.AsString(), other, number))
    relation = Relate(other.AsExtended(), number);
  else
    relation = Relate(VarToStr(other), text.AsString());
  // The relation was taken as other against text, so it is reversed when the text is a: with a =
  // "5" and b = 3, Relate(3, 5) is less, so a is greater.
  if (&text == &b || relation == vrEqual || relation == vrNotEqual)
    return relation;
  return relation == vrLessThan ? vrGreaterThan : vrLessThan;
}
