#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exception.h"

#include <cstdint>

// Exact integer arithmetic of the formatting units: Currency values (x 10000) and second counts in
// 128 bits, checked, so nothing wraps; a result beyond 64 bits raises EConvertError.
namespace formatting_detail {

__extension__ using Int128 = __int128;

[[noreturn]] inline void OutOfRange() {
  throw EConvertError("Wartość czasu trwania poza zakresem."_a);
}

inline Int128 Mul(Int128 a, Int128 b) {
  Int128 result;
  if (__builtin_mul_overflow(a, b, &result))
    OutOfRange();
  return result;
}

inline Int128 Add(Int128 a, Int128 b) {
  Int128 result;
  if (__builtin_add_overflow(a, b, &result))
    OutOfRange();
  return result;
}

// n / d rounded to the nearest integer, ties to the even neighbour; d > 0.
inline Int128 DivRoundEven(Int128 n, Int128 d) {
  Int128 q = n / d;
  const Int128 r = n % d;
  const Int128 twice = 2 * (r < 0 ? -r : r);
  if (twice > d || (twice == d && q % 2 != 0))
    q += n < 0 ? -1 : 1;
  return q;
}

inline std::int64_t ToInt64(Int128 value) {
  if (value > INT64_MAX || value < INT64_MIN)
    OutOfRange();
  return static_cast<std::int64_t>(value);
}

} // namespace formatting_detail
