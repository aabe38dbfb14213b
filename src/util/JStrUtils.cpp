/*
 * Implements the shared text routines. Removing and replacing characters go through one mapping
 * helper, and the word routines walk the text with a helper that skips runs of delimiters or
 * non-delimiters. Stored values travel as point text ending in a type letter. The helpers work
 * with 0-based positions while the public routines hand out 1-based ones, converting at their
 * edge.
 */
#include "util/JStrUtils.h"

#include "platform/rtl/Decimal.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {

// Caps the length TextAfter returns; substr clips it to the rest of the text, so a shorter tail
// comes back whole.
constexpr std::size_t kTextAfterLimit = 255;

// Copies s with `to` in place of each `from`; an empty `to` deletes the character, which is how
// RemoveChar works.
AnsiString Mapped(std::string_view s, char from, std::string_view to) {
  AnsiString out;
  out.reserve(s.size());
  for (char c : s)
    if (c == from)
      out.append(to);
    else
      out += c;
  return out;
}

// Position (0-based) of the first character at or after `at` for which `inSet` equals `wanted`.
std::size_t Skip(std::string_view s, std::size_t at, const TCharSet& set, bool wanted) {
  // Stops at the end of s, so a start at or past the end comes back unchanged.
  while (at < s.size() && set.Contains(s[at]) == wanted)
    ++at;
  return at;
}

// A stored number with "." as the decimal point, read straight to the double it was written from;
// 0 for anything else.
double PointTextToNumber(std::string_view text) {
  double number = 0;
  return TryPointTextToDouble(text, number) ? number : 0;
}

} // namespace

int CharPosFrom(std::string_view s, char ch, int start) {
  // Example: s "a;b", ch ';', start 0 becomes 1, find from index 0 gives 1, returned as 2; start 3
  // finds nothing and gives 4; start 4 exceeds the size 3 and gives 0.
  start = std::max(start, 1);
  if (static_cast<std::size_t>(start) > s.size())
    return 0;
  const std::size_t at = s.find(ch, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? static_cast<int>(s.size()) + 1 : static_cast<int>(at) + 1;
}

AnsiString RemoveChar(std::string_view s, char ch) {
  return Mapped(s, ch, {});
}

AnsiString RemoveCharsInSet(std::string_view s, const TCharSet& set) {
  AnsiString out;
  out.reserve(s.size());
  std::copy_if(s.begin(), s.end(), std::back_inserter(out),
               [&](char c) { return !set.Contains(c); });
  return out;
}

AnsiString ReplaceChar(std::string_view s, char oldChar, char newChar) {
  AnsiString out(s);
  std::replace(out.begin(), out.end(), oldChar, newChar);
  return out;
}

AnsiString TextBefore(std::string_view s, char ch) {
  return AnsiString(s.substr(0, s.find(ch)));
}

AnsiString TextAfter(std::string_view s, char ch) {
  // Example: "key=value" with '=' gives "value"; when ch is the last character, substr from at + 1
  // is still valid and gives empty text.
  const std::size_t at = s.find(ch);
  return at == std::string_view::npos ? AnsiString()
                                      : AnsiString(s.substr(at + 1, kTextAfterLimit));
}

// With no close the whole tail after open comes back, up to 255 characters; with no open the
// result is empty.
AnsiString TextBetween(std::string_view s, char open, char close) {
  return TextBefore(TextAfter(s, open), close);
}

int CountCharButLast(std::string_view s, char ch) {
  // s.end() - 1 leaves the last character out; the empty check keeps that iterator inside the
  // text.
  return s.empty() ? 0 : static_cast<int>(std::count(s.begin(), s.end() - 1, ch));
}

AnsiString ReplaceText(std::string_view s, std::string_view oldText, std::string_view newText) {
  return StringReplace(s, oldText, newText, rfReplaceAll);
}

AnsiString JoinWith(std::string_view a, std::string_view b, std::string_view sep) {
  if (a.empty())
    return AnsiString(b);
  if (b.empty())
    return AnsiString(a);
  AnsiString out(a);
  return out.append(sep).append(b);
}

AnsiString EmptyToUnderscore(std::string_view s) {
  return s.empty() ? "_" : AnsiString(s);
}

AnsiString UnderscoreToEmpty(std::string_view s) {
  return s == "_" ? AnsiString() : AnsiString(s);
}

AnsiString RepeatChar(char ch, int count) {
  return count > 0 ? AnsiString(static_cast<std::size_t>(count), ch) : AnsiString();
}

AnsiString PadLeft(char ch, std::string_view s, int length) {
  // A length at or below the size of s gives a zero or negative count, which RepeatChar turns into
  // no padding.
  return RepeatChar(ch, length - static_cast<int>(s.size())).append(s);
}

AnsiString FitRight(std::string_view s, int length, char ch) {
  // Example: "12345" with length 3 gives "345"; a negative length skips the cut and PadLeft
  // returns s unchanged.
  if (length >= 0 && s.size() > static_cast<std::size_t>(length))
    return AnsiString(s.substr(s.size() - static_cast<std::size_t>(length)));
  return PadLeft(ch, s, length);
}

AnsiString SemicolonsToLines(std::string_view s) {
  // Each ';' becomes CR LF; LinesToSemicolons turns only the CR LF pair back, leaving a lone CR or
  // LF as it is.
  return Mapped(s, ';', "\r\n");
}

AnsiString LinesToSemicolons(std::string_view s) {
  return ReplaceText(s, "\r\n", ";");
}

int CountWords(std::string_view s, const TCharSet& delims) {
  int count = 0;
  // Each pass skips a delimiter run to a word start, counts the word, then skips past it; "
  // ab,,c" with space and comma as delimiters counts 2.
  for (std::size_t at = Skip(s, 0, delims, true); at < s.size(); at = Skip(s, at, delims, true)) {
    ++count;
    at = Skip(s, at, delims, false);
  }
  return count;
}

int NthWordStart(int n, std::string_view s, const TCharSet& delims) {
  int count = 0;
  // An n below 1 never equals the incremented count, so the loop runs to the end and gives 0.
  for (std::size_t at = Skip(s, 0, delims, true); at < s.size(); at = Skip(s, at, delims, true)) {
    if (++count == n)
      return static_cast<int>(at) + 1;
    at = Skip(s, at, delims, false);
  }
  return 0;
}

AnsiString NthWord(int n, std::string_view s, const TCharSet& delims) {
  const int start = NthWordStart(n, s, delims);
  if (start == 0)
    return {};
  const std::size_t from = static_cast<std::size_t>(start - 1);
  // The word ends at the next delimiter or at the end of s.
  return AnsiString(s.substr(from, Skip(s, from, delims, false) - from));
}

AnsiString FloatToPointText(Extended x) {
  return FloatToStrRoundTrip(static_cast<double>(x), '.');
}

AnsiString VariantToStoreText(const Variant& v) {
  switch (v.VarType()) {
  case TVarType::Empty:
  case TVarType::Null:
    return {};
  case TVarType::Single:
  case TVarType::Double:
  case TVarType::Currency:
    // The final letter lets StoreTextToVariant tell a float or currency from a date; Single and
    // Currency both come back as a double.
    return FloatToPointText(v.AsExtended()) + "C";
  case TVarType::Date:
    return FloatToPointText(v.AsDateTime()) + "D";
  default:
    // every integer kind in full: 64-bit and unsigned 32-bit values keep all their digits
    return VarToStr(v);
  }
}

Variant StoreTextToVariant(const Variant& v) {
  const AnsiString text = VarToStr(v);
  // The text without its last character, used only when that character is the type letter.
  const std::string_view body(text.data(), text.empty() ? 0 : text.size() - 1);
  // find gives the first 'C', so a text holding a 'C' before its end, such as "C1C", is not read
  // as a number and comes back unchanged.
  if (!text.empty() && text.find('C') == text.size() - 1)
    return Variant(PointTextToNumber(body));
  if (!text.empty() && text.find('D') == text.size() - 1)
    return Variant::FromDate(PointTextToNumber(body));
  return v;
}

Variant TextToDateTimeValue(const Variant& v) {
  // A date or float is already a date-time number and is passed on as a double.
  if (v.IsDate() || v.IsFloat())
    return Variant(v.AsDouble());
  const TFormatSettings& settings = FormatSettings();
  // Example with thousand separator '.' and decimal separator ',': "45.418,5" becomes "45418.5"
  // and is read as 45418.5; a text that is no number falls to the date conversion.
  const AnsiString text = ReplaceChar(RemoveChar(VarToStr(v), settings.ThousandSeparator),
                                      settings.DecimalSeparator, '.');
  Extended number;
  if (TryPointTextToFloat(text, number))
    return Variant(static_cast<double>(number));
  return Variant(v.AsDateTime());
}

bool VariantHasValue(const Variant& v) {
  return !v.IsNull() && !v.IsEmpty();
}

AnsiString NewGuidText(bool compact) {
  TGUID guid;
  if (!CreateGUID(guid))
    return {};
  const AnsiString text = GUIDToString(guid);
  // Compact drops the braces and hyphens, leaving only the hex digits.
  return compact ? RemoveCharsInSet(text, TCharSet{'{', '}', '-'}) : text;
}

AnsiString NewGuidText() {
  return NewGuidText(false);
}

double RoundAwayFromZero(double x, std::int8_t digit) {
  SetRoundMode(TRoundingMode::Down);
  double power = 1;
  for (int i = 0; i < std::abs(digit); ++i)
    power *= 10;
  if (digit < 0)
    power = 1 / power;
  // Example: x 1250, digit 2: power 100, 12.5 + 0.5 = 13, truncated 13, result 1300; x -1249 gives
  // 12.99, truncated 12, result -1200.
  const double magnitude = std::trunc(std::fabs(x) / power + 0.5) * power;
  SetRoundMode(TRoundingMode::Nearest);
  return x < 0 ? -magnitude : magnitude;
}
