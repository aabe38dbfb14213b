/*
 * Converts extended floats to 64-bit integers, either half to even or toward zero, with both
 * routes checked by ToInt64; it also maps TRoundingMode to and from the C floating-point
 * environment.
 */
#include "platform/rtl/Numbers.h"

#include "platform/rtl/Exception.h"

#include <cfenv>
#include <cmath>

namespace {

// Every integer-valued long double in [-2^63, 2^63) fits an int64_t.
std::int64_t ToInt64(Extended whole, Extended original) {
  constexpr Extended kLimit = 9223372036854775808.0L; // 2^63
  // Written negated so that NaN, which fails every comparison, also raises.
  if (!(whole >= -kLimit && whole < kLimit))
    throw EConvertError("Liczba " + std::to_string(static_cast<double>(original)) +
                        " nie mieści się w zakresie liczb całkowitych 64-bitowych."_a);
  return static_cast<std::int64_t>(whole);
}

} // namespace

std::int64_t Round(Extended value) {
  // Within 2^62 the integer part converts directly and the fraction is exact: no library calls.
  if (std::fabs(value) < 0x1p62L) {
    const auto whole = static_cast<std::int64_t>(value); // toward zero
    const Extended fraction = value - static_cast<Extended>(whole);
    // 2.5 gives 2 and 3.5 gives 4; for -3.5 the truncated -3 is odd, so the result is -4.
    if (fraction > 0.5L || (fraction == 0.5L && (whole & 1) != 0))
      return whole + 1;
    if (fraction < -0.5L || (fraction == -0.5L && (whole & 1) != 0))
      return whole - 1;
    return whole;
  }
  // NaN and magnitudes from 2^62 up land here; for finite values floor leaves a fraction in [0,
  // 1), so one tie test is enough.
  Extended whole = std::floor(value);
  const Extended fraction = value - whole;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0))
    whole += 1;
  return ToInt64(whole, value);
}

std::int64_t Trunc(Extended value) {
  return ToInt64(std::trunc(value), value);
}

void SetRoundMode(TRoundingMode mode) {
  // Indexed by enumerator, so this order must follow TRoundingMode.
  static constexpr int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  std::fesetround(kModes[static_cast<int>(mode)]);
}

TRoundingMode GetRoundMode() {
  switch (std::fegetround()) {
  case FE_DOWNWARD:
    return TRoundingMode::Down;
  case FE_UPWARD:
    return TRoundingMode::Up;
  case FE_TOWARDZERO:
    return TRoundingMode::TowardZero;
  default:
    return TRoundingMode::Nearest;
  }
}
