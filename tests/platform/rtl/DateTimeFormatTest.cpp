/*
 * Tests FormatDateTime, DateTimeToStr and its siblings, and StrToDateTime with TryStrToDateTime,
 * all against the Polish default settings. Each table row pairs a UTF-8 pattern and a Moment with
 * the expected UTF-8 text. The rows cover padded and unpadded fields, locale names and formats,
 * am/pm markers, quoting, ISO weeks, and when mm means minutes. The reading tests check which
 * texts parse and that refused texts leave the output untouched. Changing the date order and
 * separators in TFormatSettings must steer both directions.
 */
#include "platform/rtl/DateTimeFormat.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct Moment {
  // The time fields default to zero, so a row can give only a date.
  int year, month, day, hour = 0, minute = 0, second = 0, ms = 0;
  // Expected values go through EncodeDateTime, so they follow the same calendar as the code under
  // test.
  TDateTime Value() const { return EncodeDateTime(year, month, day, hour, minute, second, ms); }
};

// A Tuesday morning with every field below ten, so that padding shows.
constexpr Moment kTuesday{2024, 3, 5, 7, 8, 9, 4};
constexpr Moment kAfternoon{2026, 12, 12, 13, 7, 5, 42};

struct FormatRow {
  const char* pattern; // UTF-8, like the expected text
  Moment moment;
  const char* expected;
};

void ExpectFormats(const FormatRow& row) {
  SCOPED_TRACE(row.pattern);
  // Patterns go in through Utf8ToAnsi and the result comes back through AnsiToUtf8, because
  // FormatDateTime works on Windows-1250 text while the tables are written in UTF-8.
  EXPECT_EQ(AnsiToUtf8(FormatDateTime(Utf8ToAnsi(row.pattern), row.moment.Value())), row.expected);
}

// "d/m/y" gives "5-3-24" because '/' prints the locale's date separator, which is '-' by default.
// An empty pattern formats like "c". "c" drops the time only at exact midnight: a 4 ms time still
// prints 00:00:00, since it shows whole seconds. Letters match in either case, as "DdDd" shows,
// and an unclosed quote prints the rest of the pattern. In the ISO rows, 2024-12-30 is day 1 of
// week 1 of 2025.
const FormatRow kPatterns[] = {
    {"yyyy-mm-dd_hh-nn", kAfternoon, "2026-12-12_13-07"},
    {"YYYY-MM-DD HH:MM:SS.zzz", kTuesday, "2024-03-05 07:08:09.004"},
    {"YYYY-MM-DD", kTuesday, "2024-03-05"},
    {"d \"marca\" yyyy", kTuesday, "5 marca 2024"},
    {"d.m.yy h:n:s.z", kTuesday, "5.3.24 7:8:9.4"},
    {"d/m/y", kTuesday, "5-3-24"},
    {"yyyy", {1, 1, 1}, "0001"},
    {"yy zzz", {2005, 1, 1}, "05 000"},
    // Names of the locale.
    {"MMMM", kTuesday, "marzec"},
    {"mmmmm", kTuesday, "marzec"},
    {"mmm", {2024, 10, 1}, "paź"},
    {"mmmm", {2024, 10, 1}, "październik"},
    {"dddd", {2024, 3, 6}, "środa"},
    {"DdDd", kTuesday, "wtorek"},
    {"ddd", kTuesday, "wt."},
    // Formats of the locale.
    {"ddddd", kTuesday, "2024-03-05"},
    {"dddddd", kTuesday, "wtorek, 2024-03-05"},
    {"t", kTuesday, "07:08"},
    {"tt", kTuesday, "07:08:09"},
    {"c", kTuesday, "2024-03-05 07:08:09"},
    {"", kTuesday, "2024-03-05 07:08:09"},
    {"c", {2024, 3, 5}, "2024-03-05"},
    {"c", {2024, 3, 5, 0, 0, 0, 4}, "2024-03-05 00:00:00"},
    // Half of the day.
    {"h:nn am/pm", kAfternoon, "1:07 pm"},
    {"hh AM/PM", kTuesday, "07 AM"},
    {"h a/p", {2024, 3, 5, 0, 30}, "12 a"},
    {"h A/P", {2024, 3, 5, 12, 30}, "12 P"},
    {"hh \"am/pm\"", kAfternoon, "13 am/pm"},
    // Quoted and other text.
    {"'d' d", kTuesday, "d 5"},
    {"\"hh:mm\" hh", kTuesday, "hh:mm 07"},
    {"\"'\"yy'\"'", kTuesday, "'24\""},
    {"\"abc", kTuesday, "abc"},
    {"x[yyyy]!", kTuesday, "x[2024]!"},
    {"yyyy-mm-dd hh:nn", {1899, 12, 29, 6}, "1899-12-29 06:00"},
    // ISO-8601 weeks.
    {"kkkk-'W'ww-i", {2024, 12, 30}, "2025-W01-1"},
    {"kkkk-'W'ww-i", {2020, 12, 31}, "2020-W53-4"},
    {"kk/w/i", {2021, 1, 3}, "20-53-7"},
    {"w ii", {2024, 12, 30}, "1 11"},
};

TEST(FormatDateTime, FormatsPatterns) {
  for (const auto& row : kPatterns)
    ExpectFormats(row);
}

// "m" and "mm" are the minute right after an hour, with only non-letters between.
const FormatRow kMinuteOrMonth[] = {
    {"hh:mm", kTuesday, "07:08"},
    {"hh mm", kTuesday, "07 08"},
    {"h-m", kTuesday, "7-8"},
    {"hh:mm:ss", kTuesday, "07:08:09"},
    {"mm hh mm", kTuesday, "03 07 08"},
    {"hh:mmm", kTuesday, "07:mar"},
    {"hh x mm", kTuesday, "07 x 03"},
    {"hh\"h\"mm", kTuesday, "07h03"},
    {"hh:nn mm", kTuesday, "07:08 03"},
    {"hh:mm:mm", kTuesday, "07:08:03"},
    {"HH:MM AM/PM", kAfternoon, "01:07 PM"},
};

// "hh:mmm" is a month name, because mmm is never minutes. "hh x mm" is a month, because the letter
// x stands between. In "hh:nn mm" the preceding field is a minute, not an hour. In "hh:mm:mm" only
// the first mm follows the hour.
TEST(FormatDateTime, ReadsMmAfterAnHourAsMinutes) {
  for (const auto& row : kMinuteOrMonth)
    ExpectFormats(row);
}

TEST(FormatDateTime, RejectsValuesOutsideTheCalendar) {
  // NaN, infinity and day counts outside the supported calendar must throw instead of producing
  // text.
  for (const double value : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -693594.0, 2958466.0}) {
    SCOPED_TRACE(value);
    EXPECT_THROW(FormatDateTime("yyyy", value), EConvertError);
  }
}

TEST(FormatDateTime, FollowsTheLocale) {
  TFormatSettings slashes = TFormatSettings::Polish();
  slashes.DateSeparator = '/';
  slashes.TimeSeparator = '.';
  slashes.ShortDateFormat = "dd/mm/yyyy";
  const TDateTime value = kTuesday.Value();
  // An explicit settings argument applies only to that call; the next call without one still
  // formats with the Polish defaults.
  EXPECT_EQ(FormatDateTime("c", value, slashes), "05/03/2024 07.08.09");
  EXPECT_EQ(FormatDateTime("c", value), "2024-03-05 07:08:09");

  // The guard is created before FormatSettings() is overwritten. The three calls without settings
  // then take the overwritten global values.
  ScopedFormatSettings restore;
  FormatSettings() = slashes;
  EXPECT_EQ(DateTimeToStr(value), "05/03/2024 07.08.09");
  EXPECT_EQ(DateToStr(value), "05/03/2024");
  EXPECT_EQ(TimeToStr(value), "07.08.09");
}

TEST(FormatDateTime, ExpandsLocaleFormatsOneLevelDeep) {
  TFormatSettings looping = TFormatSettings::Polish();
  looping.ShortDateFormat = "yyyy/c";
  looping.LongTimeFormat = "hh:nn tt";
  // The inner locale formats are not expanded again. "c" becomes "yyyy/c", which gives "2024" then
  // "-" and nothing for the inner c, and then a space. "hh:nn tt" gives "07:08 " and nothing for
  // the inner tt.
  EXPECT_EQ(FormatDateTime("c", kTuesday.Value(), looping), "2024- 07:08 ");
}

TEST(DateTimeToStr, LeavesOutAZeroTime) {
  struct Row {
    TDateTime value;
    const char *dateTime, *date, *time;
  };
  for (const auto& [value, dateTime, date, time] :
       {Row{kTuesday.Value(), "2024-03-05 07:08:09", "2024-03-05", "07:08:09"},
        {EncodeDate(2024, 3, 5), "2024-03-05", "2024-03-05", "00:00:00"},
        {0.5, "1899-12-30 12:00:00", "1899-12-30", "12:00:00"}}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DateTimeToStr(value), dateTime);
    EXPECT_EQ(DateToStr(value), date);
    EXPECT_EQ(TimeToStr(value), time);
  }
}

struct ReadRow {
  const char* text;
  Moment expected;
};

// A text holding only a time reads as this date.
constexpr Moment kTimeOnly{1899, 12, 30};

// Per the last rows, two-digit years 00 to 49 read as 20xx and 50 to 99 as 19xx. Surrounding and
// repeated spaces are allowed.
const ReadRow kReadable[] = {
    {"2026-12-12", {2026, 12, 12}},
    {"  2026-12-12  ", {2026, 12, 12}},
    {"12.12.2026", {2026, 12, 12}},
    {"5.3.2024", {2024, 3, 5}},
    {"2024-02-29", {2024, 2, 29}},
    {"2026-12-12 13:07", {2026, 12, 12, 13, 7}},
    {"2026-12-12   13:07:05", {2026, 12, 12, 13, 7, 5}},
    {"2026-12-12 13:07:05.042", {2026, 12, 12, 13, 7, 5, 42}},
    {"12.12.2026 7:08", {2026, 12, 12, 7, 8}},
    {"1899-12-29 06:00", {1899, 12, 29, 6}},
    {"13:07", {1899, 12, 30, 13, 7}},
    {" 0:00 ", kTimeOnly},
    // Boundaries.
    {"0001-01-01", {1, 1, 1}},
    {"9999-12-31 23:59:59.999", {9999, 12, 31, 23, 59, 59, 999}},
    {"23:59:59.999", {1899, 12, 30, 23, 59, 59, 999}},
    {"26-12-12", {2026, 12, 12}},
    {"1.1.00", {2000, 1, 1}},
    {"12.12.49", {2049, 12, 12}},
    {"12.12.50", {1950, 12, 12}},
    {"31.12.99", {1999, 12, 31}},
};

TEST(StrToDateTime, ReadsDatesAndTimes) {
  for (const auto& [text, expected] : kReadable) {
    SCOPED_TRACE(text);
    // The -7 start value shows that a successful Try always overwrites out.
    TDateTime out = -7;
    EXPECT_TRUE(TryStrToDateTime(text, out));
    EXPECT_DOUBLE_EQ(out, expected.Value());
    EXPECT_DOUBLE_EQ(StrToDateTime(text), expected.Value());
  }
}

TEST(StrToDateTime, RejectsOtherTexts) {
  // Refused texts include milliseconds of other than three digits, a one-digit minute, a
  // three-digit hour or year, year 0, impossible days, out-of-range fields, and any trailing or
  // glued-on text.
  const char* const unreadable[] = {
      "",
      "   ",
      "abc",
      "2026-02-30",
      "29.02.2026",
      "2026-13-01",
      "2026-00-10",
      "0000-01-01",
      "2026-12-12x",
      "2026-12-12 13:07 x",
      "2026-12-12 24:00",
      "2026-12-12 12:60",
      "12:00:60",
      "12:00:00.1234",
      "12:00:00.12",
      "12:5",
      "123:00",
      "2026-12-12 12",
      "2026/12/12",
      "2026-12",
      "123-01-01",
      "2026-1-1-1",
      "-2026-12-12",
      "+12:00",
      "12.12.2026T13:07",
      "12,12,2026",
      "2026-12-1213:07",
      "12:00:",
  };
  for (const char* text : unreadable) {
    SCOPED_TRACE(text);
    TDateTime out = -7;
    EXPECT_FALSE(TryStrToDateTime(text, out));
    // A refused text leaves out at its old value.
    EXPECT_EQ(out, -7);
    EXPECT_THROW(StrToDateTime(text), EConvertError);
  }
  try {
    StrToDateTime("środa"_a);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    // The message quotes the text back in UTF-8, although the input was a Windows-1250 literal.
    EXPECT_STREQ(e.what(), "Tekst \"środa\" nie jest poprawną datą ani godziną.");
  }
}

TEST(StrToDateTime, FollowsTheLocaleOrderAndSeparators) {
  struct Row {
    const char* shortDateFormat;
    const char* text;
    bool readable;
    Moment expected;
  };
  // With '/' for dates and '.' for times, ShortDateFormat sets the day-month order, and a quoted
  // 'y' in it is skipped. Dot-separated dates still read, and "13.07" is a time. Year-first texts
  // and ':' times are refused, and a format with no day refuses even a text that matches it.
  const Row rows[] = {
      {"dd/mm/yyyy", "12/11/2026 13.07", true, {2026, 11, 12, 13, 7}},
      {"mm/dd/yyyy", "11/12/2026", true, {2026, 11, 12}},
      {"'y' m/d/yy", "11/12/2026", true, {2026, 11, 12}},
      {"dd/mm/yyyy", "12.11.2026 13.07", true, {2026, 11, 12, 13, 7}},
      {"dd/mm/yyyy", "13.07", true, {1899, 12, 30, 13, 7}},
      {"dd/mm/yyyy", "2026/11/12", false, {}},
      {"dd/mm/yyyy", "2026-11-12", false, {}},
      {"dd/mm/yyyy", "12/11/2026 13:07", false, {}},
      {"mm/yyyy", "11/2026", false, {}},
  };
  TFormatSettings settings = TFormatSettings::Polish();
  settings.DateSeparator = '/';
  settings.TimeSeparator = '.';
  for (const auto& [shortDateFormat, text, readable, expected] : rows) {
    SCOPED_TRACE(testing::Message() << shortDateFormat << ": " << text);
    settings.ShortDateFormat = shortDateFormat;
    TDateTime out = -7;
    EXPECT_EQ(TryStrToDateTime(text, out, settings), readable);
    EXPECT_DOUBLE_EQ(out, readable ? expected.Value() : -7);
  }
}

} // namespace
