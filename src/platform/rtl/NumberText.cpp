/*
 * Converts between text and numbers. Integers are read with std::from_chars, with a '$' prefix for
 * hexadecimal. Floats have their grammar checked in ParseFloat, then go through ReadExactly's fast
 * path or else the C locale's strtod_l or strtold_l, all under round-to-nearest. Each reader
 * reports a Parsed outcome: the throwing variants turn NotNumber and OutOfRange into EConvertError
 * with Polish messages, the Def variants return the default, and the Try variants return false.
 * Overloads without settings use the process-wide FormatSettings.
 */
#include "platform/rtl/NumberText.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <locale.h> // newlocale
#include <stdlib.h> // strtold_l
#include <type_traits>

namespace {

enum class Parsed { Ok, NotNumber, OutOfRange };

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips every byte up to and including space, control characters too. Trailing blanks are not
// skipped, so "12 " is not a number to either reader.
std::string_view SkipLeadingBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ')
    ++at;
  return text.substr(at);
}

AnsiString Quoted(std::string_view text) {
  return '"' + AnsiString(text) + '"';
}

// After '$' the digits are read as the unsigned type of the same width and then reinterpreted, so
// "$FFFFFFFF" gives -1 for int, and a '-' after '$' is rejected. `value` is written only on
// success.
template <class Int> Parsed ParseInteger(std::string_view text, Int& value) {
  text = SkipLeadingBlanks(text);
  const char* first = text.data();
  const char* const last = first + text.size();
  Int parsed{};
  std::from_chars_result result;
  if (first != last && *first == '$') {
    std::make_unsigned_t<Int> bits{};
    result = std::from_chars(first + 1, last, bits, 16);
    parsed = static_cast<Int>(bits);
  } else {
    // from_chars takes "-" but not "+"; "+-1" must not slip through.
    if (first != last && *first == '+' && ++first != last && *first == '-')
      return Parsed::NotNumber;
    result = std::from_chars(first, last, parsed);
  }
  // On overflow from_chars still takes every digit, so an over-long number reaches the OutOfRange
  // test with ptr at the end. Text left over, or no digits at all as in "+", is NotNumber.
  if (result.ec == std::errc::invalid_argument || result.ptr != last)
    return Parsed::NotNumber;
  if (result.ec == std::errc::result_out_of_range)
    return Parsed::OutOfRange;
  value = parsed;
  return Parsed::Ok;
}

// `bits` only names the width in the out-of-range message.
template <class Int> Int StrToInteger(std::string_view text, const char* bits) {
  Int value{};
  switch (ParseInteger(text, value)) {
  case Parsed::Ok:
    return value;
  case Parsed::NotNumber:
    throw EConvertError(Quoted(text) + " nie jest poprawną liczbą całkowitą."_a);
  case Parsed::OutOfRange:
    break;
  }
  throw EConvertError("Liczba "_a + Quoted(text) +
                      " nie mieści się w zakresie liczb całkowitych "_a + bits + "-bitowych."_a);
}

template <class Int> Int StrToIntegerDef(std::string_view text, Int defaultValue) {
  Int value{};
  return ParseInteger(text, value) == Parsed::Ok ? value : defaultValue;
}

// glibc's reader rounds in the thread's rounding mode; text must read the same in every mode.
class NearestRounding {
 public:
  // fesetround is called only when the mode differs, and the destructor restores it only in that
  // case.
  NearestRounding() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST)
      std::fesetround(FE_TONEAREST);
  }
  ~NearestRounding() {
    if (saved_ != FE_TONEAREST)
      std::fesetround(saved_);
  }
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

 private:
  int saved_;
};

// Created on the first call and kept for the rest of the process.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// Clinger's fast path: a mantissa of few enough digits is exact in the kind, and so is a small
// power of ten, so their product or quotient is one correctly rounded operation, far cheaper than
// the general reader. Takes the "."-separated text ParseFloat has checked; false leaves it to the
// general reader.
template <class Float> bool ReadExactly(std::string_view text, Float& value) {
  // A double's 53-bit significand holds any 15 digits exactly, and 10^22 is the largest power of
  // ten exact in a double. For either kind, 19 digits stay below 2^64, so the mantissa fits
  // std::uint64_t.
  constexpr bool kDouble = std::is_same_v<Float, double>;
  constexpr int kMaxDigits = kDouble ? 15 : 19;
  constexpr int kMaxPower = kDouble ? 22 : 27;
  static constexpr auto kPowers = [] {
    std::array<Float, kMaxPower + 1> powers{};
    Float power = 1;
    for (Float& p : powers) {
      p = power;
      power *= 10;
    }
    return powers;
  }();
  std::size_t at = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+')
    ++at;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int exponent = 0;
  bool fraction = false;
  // Leading zeros are skipped without being counted, while every digit after the point, zero or
  // not, lowers the exponent. "12.50e1" gives mantissa 1250 and exponent -2 + 1 = -1, so 125.
  for (; at < text.size() && text[at] != 'e'; ++at) {
    if (text[at] == '.') {
      fraction = true;
      continue;
    }
    if (fraction)
      --exponent;
    if (digits == 0 && text[at] == '0')
      continue;
    // More significant digits would not be exact, so the general reader takes them.
    if (++digits > kMaxDigits)
      return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[at] - '0');
  }
  if (at < text.size()) {
    const char* first = text.data() + at + 1;
    if (*first == '+')
      ++first;
    int written = 0;
    // An exponent too large for int fails here and also falls back to the general reader.
    if (std::from_chars(first, text.data() + text.size(), written).ec != std::errc())
      return false;
    exponent += written;
  }
  // Beyond the table the power itself would be inexact, so such texts go to the general reader
  // too.
  if (exponent < -kMaxPower || exponent > kMaxPower)
    return false;
  const auto magnitude = static_cast<Float>(mantissa);
  const Float result = exponent < 0 ? magnitude / kPowers[static_cast<std::size_t>(-exponent)]
                                    : magnitude * kPowers[static_cast<std::size_t>(exponent)];
  // Negating after the operation turns "-0" into negative zero.
  value = negative ? -result : result;
  return true;
}

// Checks the grammar ourselves, then hands a "."-separated copy to the C locale's reader, which
// rounds correctly and, unlike std::from_chars, keeps values below the normal range. A double is
// read straight as one: through an extended it could be rounded twice.
template <class Float> Parsed ParseFloat(std::string_view text, char separator, Float& value) {
  // Accepts an optional sign, then digits with at most one separator and at least one digit in all
  // (so "1," and ",5" pass), then an optional e or E with an optional sign and at least one digit.
  // Anything else, trailing blanks included, is NotNumber.
  text = SkipLeadingBlanks(text);
  std::size_t at = 0;
  const auto skipSign = [&] {
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
  };
  const auto skipDigits = [&] {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
      ++at;
    return at - start;
  };

  skipSign();
  std::size_t mantissaDigits = skipDigits();
  std::size_t point = std::string_view::npos;
  if (at < text.size() && text[at] == separator) {
    point = at++;
    mantissaDigits += skipDigits();
  }
  if (mantissaDigits == 0)
    return Parsed::NotNumber;
  std::size_t exponent = std::string_view::npos;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    exponent = at++;
    skipSign();
    if (skipDigits() == 0)
      return Parsed::NotNumber;
  }
  if (at != text.size())
    return Parsed::NotNumber;

  // The C locale's spelling, on the stack unless the text is unusually long.
  char shortCopy[64];
  AnsiString longCopy;
  char* normal = shortCopy;
  // Texts of up to 63 characters are copied to the stack with a terminator; longer ones are copied
  // into longCopy.
  if (text.size() < sizeof shortCopy) {
    std::memcpy(shortCopy, text.data(), text.size());
    shortCopy[text.size()] = '\0';
  } else {
    longCopy = text;
    normal = longCopy.data();
  }
  // Only the separator and the exponent letter are rewritten, in place. The positions found above
  // therefore still hold, and ReadExactly and the C reader see only '.' and 'e'.
  if (point != std::string_view::npos)
    normal[point] = '.';
  if (exponent != std::string_view::npos)
    normal[exponent] = 'e';

  // Set before the fast path too, because its single multiplication or division also rounds in the
  // current mode.
  const NearestRounding nearest;
  if (ReadExactly(std::string_view(normal, text.size()), value))
    return Parsed::Ok;
  errno = 0;
  Float parsed;
  if constexpr (std::is_same_v<Float, double>)
    parsed = strtod_l(normal, nullptr, CLocale());
  else
    parsed = strtold_l(normal, nullptr, CLocale());
  // Only overflow to infinity is an error; an underflow that sets ERANGE keeps the tiny or zero
  // result.
  if (errno == ERANGE && std::isinf(parsed))
    return Parsed::OutOfRange;
  value = parsed;
  return Parsed::Ok;
}

// Only `text` is folded, so `lowerWord` must already be lower case, and the lengths must match.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowerWord) {
  return std::equal(
      text.begin(), text.end(), lowerWord.begin(), lowerWord.end(),
      [](char c, char lower) { return (c >= 'A' && c <= 'Z' ? c + 32 : c) == lower; });
}

} // namespace

AnsiString IntToStr(std::int64_t value) {
  // 24 bytes hold the 20 characters of the most negative 64-bit value.
  char text[24];
  return AnsiString(text, std::to_chars(text, std::end(text), value).ptr);
}

AnsiString IntToHex(std::uint64_t value, int digits) {
  char text[16];
  const char* end = std::to_chars(text, std::end(text), value, 16).ptr;
  // `digits` is a minimum: zeros are put before the to_chars output, which is never cut, and a
  // zero or negative `digits` adds none. 255 with 4 gives "00FF".
  AnsiString out(std::max<std::ptrdiff_t>(digits - (end - text), 0), '0');
  // to_chars writes lower-case letters; subtracting 32 makes them upper case.
  for (const char* at = text; at != end; ++at)
    out += *at >= 'a' ? static_cast<char>(*at - 32) : *at;
  return out;
}

int StrToInt(std::string_view text) {
  return StrToInteger<int>(text, "32");
}
int StrToIntDef(std::string_view text, int defaultValue) {
  return StrToIntegerDef(text, defaultValue);
}
bool TryStrToInt(std::string_view text, int& value) {
  return ParseInteger(text, value) == Parsed::Ok;
}

std::int64_t StrToInt64(std::string_view text) {
  return StrToInteger<std::int64_t>(text, "64");
}
std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue) {
  return StrToIntegerDef(text, defaultValue);
}
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  return ParseInteger(text, value) == Parsed::Ok;
}

Extended StrToFloat(std::string_view text) {
  return StrToFloat(text, FormatSettings());
}

Extended StrToFloat(std::string_view text, const TFormatSettings& settings) {
  Extended value = 0;
  switch (ParseFloat(text, settings.DecimalSeparator, value)) {
  case Parsed::Ok:
    return value;
  case Parsed::NotNumber:
    throw EConvertError(Quoted(text) + " nie jest poprawną liczbą zmiennoprzecinkową."_a);
  case Parsed::OutOfRange:
    break;
  }
  throw EConvertError("Liczba "_a + Quoted(text) +
                      " nie mieści się w zakresie liczb zmiennoprzecinkowych."_a);
}

Extended StrToFloatDef(std::string_view text, Extended defaultValue) {
  return StrToFloatDef(text, defaultValue, FormatSettings());
}

Extended StrToFloatDef(std::string_view text, Extended defaultValue,
                       const TFormatSettings& settings) {
  Extended value = 0;
  return ParseFloat(text, settings.DecimalSeparator, value) == Parsed::Ok ? value : defaultValue;
}

bool TryStrToFloat(std::string_view text, Extended& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

bool TryStrToFloat(std::string_view text, Extended& value, const TFormatSettings& settings) {
  return ParseFloat(text, settings.DecimalSeparator, value) == Parsed::Ok;
}

bool TryStrToDouble(std::string_view text, double& value, const TFormatSettings& settings) {
  return ParseFloat(text, settings.DecimalSeparator, value) == Parsed::Ok;
}

// Words are matched ignoring ASCII case after leading blanks. Failing that, any number read under
// the process-wide settings counts, nonzero as true, so "2" is true and "0,0" false under the
// Polish settings. Anything else gives the default.
bool StrToBoolDef(std::string_view text, bool defaultValue) {
  struct Word {
    std::string_view lower;
    bool value;
  };
  static constexpr Word kWords[] = {
      {"true", true},   {"t", true},  {"yes", true}, {"y", true},  {"tak", true},
      {"false", false}, {"f", false}, {"no", false}, {"n", false}, {"nie", false},
  };
  const std::string_view word = SkipLeadingBlanks(text);
  for (const Word& known : kWords)
    if (EqualsIgnoringAsciiCase(word, known.lower))
      return known.value;
  Extended number = 0;
  return TryStrToFloat(text, number) ? number != 0 : defaultValue;
}

AnsiString BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs)
    return value ? "True" : "False";
  // Without word texts, true is written as "-1".
  return value ? "-1" : "0";
}
