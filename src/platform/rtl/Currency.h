#pragma once

#include "platform/rtl/Numbers.h"

#include <compare>
#include <cstdint>
#include <string_view>

// A decimal value with four places, held as value x 10000 in a signed 64-bit integer.
struct Currency {
  std::int64_t Raw = 0;

  static constexpr Currency FromRaw(std::int64_t raw) { return Currency{raw}; }
  // Rounds value x 10000 to the nearest integer, ties to even; EConvertError naming the value
  // when out of range or NaN.
  static Currency FromExtended(Extended value);
  // The same for a double, by integer arithmetic alone: fields turn many into texts.
  static Currency FromDouble(double value);
  // Read exactly as a TDecimal with this separator and rounded half to even; EConvertError for
  // text that is no number or a number out of range.
  static Currency FromText(std::string_view text, char separator);

  Extended ToExtended() const { return static_cast<Extended>(Raw) / 10000; }
  double ToDouble() const { return static_cast<double>(ToExtended()); }

  friend constexpr auto operator<=>(Currency, Currency) = default;
};
