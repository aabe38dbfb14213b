/*
 * Formats a TDateTime by a pattern of specifier letters and parses text back into one, using the
 * separators, names and formats of a TFormatSettings. Formatter decodes the value once in its
 * constructor. Append then walks the pattern: it copies quoted text, writes the am/pm half, and
 * hands each run of one letter to Specifier, which may step once into a format of the settings.
 * Parsing tries the date order of the short date format, then day.month.year with dots, and last a
 * time alone.
 */
#include "platform/rtl/DateTimeFormat.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/TextScanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

namespace {

char Lower(char c) {
  // Only A..Z is lowered; other bytes, such as Polish capitals, stay as they are.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c) {
  return Lower(c) >= 'a' && Lower(c) <= 'z';
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// The length of the "am/pm" or "a/p" at the start of the text, or 0.
std::size_t AmPmLength(std::string_view text) {
  // The match ignores case, so "AM/PM", "Am/pm" and "A/P" all count.
  for (const std::string_view marker : {"am/pm", "a/p"}) {
    if (text.size() < marker.size())
      continue;
    std::size_t i = 0;
    while (i < marker.size() && Lower(text[i]) == marker[i])
      ++i;
    if (i == marker.size())
      return marker.size();
  }
  return 0;
}

// Where the quoted text opening at `open` ends: its closing quote, or the end of the pattern.
std::size_t ClosingQuote(std::string_view pattern, std::size_t open) {
  // find answers npos when there is no closing quote, and min turns that into the pattern's end.
  // An unclosed quote therefore takes the rest of the pattern as text.
  return std::min(pattern.find(pattern[open], open + 1), pattern.size());
}

// How many letters the specifier starting at `at` spans: a run of one letter, case-insensitive.
std::size_t RunLength(std::string_view pattern, std::size_t at) {
  const char letter = Lower(pattern[at]);
  // c and i stand alone, so "cc" is two c specifiers.
  if (letter == 'c' || letter == 'i')
    return 1;
  std::size_t run = 1;
  while (at + run < pattern.size() && Lower(pattern[at + run]) == letter)
    ++run;
  return run;
}

bool HasAmPm(std::string_view pattern) {
  // Quoted text is skipped, so a literal "'am/pm'" does not switch the hours to 12-hour form.
  for (std::size_t at = 0; at < pattern.size();)
    if (IsQuote(pattern[at]))
      at = ClosingQuote(pattern, at) + 1;
    else if (AmPmLength(pattern.substr(at)) > 0)
      return true;
    else
      ++at;
  return false;
}

class Formatter {
 public:
  Formatter(TDateTime value, const TFormatSettings& settings)
      : settings_(settings), date_(DecodeDate(value)), time_(DecodeTime(value)),
        dayOfWeek_(DayOfWeek(value)), isoDay_(DayOfTheWeekIso(value)),
        isoWeek_(IsoWeekOfTheYear(value, isoYear_)) {}

  void Append(std::string_view pattern, bool nested) {
    // The 12-hour choice holds for this pattern only; a nested format decides for itself.
    const bool twelveHour = HasAmPm(pattern);
    bool afterHour = false;
    for (std::size_t at = 0; at < pattern.size();) {
      const char c = pattern[at];
      const char letter = Lower(c);
      if (IsQuote(c)) {
        const std::size_t close = ClosingQuote(pattern, at);
        result += pattern.substr(at + 1, close - at - 1);
        at = close + 1;
        afterHour = false;
        continue;
      }
      if (const std::size_t length = AmPmLength(pattern.substr(at))) {
        const bool afternoon = time_.Hour >= 12;
        // The half is written in the letter case of the pattern: "AM/PM" gives "PM".
        result += length == 5 ? pattern.substr(at + (afternoon ? 3 : 0), 2)
                              : pattern.substr(at + (afternoon ? 2 : 0), 1);
        at += length;
        afterHour = false;
        continue;
      }
      const std::size_t run = RunLength(pattern, at);
      if (Specifier(letter, run, nested, twelveHour, afterHour)) {
        at += run;
      } else {
        // A letter that names no specifier, or any other character, is copied alone.
        result += c;
        ++at;
      }
      // Only letters change afterHour. In "hh:mm" the colon keeps mm as minutes, while in
      // "hh'h'mm" the quote resets it and mm is the month.
      if (IsLetter(c))
        afterHour = letter == 'h';
    }
  }

  // Holds the text built so far; FormatDateTime returns it after Append.
  AnsiString result;

 private:
  // Appends the specifier a run of `count` letters names; false when the letter names none.
  bool Specifier(char letter, std::size_t count, bool nested, bool twelveHour, bool afterHour) {
    switch (letter) {
    case 'd':
      // d and dd give the day number, ddd and dddd the day names with Sunday first, ddddd the
      // short date format and six or more the long one.
      if (count <= 2)
        Number(date_.Day, count);
      else if (count <= 4)
        result += (count == 3 ? settings_.ShortDayNames : settings_.LongDayNames)[dayOfWeek_ - 1];
      else
        Nested(count == 5 ? settings_.ShortDateFormat : settings_.LongDateFormat, nested);
      return true;
    case 'm':
      // m and mm mean minutes only right after an hour. mmm gives the short month name and four or
      // more the long one.
      if (afterHour && count <= 2)
        Number(time_.Minute, count);
      else if (count <= 2)
        Number(date_.Month, count);
      else
        result +=
            (count == 3 ? settings_.ShortMonthNames : settings_.LongMonthNames)[date_.Month - 1];
      return true;
    case 'y':
      Year(date_.Year, count);
      return true;
    case 'k':
      Year(isoYear_, count);
      return true;
    case 'h':
      // (h + 11) % 12 + 1 maps 0 to 12, 13 to 1 and 12 to 12.
      Number(twelveHour ? (time_.Hour + 11) % 12 + 1 : time_.Hour, count);
      return true;
    case 'n':
      Number(time_.Minute, count);
      return true;
    case 's':
      Number(time_.Second, count);
      return true;
    case 'z':
      // z writes the millisecond unpadded; zz and longer always write three digits.
      Number(time_.Millisecond, count == 1 ? 1 : 3);
      return true;
    case 'w':
      Number(isoWeek_, count);
      return true;
    case 'i':
      Number(isoDay_, 1);
      return true;
    case 't':
      Nested(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, nested);
      return true;
    case 'c':
      // Inside a nested format c writes nothing. At the top level it writes the short date, then
      // the long time unless the time is exactly midnight.
      if (!nested) {
        Append(settings_.ShortDateFormat, true);
        if (time_ != TTimeParts{0, 0, 0, 0}) {
          result += ' ';
          Append(settings_.LongTimeFormat, true);
        }
      }
      return true;
    case '/':
      result += settings_.DateSeparator;
      return true;
    case ':':
      result += settings_.TimeSeparator;
      return true;
    default:
      return false;
    }
  }

  // A format of the locale naming a format again would never end, so the nesting stops here.
  void Nested(std::string_view format, bool nested) {
    if (!nested)
      Append(format, true);
  }

  void Year(int year, std::size_t count) {
    // y and yy give the last two digits of the year and longer runs give four, so year 5 gives
    // "05" or "0005".
    if (count <= 2)
      Number(year % 100, 2);
    else
      Number(year, 4);
  }

  void Number(int value, std::size_t width) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    // A wider number is written whole, never cut.
    if (length < width)
      result.append(width - length, '0');
    result.append(digits, end);
  }

  const TFormatSettings& settings_;
  TDateParts date_;
  TTimeParts time_;
  int dayOfWeek_;
  int isoDay_;
  // isoYear_ is declared before isoWeek_, so its 0 is set first and the isoWeek_ initializer then
  // writes the ISO year through the reference. If it were declared after, the 0 would overwrite
  // that year.
  int isoYear_ = 0;
  int isoWeek_;
};

struct DateForm {
  std::array<char, 3> order; // of 'y', 'm' and 'd'
  char separator;
};

// The order of year, month and day in the short date format, if it names all three.
std::optional<DateForm> LocaleDateForm(const TFormatSettings& settings) {
  // The first y, m and d outside quotes fix the order: "dd.MM.yyyy" gives d, m, y. The separator
  // comes from DateSeparator, not from the format text.
  const std::string_view format = settings.ShortDateFormat;
  std::string order;
  for (std::size_t at = 0; at < format.size(); ++at) {
    const char letter = Lower(format[at]);
    // The loop's ++at then steps past the closing quote.
    if (IsQuote(letter))
      at = ClosingQuote(format, at);
    else if ((letter == 'y' || letter == 'm' || letter == 'd') &&
             order.find(letter) == std::string::npos)
      order += letter;
  }
  if (order.size() != 3)
    return std::nullopt;
  return DateForm{{order[0], order[1], order[2]}, settings.DateSeparator};
}

bool ReadDate(TTextScanner& scanner, const DateForm& form, TDateParts& date) {
  for (std::size_t i = 0; i < form.order.size(); ++i) {
    if (i > 0 && !scanner.Skip(form.separator))
      return false;
    switch (form.order[i]) {
    case 'y':
      // A year answered as 2 gets a century: "24" is 2024 and "75" is 1975. Any answer other than
      // 2 or 4 fails.
      switch (scanner.Number(2, 4, date.Year)) {
      case 2:
        date.Year += date.Year < 50 ? 2000 : 1900;
        break;
      case 4:
        break;
      default:
        return false;
      }
      break;
    case 'm':
      if (!scanner.Number(1, 2, date.Month))
        return false;
      break;
    default:
      if (!scanner.Number(1, 2, date.Day))
        return false;
    }
  }
  return true;
}

bool ReadTime(TTextScanner& scanner, char separator, TTimeParts& time) {
  time = {0, 0, 0, 0};
  // The hour takes one or two digits and the minutes exactly two, so "7:05", "07:05:09" and
  // "07:05:09.120" all read. A separator after the minutes demands seconds.
  if (!scanner.Number(1, 2, time.Hour) || !scanner.Skip(separator) ||
      !scanner.Number(2, 2, time.Minute))
    return false;
  if (!scanner.Skip(separator))
    return true;
  if (!scanner.Number(2, 2, time.Second))
    return false;
  // Without a dot the time ends after the seconds; a dot must be followed by three digits.
  return !scanner.Skip('.') || scanner.Number(3, 3, time.Millisecond);
}

// Answers nothing when the text does not have the shape of the date form (and an optional time);
// otherwise whether its date and time are valid.
std::optional<bool> ReadDateTime(std::string_view text, const DateForm& form, char timeSeparator,
                                 TDateTime& out) {
  TTextScanner scanner(text);
  TDateParts date{};
  TTimeParts time{0, 0, 0, 0};
  // A time after the date counts only when SkipBlanks and ReadTime both succeed. Anything left
  // over means the text does not have this shape.
  if (!ReadDate(scanner, form, date) ||
      (!scanner.AtEnd() && !(scanner.SkipBlanks() && ReadTime(scanner, timeSeparator, time))) ||
      !scanner.AtEnd())
    return std::nullopt;
  // Once the shape fits, the answer is final even when it is false. With a d.m.y locale,
  // "31.02.2024" fails here and no other form is tried.
  return TryEncodeDateTime(date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second,
                           time.Millisecond, out);
}

std::string_view TrimBlanks(std::string_view text) {
  // Only space characters are trimmed.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

AnsiString FormatDateTime(std::string_view pattern, TDateTime value,
                          const TFormatSettings& settings) {
  Formatter formatter(value, settings);
  formatter.Append(pattern.empty() ? "c" : pattern, false);
  return formatter.result;
}

AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

AnsiString DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("ddddd", value, settings);
}

AnsiString TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("tt", value, settings);
}

bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& settings) {
  // This form reads "05.03.2024 14:30" as 5 March.
  static constexpr DateForm kDotted{{'d', 'm', 'y'}, '.'};
  text = TrimBlanks(text);
  // The locale form answers nothing when its format lacks y, m or d, or when the text does not fit
  // it. The dotted form comes next.
  if (const auto locale = LocaleDateForm(settings))
    if (const auto valid = ReadDateTime(text, *locale, settings.TimeSeparator, out))
      return *valid;
  if (const auto valid = ReadDateTime(text, kDotted, settings.TimeSeparator, out))
    return *valid;
  TTextScanner scanner(text);
  TTimeParts time;
  // A bare time gives a value in [0, 1), which is a time on 1899-12-30.
  return ReadTime(scanner, settings.TimeSeparator, time) && scanner.AtEnd() &&
         TryEncodeTime(time.Hour, time.Minute, time.Second, time.Millisecond, out);
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime result;
  if (!TryStrToDateTime(text, result, settings))
    throw EConvertError("Tekst \"" + AnsiString(text) + "\" nie jest poprawną datą ani godziną."_a);
  return result;
}
