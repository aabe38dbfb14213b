/*
 * Expands Format patterns. The main loop copies literal text, turns "%%" into a percent sign, and
 * hands each directive to ReadDirective and then Render, which checks the argument's kind and
 * passes it to Integer, the string case or Floating; width padding comes last. Arguments are taken
 * through one running position that an explicit index resets. Any malformed directive or unfitting
 * argument ends in Invalid, which throws EConvertError quoting the whole pattern.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"

#include <cctype>
#include <cstdio>

namespace {

// A parsed directive. An index, width or precision of -1 means that part was absent, and the type
// is kept in lower case, so "%D" acts as "%d".
struct Directive {
  int index = -1;
  bool leftAlign = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

[[noreturn]] void Invalid(std::string_view pattern) {
  throw EConvertError("Niepoprawny format \""_a + AnsiString(pattern) +
                      "\" lub niezgodny z nim argument."_a);
}

// Returns -1 when there are no digits at `at`. It stops taking digits once the value reaches
// 100000, so the number stays below 1000000 and any further digits are left for the caller.
int ReadNumber(std::string_view pattern, std::size_t& at) {
  int value = 0;
  const std::size_t start = at;
  while (at < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[at])) &&
         value < 100000)
    value = value * 10 + (pattern[at++] - '0');
  return at == start ? -1 : value;
}

// Parses the directive after '%'; `at` ends on the character after its type.
Directive ReadDirective(std::string_view pattern, std::size_t& at) {
  Directive d;
  const std::size_t start = at;
  // A leading number is an index only when ':' follows it. Otherwise `at` is rewound so that, as
  // in "%5d", the same digits are read again as the width.
  const int index = ReadNumber(pattern, at);
  if (index >= 0 && at < pattern.size() && pattern[at] == ':') {
    d.index = index;
    ++at;
  } else {
    at = start;
  }
  if (at < pattern.size() && pattern[at] == '-') {
    d.leftAlign = true;
    ++at;
  }
  d.width = ReadNumber(pattern, at);
  if (at < pattern.size() && pattern[at] == '.') {
    ++at;
    d.precision = ReadNumber(pattern, at);
    if (d.precision < 0)
      Invalid(pattern);
  }
  // A pattern that ends inside a directive, such as one ending in a lone '%', has no type and is
  // rejected.
  if (at >= pattern.size())
    Invalid(pattern);
  d.type = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[at++])));
  return d;
}

// Builds the text right to left by inserting at the front; the do-while makes zero give "0" rather
// than empty text.
AnsiString Digits(std::uint64_t value, unsigned base) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  AnsiString text;
  do {
    text.insert(text.begin(), kDigits[value % base]);
    value /= base;
  } while (value != 0);
  return text;
}

// For 'x', a negative Int64 keeps all 64 bits while any other kind is cut to 32, so -1 gives
// "FFFFFFFFFFFFFFFF" or "FFFFFFFF". Negating through unsigned subtraction also covers the most
// negative Int64.
AnsiString Integer(const Variant& arg, const Directive& d) {
  std::uint64_t magnitude;
  bool negative = false;
  if (arg.VarType() == TVarType::UInt64) {
    magnitude = arg.AsUInt64();
  } else {
    const std::int64_t value = arg.AsInt64();
    if (d.type == 'x') // negative values in two's complement of their own width
      magnitude = arg.VarType() == TVarType::Int64 ? static_cast<std::uint64_t>(value)
                                                   : static_cast<std::uint32_t>(value);
    else if ((negative = value < 0))
      magnitude = 0 - static_cast<std::uint64_t>(value);
    else
      magnitude = static_cast<std::uint64_t>(value);
  }
  AnsiString digits = Digits(magnitude, d.type == 'x' ? 16 : 10);
  // Precision pads with zeros after the sign: -5 under "%.3d" gives "-005".
  if (d.precision > static_cast<int>(digits.size()))
    digits.insert(0, static_cast<std::size_t>(d.precision) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

// Works leftwards from the '.', so inserting a separator never shifts the positions still to come.
// "-1234567.89" gets a separator before "567" and one before "234", and the sign is never split
// from the first group. This must run before '.' becomes the locale's separator.
AnsiString Grouped(const AnsiString& fixed, char thousands) {
  const std::size_t sign = fixed[0] == '-' ? 1 : 0;
  std::size_t end = fixed.find('.');
  if (end == AnsiString::npos)
    end = fixed.size();
  AnsiString out = fixed;
  for (std::size_t at = end; at > sign + 3; at -= 3)
    out.insert(at - 3, 1, thousands);
  return out;
}

AnsiString Floating(const Variant& arg, const Directive& d) {
  const Extended value = arg.AsExtended();
  const TFormatSettings& settings = FormatSettings();
  if (d.type == 'g')
    return FloatToStrGeneral(value, d.precision < 0 ? 15 : d.precision, settings.DecimalSeparator);
  char buffer[128];
  AnsiString text;
  if (d.type == 'e') {
    const int digits = d.precision < 0 ? 15 : std::max(1, d.precision);
    std::snprintf(buffer, sizeof buffer, "%.*LE", digits - 1, value);
    text = buffer;
    // a three-digit exponent, as the platform writes it
    const std::size_t e = text.find('E');
    // printf always writes a sign after 'E', so the exponent digits start at e + 2; "1.5E+20"
    // becomes "1.5E+020".
    if (e != AnsiString::npos && text.size() - e - 2 < 3)
      text.insert(e + 2, 3 - (text.size() - e - 2), '0');
  } else {
    const int n =
        std::snprintf(buffer, sizeof buffer, "%.*Lf", d.precision < 0 ? 2 : d.precision, value);
    // snprintf returns the full length even when it truncated. A result of 128 or more, which huge
    // values can reach in fixed form, is written again into a string of that size, with one extra
    // byte given for the terminator.
    text = n < static_cast<int>(sizeof buffer) ? AnsiString(buffer) : AnsiString();
    if (text.empty()) { // beyond the buffer: let the library size it
      text.resize(static_cast<std::size_t>(n));
      std::snprintf(text.data(), text.size() + 1, "%.*Lf", d.precision < 0 ? 2 : d.precision,
                    value);
    }
    if (d.type == 'n')
      text = Grouped(text, settings.ThousandSeparator);
  }
  for (char& c : text)
    if (c == '.')
      c = settings.DecimalSeparator;
  return text;
}

AnsiString Render(const Variant& arg, const Directive& d, std::string_view pattern) {
  switch (d.type) {
  case 'd':
  case 'x':
    if (!arg.IsOrdinal())
      Invalid(pattern);
    return Integer(arg, d);
  case 's': {
    if (!arg.IsString())
      Invalid(pattern);
    AnsiString text = arg.AsString();
    if (d.precision >= 0 && static_cast<std::size_t>(d.precision) < text.size())
      text.resize(static_cast<std::size_t>(d.precision));
    return text;
  }
  case 'f':
  case 'n':
  case 'e':
  case 'g':
    if (!arg.IsNumeric())
      Invalid(pattern);
    return Floating(arg, d);
  default:
    Invalid(pattern);
  }
}

} // namespace

AnsiString Format(std::string_view pattern, std::span<const Variant> args) {
  AnsiString out;
  out.reserve(pattern.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t percent = pattern.find('%', at);
    out.append(pattern.substr(at, percent - at));
    if (percent == std::string_view::npos)
      break;
    at = percent + 1;
    if (at < pattern.size() && pattern[at] == '%') {
      out += '%';
      ++at;
      continue;
    }
    const Directive d = ReadDirective(pattern, at);
    // An explicit index moves the running position, so "%1:s %s" takes argument 1 and then
    // argument 2.
    if (d.index >= 0)
      next = static_cast<std::size_t>(d.index);
    if (next >= args.size())
      Invalid(pattern);
    AnsiString text = Render(args[next++], d, pattern);
    // Width is a minimum and longer text is never cut. With '-' the spaces go on the right,
    // otherwise on the left.
    if (d.width > static_cast<int>(text.size()))
      text.insert(d.leftAlign ? text.size() : 0, static_cast<std::size_t>(d.width) - text.size(),
                  ' ');
    out += text;
  }
  return out;
}
