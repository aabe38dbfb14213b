#pragma once

#include "platform/rtl/Numbers.h"

#include <compare>
#include <cstdint>

// A decimal value with four places, held as value x 10000 in a signed 64-bit integer.
struct Currency {
  std::int64_t Raw = 0;

  static constexpr Currency FromRaw(std::int64_t raw) { return Currency{raw}; }
  // Rounds value x 10000 to the nearest integer, ties to even; EConvertError when out of range.
  static Currency FromExtended(Extended value);

  Extended ToExtended() const { return static_cast<Extended>(Raw) / 10000; }
  double ToDouble() const { return static_cast<double>(ToExtended()); }

  friend constexpr auto operator<=>(Currency, Currency) = default;
};
