#include "platform/rtl/FloatFormat.h"

#include "platform/rtl/Decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

constexpr int kDoublePrecision = 15;
constexpr int kMaxPrecision = 40;

// A non-negative number 0.d1d2...dn x 10^point without trailing zeros; no digits is zero.
struct Decimal {
  char digits[kMaxPrecision + 8];
  int count = 0;
  int point = 0;

  bool IsZero() const { return count == 0; }
  char DigitAt(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }

  void DropTrailingZeros() {
    while (count > 0 && digits[count - 1] == '0')
      --count;
    if (count == 0)
      point = 0;
  }

  // Half away from zero at `decimals` places after the point; the digits are exact text, so a
  // dropped first digit of 5 or more is at least half.
  void RoundToDecimals(int decimals) {
    const int keep = point + decimals;
    if (keep >= count)
      return;
    const bool up = keep >= 0 && digits[keep] >= '5';
    count = std::max(keep, 0);
    if (up) {
      while (count > 0 && digits[count - 1] == '9')
        --count;
      if (count == 0) { // all nines: 0,99 becomes 1,0
        digits[count++] = '1';
        ++point;
      } else {
        ++digits[count - 1];
      }
    }
    DropTrailingZeros();
  }
};

// Reads the "d.ddde+x" text of std::to_chars in scientific form.
Decimal FromScientific(const char* first, const char* last) {
  Decimal decimal;
  const char* at = first;
  for (; *at != 'e'; ++at)
    if (*at != '.')
      decimal.digits[decimal.count++] = *at;
  ++at;
  if (*at == '+')
    ++at; // from_chars takes "-" but not "+"
  int exponent = 0;
  std::from_chars(at, last, exponent);
  decimal.point = exponent + 1;
  decimal.DropTrailingZeros();
  return decimal;
}

template <std::size_t Count> consteval std::array<std::uint64_t, Count> Powers(std::uint64_t base) {
  std::array<std::uint64_t, Count> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= base;
  }
  return powers;
}

constexpr auto kPowersOf5 = Powers<28>(5);   // the largest fits 64 bits
constexpr auto kPowersOf10 = Powers<20>(10); // likewise

// A double's digits rounded to `precision` (at most 19) significant ones as its exact value
// rounds, half to even, in integer arithmetic: for magnitudes from about 1e-13 to 1e33 the value
// scaled by a power of ten fits 128 bits. False, with `decimal` untouched, outside that range and
// for zero and subnormals. Far cheaper than the general routines, which first write out every
// digit.
bool RoundedExactly(double magnitude, int precision, Decimal& decimal) {
  using Wide = unsigned __int128;
  constexpr int kMaxScale = static_cast<int>(kPowersOf5.size()) - 1;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7FF || precision > 19)
    return false;
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int exponent = biased - 1075; // magnitude = mantissa * 2^exponent
  // floor(log10(magnitude)) is this or one more; the scaled value's digit count settles it.
  int decimalExponent = ((exponent + 52) * 78913) >> 18;
  for (int tries = 0; tries < 3; ++tries) {
    const int scale = precision - 1 - decimalExponent; // magnitude * 10^scale has precision digits
    if (scale > kMaxScale || -scale > kMaxScale)
      return false;
    Wide quotient = 0;
    Wide remainder = 0;
    Wide divisor = 1;
    if (scale >= 0) {
      const Wide scaled = Wide{mantissa} * kPowersOf5[static_cast<std::size_t>(scale)];
      const int shift = exponent + scale; // 10^scale = 5^scale * 2^scale
      if (shift >= 0) {
        quotient = scaled << shift; // an integer already: nothing to round
      } else if (-shift < 128) {
        divisor = Wide{1} << -shift;
        quotient = scaled >> -shift;
        remainder = scaled & (divisor - 1);
      } else {
        return false;
      }
    } else {
      if (exponent > 64 || exponent < -16)
        return false;
      const Wide numerator = Wide{mantissa} << std::max(exponent, 0);
      divisor = (Wide{kPowersOf5[static_cast<std::size_t>(-scale)]} << -scale)
                << std::max(-exponent, 0);
      quotient = numerator / divisor;
      remainder = numerator % divisor;
    }
    if (quotient >= kPowersOf10[static_cast<std::size_t>(precision)]) {
      ++decimalExponent;
      continue;
    }
    if (quotient < kPowersOf10[static_cast<std::size_t>(precision - 1)]) {
      --decimalExponent;
      continue;
    }
    if (2 * remainder > divisor || (2 * remainder == divisor && (quotient & 1) != 0))
      ++quotient; // may carry to 10^precision, which is written as 1 with the point moved
    const char* end = std::to_chars(decimal.digits, std::end(decimal.digits),
                                    static_cast<std::uint64_t>(quotient))
                          .ptr;
    decimal.count = static_cast<int>(end - decimal.digits);
    decimal.point = decimal.count - scale;
    decimal.DropTrailingZeros();
    return true;
  }
  return false;
}

// The digits of `magnitude`, shortest when `precision` is 0, else correctly rounded to that many
// significant digits. A value that is exactly a double takes the faster double routines, whose
// shortest form is the one its double was typed as.
Decimal DigitsOf(Extended magnitude, int precision) {
  char text[kMaxPrecision + 16];
  const auto write = [&](auto value) {
    return precision == 0
               ? std::to_chars(text, std::end(text), value, std::chars_format::scientific).ptr
               : std::to_chars(text, std::end(text), value, std::chars_format::scientific,
                               precision - 1)
                     .ptr;
  };
  // One result, written where it is returned: its digits are not copied on the way out.
  Decimal decimal;
  const double asDouble = static_cast<double>(magnitude);
  if (static_cast<Extended>(asDouble) != magnitude)
    decimal = FromScientific(text, write(magnitude));
  else if (precision == 0 || !RoundedExactly(asDouble, precision, decimal))
    decimal = FromScientific(text, write(asDouble));
  return decimal;
}

std::size_t ClosingQuote(std::string_view text, std::size_t open) {
  return std::min(text.find(text[open], open + 1), text.size());
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// Returns the number of sections (1 to 3); text after a third ";" is ignored.
int SplitSections(std::string_view pattern, std::string_view (&sections)[3]) {
  int count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (IsQuote(pattern[i]))
      i = ClosingQuote(pattern, i);
    else if (pattern[i] == ';') {
      sections[count++] = pattern.substr(start, i - start);
      start = i + 1;
      if (count == 3)
        return count;
    }
  }
  sections[count++] = pattern.substr(start);
  return count;
}

struct Section {
  std::string_view text;
  int intPlaceholders = 0;
  int intMin = 0; // placeholders from the first integer "0" on
  int decMax = 0;
  int decMin = 0; // decimal placeholders up to the last "0"
  bool grouping = false;

  explicit Section(std::string_view sectionText) : text(sectionText) {
    bool inDecimals = false;
    int firstZero = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (IsQuote(c))
        i = ClosingQuote(text, i);
      else if (c == '0' || c == '#') {
        if (inDecimals) {
          ++decMax;
          if (c == '0')
            decMin = decMax;
        } else {
          if (c == '0' && firstZero < 0)
            firstZero = intPlaceholders;
          ++intPlaceholders;
        }
      } else if (c == '.')
        inDecimals = true;
      else if (c == ',' && !inDecimals)
        grouping = true;
    }
    intMin = firstZero < 0 ? 0 : intPlaceholders - firstZero;
  }

  // Writes `value` (already rounded to decMax places), with "-" before its first digit or decimal
  // separator when `minus`.
  void Render(const Decimal& value, bool minus, const TFormatSettings& settings,
              AnsiString& out) const {
    const int shownInt = std::max(value.point, intMin);
    const int shownDec = std::max(decMin, value.count - value.point);
    const auto put = [&](char c) {
      if (minus) {
        out += '-';
        minus = false;
      }
      out += c;
    };
    // Integer digits are counted from the right: digit 0 is the units.
    const auto putInteger = [&](int high, int low) {
      for (int j = high; j >= low; --j) {
        put(value.DigitAt(value.point - 1 - j));
        if (grouping && j > 0 && j % 3 == 0)
          out += settings.ThousandSeparator;
      }
    };

    int intIndex = 0;
    int decIndex = 0;
    bool inDecimals = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (IsQuote(c)) {
        const std::size_t close = ClosingQuote(text, i);
        out.append(text.substr(i + 1, close - i - 1));
        i = close;
      } else if ((c == '0' || c == '#') && inDecimals) {
        if (decIndex < shownDec)
          put(value.DigitAt(value.point + decIndex));
        ++decIndex;
      } else if (c == '0' || c == '#') {
        // The first placeholder also takes every digit that has no placeholder of its own.
        const int right = intPlaceholders - 1 - intIndex;
        putInteger(intIndex == 0 ? shownInt - 1 : std::min(right, shownInt - 1), right);
        ++intIndex;
      } else if (c == '.' && !inDecimals) {
        inDecimals = true;
        if (intPlaceholders == 0 && decMax > 0)
          putInteger(shownInt - 1, 0);
        if (shownDec > 0)
          put(settings.DecimalSeparator);
      } else if (c != ',' || inDecimals)
        out += c;
    }
  }
};

} // namespace

AnsiString FormatFloat(std::string_view pattern, Extended value) {
  return FormatFloat(pattern, value, FormatSettings());
}

AnsiString FormatFloat(std::string_view pattern, Extended value, const TFormatSettings& settings) {
  if (pattern.empty() || !std::isfinite(value))
    return FloatToStrGeneral(value, kDoublePrecision, settings.DecimalSeparator);

  std::string_view sections[3];
  const int sectionCount = SplitSections(pattern, sections);
  const Section first(sections[0]);
  const Decimal digits = DigitsOf(std::fabs(value), 0);
  Decimal rounded = digits;
  rounded.RoundToDecimals(first.decMax);

  AnsiString out;
  if (rounded.IsZero() && sectionCount == 3 && !sections[2].empty()) {
    Section(sections[2]).Render(Decimal{}, false, settings, out);
  } else if (!rounded.IsZero() && std::signbit(value) && sectionCount >= 2 &&
             !sections[1].empty()) {
    const Section negative(sections[1]);
    rounded = digits;
    rounded.RoundToDecimals(negative.decMax);
    negative.Render(rounded, false, settings, out);
  } else {
    first.Render(rounded, std::signbit(value) && !rounded.IsZero(), settings, out);
  }
  return out;
}

AnsiString FloatToStr(Extended value) {
  return FloatToStr(value, FormatSettings());
}

AnsiString FloatToStr(Extended value, const TFormatSettings& settings) {
  return FloatToStrGeneral(value, kDoublePrecision, settings.DecimalSeparator);
}

namespace {

// Room for FloatToStrGeneral's longest layout: a sign, "0." and three zeros before every digit,
// or a sign, the digits, a point and an exponent such as "E-4951".
constexpr std::size_t kGeneralTextRoom = kMaxPrecision + 16;

// FloatToStrGeneral's layout of digits already rounded to at most `precision` significant ones,
// written from `out` on; returns its end. Written in place, as appending piece by piece to a
// string costs more than the digits themselves.
char* WriteGeneralText(char* out, const Decimal& d, bool negative, int precision,
                       char decimalSeparator) {
  if (d.IsZero()) {
    *out++ = '0';
    return out;
  }
  if (negative)
    *out++ = '-';
  const int exponent = d.point - 1;
  if (exponent >= -4 && exponent <= precision) {
    if (d.point <= 0) {
      *out++ = '0';
      *out++ = decimalSeparator;
      out = std::fill_n(out, -d.point, '0');
      return std::copy_n(d.digits, d.count, out);
    }
    out = std::copy_n(d.digits, std::min(d.count, d.point), out);
    out = std::fill_n(out, std::max(d.point - d.count, 0), '0');
    if (d.count > d.point) {
      *out++ = decimalSeparator;
      out = std::copy_n(d.digits + d.point, d.count - d.point, out);
    }
    return out;
  }
  *out++ = d.digits[0];
  if (d.count > 1) {
    *out++ = decimalSeparator;
    out = std::copy_n(d.digits + 1, d.count - 1, out);
  }
  *out++ = 'E';
  return std::to_chars(out, out + 8, exponent).ptr;
}

void AppendGeneralText(AnsiString& out, const Decimal& d, bool negative, int precision,
                       char decimalSeparator) {
  char text[kGeneralTextRoom];
  out.append(text, WriteGeneralText(text, d, negative, precision, decimalSeparator));
}

} // namespace

AnsiString FloatToStrGeneral(Extended value, int precision, char decimalSeparator) {
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, kMaxPrecision);
  char text[kGeneralTextRoom];
  return AnsiString(text, WriteGeneralText(text, DigitsOf(std::fabs(value), precision),
                                           std::signbit(value), precision, decimalSeparator));
}

namespace {

// The closest decimal of p digits reads back whenever any of p digits does, so the answer is the
// shortest round-trip digit count, raised to the kind's usual digits. The shortest digits are that
// closest decimal already; so are they padded with zeros when the kind's half step is below half a
// unit of its usual last digit (normal doubles at 15, extended at 18, but not single at 7 nor a
// subnormal), which spares a second conversion.
template <class Kind>
void AppendRoundTripText(AnsiString& out, Kind value, int fewest, char decimalSeparator) {
  if (value == 0 && std::signbit(value)) {
    out += "-0";
    return;
  }
  if (!std::isfinite(value) || value == 0) {
    out += FloatToStrGeneral(value, fewest, decimalSeparator);
    return;
  }
  char text[64];
  const char* end =
      std::to_chars(text, std::end(text), std::fabs(value), std::chars_format::scientific).ptr;
  const Decimal shortest = FromScientific(text, end);
  if (shortest.count < fewest && (std::is_same_v<Kind, Single> || !std::isnormal(value)))
    out += FloatToStrGeneral(value, fewest, decimalSeparator);
  else
    AppendGeneralText(out, shortest, std::signbit(value), std::max(fewest, shortest.count),
                      decimalSeparator);
}

constexpr int kSingleRoundTrip = 7;
constexpr int kExtendedRoundTrip = 18;

} // namespace

void AppendFloatRoundTrip(AnsiString& out, double value, char decimalSeparator) {
  AppendRoundTripText(out, value, kDoublePrecision, decimalSeparator);
}

void AppendFloatRoundTrip(AnsiString& out, Single value, char decimalSeparator) {
  AppendRoundTripText(out, value, kSingleRoundTrip, decimalSeparator);
}

void AppendFloatRoundTrip(AnsiString& out, Extended value, char decimalSeparator) {
  AppendRoundTripText(out, value, kExtendedRoundTrip, decimalSeparator);
}

namespace {

template <class Kind> AnsiString RoundTripText(Kind value, char decimalSeparator) {
  AnsiString out;
  AppendFloatRoundTrip(out, value, decimalSeparator);
  return out;
}

} // namespace

AnsiString FloatToStrRoundTrip(double value, char decimalSeparator) {
  return RoundTripText(value, decimalSeparator);
}

AnsiString FloatToStrRoundTrip(Single value, char decimalSeparator) {
  return RoundTripText(value, decimalSeparator);
}

AnsiString FloatToStrRoundTrip(Extended value, char decimalSeparator) {
  return RoundTripText(value, decimalSeparator);
}
