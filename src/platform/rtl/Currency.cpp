#include "platform/rtl/Currency.h"

#include "platform/rtl/Decimal.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// value × 10000 rounded half to even, exactly and without the x87 unit, for a double: its
// mantissa m (53 bits) times 625 fits 63 bits, and the power of two is a shift. None where the
// result would not fit, so the general path reports it.
std::optional<std::int64_t> ScaledDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const auto exponent = static_cast<int>(bits >> 52 & 0x7FF);
  if (exponent == 0x7FF)
    return std::nullopt;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t mantissa = exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const std::uint64_t product = mantissa * 625;
  const int shift = (exponent == 0 ? -1074 : exponent - 1075) + 4;
  std::uint64_t scaled;
  if (shift >= 0) {
    if (product != 0 && (shift >= 63 || product >= std::uint64_t{1} << (63 - shift)))
      return std::nullopt;
    scaled = product << shift;
  } else if (-shift >= 64) {
    scaled = 0; // below 2^-1, which rounds to 0
  } else {
    const int down = -shift;
    scaled = product >> down;
    const std::uint64_t rest = product & ((std::uint64_t{1} << down) - 1);
    const std::uint64_t half = std::uint64_t{1} << (down - 1);
    if (rest > half || (rest == half && (scaled & 1) != 0))
      ++scaled;
  }
  const auto magnitude = static_cast<std::int64_t>(scaled);
  return bits >> 63 ? -magnitude : magnitude;
}

} // namespace

Currency Currency::FromDouble(double value) {
  if (const auto scaled = ScaledDouble(value))
    return FromRaw(*scaled);
  return FromExtended(value);
}

Currency Currency::FromExtended(Extended value) {
  if (const auto asDouble = static_cast<double>(value); static_cast<Extended>(asDouble) == value)
    if (const auto scaled = ScaledDouble(asDouble))
      return FromRaw(*scaled);
  try {
    return FromRaw(Round(value * 10000));
  } catch (const EConvertError&) {
    // Round names the scaled number and the integers' range; the caller gave an amount.
    throw EConvertError("Liczba "_a + FloatToStr(value) + " nie mieści się w zakresie kwot."_a);
  }
}

Currency Currency::FromText(std::string_view text, char separator) {
  return TDecimal::Parse(text, separator).ToCurrency();
}
