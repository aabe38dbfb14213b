#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exception.h"

#include <cstdint>
#include <string_view>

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

// The same in 64 bits, for the common case; without branches, as the remainders of typed values
// fall either way at random. d > 0 and below 2^62.
inline std::int64_t DivRoundEven64(std::int64_t n, std::int64_t d) {
  const std::int64_t q = n / d;
  const std::int64_t r = n % d;
  const std::int64_t twice = 2 * (r < 0 ? -r : r);
  const std::int64_t up = (twice > d) | ((twice == d) & (q & 1));
  const std::int64_t sign = 1 - 2 * static_cast<std::int64_t>(n < 0);
  return q + up * sign;
}

// a * b + c when it fits 64 bits.
inline bool MulAdd64(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t& out) {
  std::int64_t product;
  return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

inline std::int64_t Mul64(std::int64_t a, std::int64_t b) {
  std::int64_t result;
  if (__builtin_mul_overflow(a, b, &result))
    OutOfRange();
  return result;
}

inline std::int64_t ToInt64(Int128 value) {
  if (value > INT64_MAX || value < INT64_MIN)
    OutOfRange();
  return static_cast<std::int64_t>(value);
}

// Text as Currency, exactly: the plain forms (a sign, up to 14 digits, the separator and up to 4
// decimals) directly, everything else through Currency::FromText (EConvertError when no number).
inline Currency ReadCurrency(std::string_view text, char separator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  std::int64_t raw = 0;
  int digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9' && digits < 15) {
    raw = raw * 10 + (text[i++] - '0');
    ++digits;
  }
  int decimals = 0;
  if (i < n && text[i] == separator) {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9' && decimals < 5) {
      raw = raw * 10 + (text[i++] - '0');
      ++decimals;
    }
  }
  if (i != n || digits + decimals == 0 || digits > 14 || decimals > 4)
    return Currency::FromText(text, separator);
  for (int d = decimals; d < 4; ++d)
    raw *= 10;
  return Currency::FromRaw(negative ? -raw : raw);
}

} // namespace formatting_detail
