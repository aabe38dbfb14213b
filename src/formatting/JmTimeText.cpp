/*
 * Turns durations stored as Currency (raw = value × 10000) in hours or minutes into Polish text,
 * and reads typed text back. The formatter splits the value into hours and minutes and appends
 * unit words. The parser takes the numbers in front of D, H or G and M, plus a trailing number,
 * and rejects text with digits left over. Parsing needs StartDurationTextCharacters to have filled
 * the character sets first.
 */
#include "formatting/JmTimeText.h"

#include "formatting/FormatNumbers.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "util/JStrUtils.h"

#include <cstdint>
#include <vector>

using formatting_detail::Add;
using formatting_detail::DivRoundEven;
using formatting_detail::Int128;
using formatting_detail::Mul;
using formatting_detail::ToInt64;

namespace {

constexpr int kWorkDayHours = 8;
constexpr int kDayHours = 24;

// Unit words chosen by WordStyle: index 0 gives the long abbreviations, 1 single letters and 2 no
// words.
constexpr std::string_view kHoursWords[3] = {" godz.", " h ", ""};
constexpr std::string_view kMinutesWords[3] = {" min.", " m ", ""};

TCharSet& KeySet() {
  static TCharSet set;
  return set;
}

TCharSet& NumberSet() {
  static TCharSet set;
  return set;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A token at position 3 or later (1-based).
bool FromThird(std::string_view format, std::string_view token) {
  return format.size() > 2 && Pos(token, format.substr(2)) > 0;
}

// The first tag found in the order #Fmt0, #Fmt1, #Fmt2 wins; a format with none of them gets style
// 0.
int WordStyle(std::string_view format) {
  if (Pos("#Fmt0", format))
    return 0;
  if (Pos("#Fmt1", format))
    return 1;
  if (Pos("#Fmt2", format))
    return 2;
  return 0;
}

[[noreturn]] void Unreadable(std::string_view text) {
  throw EConvertError("Tekstu \""_a + AnsiString(text) + "\" nie można odczytać jako czasu."_a);
}

// ExtractTimeNumber, with the sign in front of the number kept and the literal ","
// of the half-hour text read as the decimal separator in every locale.
std::int64_t ExtractTimeNumber(std::string_view text, std::string_view token,
                               std::string_view alternative, bool& any, std::vector<bool>& used) {
  std::size_t p = 0;
  // p is the token's 0-based index, or the text's length for "END". p == 0 covers both a missing
  // token and one at the very start, where no number can precede it.
  if (token == "END") {
    p = text.size();
  } else {
    int at = Pos(token, text);
    if (at == 0 && !alternative.empty())
      at = Pos(alternative, text);
    p = at == 0 ? 0 : static_cast<std::size_t>(at - 1);
  }
  if (p == 0)
    return 0;
  // The number must touch the token or stand one blank before it, so a letter inside a word is
  // skipped: in "2 GODZ." the D follows O and gives no days.
  const char before = text[p - 1];
  if (before != ' ' && !IsDigit(before))
    return 0;
  const TCharSet& set = TimeNumberCharSet();
  std::size_t from = p;
  while (from > 0 && (set.Contains(text[from - 1]) || text[from - 1] == ','))
    --from;
  if (from > 0 && (text[from - 1] == '-' || text[from - 1] == '+'))
    --from;
  AnsiString number = RemoveChar(text.substr(from, p - from), ' ');
  if (number.empty() || number == "-" || number == "+")
    return 0;
  const char separator = FormatSettings().DecimalSeparator;
  // Commas always join the number and become the locale separator, so "2,5" reads as 2.5 (raw
  // 25000) in any locale.
  number = ReplaceChar(number, ',', separator);
  const std::int64_t value = Currency::FromText(number, separator).Raw;
  any = true;
  for (std::size_t i = from; i < p; ++i)
    used[i] = true;
  return value;
}

} // namespace

const TCharSet& DurationKeySet() {
  return KeySet();
}

const TCharSet& TimeNumberCharSet() {
  return NumberSet();
}

void StartDurationTextCharacters() {
  const char separator = FormatSettings().DecimalSeparator;
  TCharSet keys = TCharSet{'+', ',', '-', 'a', 'd', 'e', 'g', 'h', 'i', 'm', 'n', 'o', 'z'} +
                  TCharSet::Range('0', '9') + TCharSet{"ń"_a[0]};
  keys.Include(separator);
  TCharSet number = TCharSet{' '} + TCharSet::Range('0', '9');
  number.Include(separator);
  KeySet() = keys;
  NumberSet() = number;
}

void StopDurationTextCharacters() {
  KeySet() = {};
  NumberSet() = {};
}

void FormatTimeText(AnsiString& text, std::string_view timeFormat, bool displayText,
                    Currency value) {
  const AnsiString zeroText = TextBefore(TextAfter(timeFormat, '"'), '"');
  const bool inHours = timeFormat.substr(0, 2) != "TM";
  const bool plainNumber = !displayText && FromThird(timeFormat, "#v");
  const int style = WordStyle(timeFormat);
  if (plainNumber) {
    text = FloatToStr(value.ToExtended());
    return;
  }
  if (value.Raw == 0) {
    text = zeroText.empty() ? AnsiString("0") : zeroText;
    return;
  }
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  // In hour storage, 1.5 h (raw 15000) gives fraction 5000, hours 1 and minutes 30, with the
  // minutes rounded half to even. Minute storage rounds to whole minutes first, so 90 min gives 1
  // and 30.
  if (inHours) {
    const std::int64_t fraction = value.Raw % 10000;
    hours = (value.Raw - fraction) / 10000;
    minutes = ToInt64(DivRoundEven(Int128{fraction} * 60, 10000));
  } else {
    const std::int64_t total = ToInt64(DivRoundEven(value.Raw, 10000));
    hours = total / 60;
    minutes = total % 60;
  }
  text = style == 2 ? "0." : "";
  // Exactly half an hour past at least one whole hour is written as a decimal: "1,5 " followed by
  // the hours word.
  if (minutes == 30 && hours > 0) {
    text += IntToStr(hours);
    text += ",5 ";
    text += kHoursWords[style];
    return;
  }
  if (hours != 0) {
    text += IntToStr(hours);
    text += kHoursWords[style];
  } else if (style == 2) {
    text += "0";
  }
  if (minutes != 0) {
    text += IntToStr(minutes);
    text += kMinutesWords[style];
  }
}

AnsiString FormatTimeText(std::string_view timeFormat, bool displayText, Currency value) {
  AnsiString text;
  FormatTimeText(text, timeFormat, displayText, value);
  return text;
}

Currency ParseTimeText(std::string_view text, std::string_view timeFormat) {
  const bool inHours = timeFormat.substr(0, 2) == "TH";
  const std::int64_t hoursPerDay = FromThird(timeFormat, "#pd") ? kWorkDayHours : kDayHours;
  AnsiString upper = UpperCase(text);
  bool letters = false;
  for (char c : upper)
    letters = letters || (c >= 'A' && c <= 'Z');
  // "," stands for "H" in a minutes field ("1,30"), but not in a text with unit words, where it
  // is the decimal comma of "2,5  godz.".
  if (!inHours && !letters)
    upper = ReplaceChar(upper, ',', 'H');
  std::vector<bool> used(upper.size(), false);
  bool any = false;
  const std::int64_t days = ExtractTimeNumber(upper, "D", {}, any, used);
  std::int64_t hours = ExtractTimeNumber(upper, "H", "G", any, used);
  std::int64_t minutes = ExtractTimeNumber(upper, "M", {}, any, used);
  // When no unit letter took a number, the whole trimmed text is read as one plain number, and
  // empty text is 0.
  if (!any) {
    const AnsiString trimmed = Trim(text);
    if (trimmed.empty())
      return {};
    return Currency::FromText(trimmed, FormatSettings().DecimalSeparator);
  }
  // The trailing number goes to hours only in hours mode when no hours or minutes were read;
  // otherwise it goes to minutes, so "1H30" is 1 h 30 min.
  const std::int64_t last = ExtractTimeNumber(upper, "END", {}, any, used);
  if (last != 0) {
    if (minutes == 0 && hours == 0 && inHours)
      hours = last;
    else
      minutes = last;
  }
  // A digit that no extraction marked, like the 2 in "1H2X", rejects the whole text.
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (IsDigit(upper[i]) && !used[i])
      Unreadable(text);
  // Hours mode sums in sixtieths and divides by 60: "2H15" gives (20000 × 60 + 150000) / 60 =
  // 22500, which is 2.25 h. In minutes mode "1,30" becomes "1H30" and gives 10000 × 60 + 300000 =
  // 900000, which is 90 min.
  if (inHours) {
    const Int128 sixtieths = Add(Mul(Add(Mul(days, hoursPerDay), hours), 60), minutes);
    return Currency::FromRaw(ToInt64(DivRoundEven(sixtieths, 60)));
  }
  return Currency::FromRaw(
      ToInt64(Add(Add(Mul(hours, 60), Mul(Mul(days, 60), hoursPerDay)), minutes)));
}
