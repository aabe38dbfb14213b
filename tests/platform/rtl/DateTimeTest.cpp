/*
 * Checks the conversions between calendar parts and TDateTime, a day count from 1899-12-30 plus a
 * fraction of a day. Parts are decoded to the nearest millisecond, and invalid parts or values
 * outside 0001-01-01..9999-12-31 are refused. It also covers ISO week numbers, TTimeStamp (a day
 * number plus milliseconds) and the scoped fixed clock. Most tests walk a table of expected values
 * and check each row through several functions, so those functions must agree with each other as
 * well as with the table. The PrintTo overloads let gtest print the parts readably in failure
 * messages.
 */
#include "platform/rtl/DateTime.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/Exception.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

void PrintTo(const TDateParts& d, std::ostream* os) {
  *os << d.Year << '-' << d.Month << '-' << d.Day;
}
void PrintTo(const TTimeParts& t, std::ostream* os) {
  *os << t.Hour << ':' << t.Minute << ':' << t.Second << '.' << t.Millisecond;
}
void PrintTo(const TTimeStamp& s, std::ostream* os) {
  *os << "{Time " << s.Time << ", Date " << s.Date << '}';
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Day 2958465 is 9999-12-31 (see kCalendarDays). Adding 86399999 of the MSecsPerDay milliseconds
// gives the last moment the calendar holds.
constexpr double kLastMillisecond = 2958465 + 86399999.0 / MSecsPerDay; // 9999-12-31 23:59:59.999

// One calendar day with its whole day count and its DayOfWeek result.
struct CalendarDay {
  TDateParts date;
  TDateTime value;
  // So 1899-12-30, day 0, is 7, a Saturday.
  int dayOfWeek; // 1 = Sunday
};

// The rows cover day 0 and days on both sides of it. 1900 is not a leap year, so 02-28 (60) and
// 03-01 (61) are neighbours. They also cover the leap days of 2000 and 1600 and both ends of the
// range.
const CalendarDay kCalendarDays[] = {
    {{1899, 12, 30}, 0, 7},
    {{1900, 1, 1}, 2, 2},
    {{1899, 12, 29}, -1, 6},
    {{1900, 2, 28}, 60, 4},
    {{1900, 3, 1}, 61, 5},
    {{2000, 2, 29}, 36585, 3},
    {{1600, 2, 29}, -109512, 3},
    // The last days of a 400-year and of a 4-year cycle.
    {{2000, 12, 31}, 36891, 1},
    {{2024, 12, 31}, 45657, 3},
    {{2026, 12, 12}, 46368, 7},
    {{1, 1, 1}, -693593, 2},
    {{9999, 12, 31}, 2958465, 6},
};

TEST(DateTime, EncodesAndDecodesCalendarDays) {
  for (const auto& [date, value, dayOfWeek] : kCalendarDays) {
    SCOPED_TRACE(value);
    EXPECT_EQ(EncodeDate(date.Year, date.Month, date.Day), value);
    EXPECT_EQ(DecodeDate(value), date);
    EXPECT_EQ(DayOfWeek(value), dayOfWeek);
    // ISO counts Monday as 1. Sunday 1 maps to (1+5)%7+1 = 7, and Saturday 7 maps to 12%7+1 = 6.
    EXPECT_EQ(DayOfTheWeekIso(value), (dayOfWeek + 5) % 7 + 1);
    // The time of day leaves the day alone on both sides of 1899-12-30.
    const TDateTime evening = EncodeDateTime(date.Year, date.Month, date.Day, 18, 0, 0, 0);
    // Before day 0 the fraction counts away from zero. 18:00 on 1899-12-29 (day -1) is -1.75, not
    // -0.25, yet TimeOf still gives 0.75.
    EXPECT_EQ(evening, value < 0 ? value - 0.75 : value + 0.75);
    EXPECT_EQ(DecodeDate(evening), date);
    EXPECT_EQ(DecodeTime(evening), (TTimeParts{18, 0, 0, 0}));
    EXPECT_EQ(DateOf(evening), value);
    EXPECT_EQ(TimeOf(evening), 0.75);
  }
}

struct Moment {
  TDateTime value;
  TDateParts date;
  TTimeParts time;
};

// -1.25 decodes as 06:00 on day -1 because the .25 is measured from that day. 0.4 ms short of noon
// rounds up to 12:00:00.000, while 0.6 ms short rounds down to 11:59:59.999.
const Moment kMoments[] = {
    {-1.25, {1899, 12, 29}, {6, 0, 0, 0}},
    {-0.5, {1899, 12, 30}, {12, 0, 0, 0}},
    {0.5 + 1.0 / MSecsPerDay, {1899, 12, 30}, {12, 0, 0, 1}},
    {0.5 - 0.4 / MSecsPerDay, {1899, 12, 30}, {12, 0, 0, 0}},
    {0.5 - 0.6 / MSecsPerDay, {1899, 12, 30}, {11, 59, 59, 999}},
    {kLastMillisecond, {9999, 12, 31}, {23, 59, 59, 999}},
    // Rounding to 24:00 carries into the next calendar day, also before 1899-12-30.
    {0.99999999999, {1899, 12, 31}, {0, 0, 0, 0}},
    {-1.99999999999, {1899, 12, 30}, {0, 0, 0, 0}},
    {46368.99999999999, {2026, 12, 13}, {0, 0, 0, 0}},
};

TEST(DateTime, DecodesToTheNearestMillisecond) {
  for (const auto& [value, date, time] : kMoments) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DecodeDate(value), date);
    EXPECT_EQ(DecodeTime(value), time);
    // DateOf and TimeOf must equal the re-encoded decoded parts, so they round exactly as the
    // decoders do. For 0.99999999999, DateOf is 1 and TimeOf is 0.
    EXPECT_EQ(DateOf(value), EncodeDate(date.Year, date.Month, date.Day));
    EXPECT_EQ(TimeOf(value), EncodeTime(time.Hour, time.Minute, time.Second, time.Millisecond));
  }
}

TEST(DateTime, EveryEncodedMillisecondDecodesExactly) {
  for (const TDateParts day :
       {TDateParts{1, 1, 1}, {1899, 12, 29}, {1899, 12, 30}, {2026, 12, 12}, {9999, 12, 31}}) {
    // Steps by 1 through the first second, then by 997, so hours, minutes, seconds and
    // milliseconds all vary over roughly 88 thousand encodings per day.
    for (int ms = 0; ms < MSecsPerDay; ms += ms < 1000 ? 1 : 997) {
      // For example, 3723004 ms gives 3723004/3600000 = 1 h, 62%60 = 2 min, 3723%60 = 3 s and 4
      // ms.
      const TTimeParts time{ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
      const TDateTime value = EncodeDateTime(day.Year, day.Month, day.Day, time.Hour, time.Minute,
                                             time.Second, time.Millisecond);
      // ASSERT stops at the first mismatch rather than reporting thousands.
      ASSERT_EQ(DecodeTime(value), time) << day.Year;
      ASSERT_EQ(DecodeDate(value), day) << ms;
    }
  }
  // The last millisecond on its own must not round up into 24:00.
  EXPECT_EQ(DecodeTime(EncodeTime(23, 59, 59, 999)), (TTimeParts{23, 59, 59, 999}));
}

TEST(DateTime, RejectsInvalidDates) {
  // 1900 and 2100 are centuries not divisible by 400, so they have no February 29. Years 0, -1 and
  // 10000 fall outside 1..9999.
  const TDateParts invalid[] = {{2026, 2, 29}, {2026, 2, 30}, {1900, 2, 29}, {2100, 2, 29},
                                {2026, 4, 31}, {2026, 1, 32}, {2026, 13, 1}, {2026, 0, 1},
                                {2026, 1, 0},  {0, 12, 31},   {10000, 1, 1}, {-1, 1, 1}};
  for (const auto& [year, month, day] : invalid) {
    SCOPED_TRACE(testing::Message() << year << '-' << month << '-' << day);
    // A failed Try call must leave the output at this marker.
    TDateTime out = 7;
    EXPECT_FALSE(TryEncodeDate(year, month, day, out));
    EXPECT_FALSE(TryEncodeDateTime(year, month, day, 12, 0, 0, 0, out));
    EXPECT_EQ(out, 7);
    EXPECT_THROW(EncodeDate(year, month, day), EConvertError);
    EXPECT_THROW(EncodeDateTime(year, month, day, 12, 0, 0, 0), EConvertError);
  }
  try {
    EncodeDate(2026, 2, 30);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    // The message repeats the date zero-padded as YYYY-MM-DD.
    EXPECT_STREQ(e.what(), "Niepoprawna data: 2026-02-30.");
  }
}

TEST(DateTime, RejectsInvalidTimes) {
  // Each part is tried one past its upper bound and, for hour and millisecond, just below zero.
  const TTimeParts invalid[] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                                {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
  for (const auto& [hour, minute, second, ms] : invalid) {
    SCOPED_TRACE(testing::Message() << hour << ':' << minute << ':' << second << '.' << ms);
    TDateTime out = 7;
    EXPECT_FALSE(TryEncodeTime(hour, minute, second, ms, out));
    EXPECT_FALSE(TryEncodeDateTime(2026, 12, 12, hour, minute, second, ms, out));
    EXPECT_EQ(out, 7);
    EXPECT_THROW(EncodeTime(hour, minute, second, ms), EConvertError);
  }
}

TEST(DateTime, KnowsMonthLengthsAndLeapYears) {
  struct Row {
    int year, month, days;
  };
  for (const auto& [year, month, days] : {Row{2024, 2, 29},
                                          {2026, 2, 28},
                                          {1900, 2, 28},
                                          {2000, 2, 29},
                                          {2026, 4, 30},
                                          {2026, 12, 31}}) {
    EXPECT_EQ(DaysInMonth(year, month), days) << year << '-' << month;
    if (month == 2) {
      // Only February rows tell a leap year, since only there does 29 days mean leap.
      EXPECT_EQ(IsLeapYear(year), days == 29) << year;
    }
  }
  EXPECT_THROW(DaysInMonth(2026, 0), EConvertError);
  EXPECT_THROW(DaysInMonth(2026, 13), EConvertError);
}

TEST(DateTime, RejectsValuesOutsideTheCalendar) {
  // -693594 is the day before 0001-01-01 and 2958466 is the day after 9999-12-31. The last value's
  // 86399999.6 ms rounds up to 24:00 and would carry into year 10000.
  for (const double value : {kNaN, kInfinity, -kInfinity, 1e300, -693594.0, 2958466.0,
                             2958465 + 86399999.6 / MSecsPerDay}) {
    SCOPED_TRACE(value);
    EXPECT_THROW(DateTimeToTimeStamp(value), EConvertError);
    EXPECT_THROW(DecodeDate(value), EConvertError);
    EXPECT_THROW(DecodeTime(value), EConvertError);
  }
}

struct IsoWeek {
  TDateParts date;
  int week, isoYear, isoDay;
};

// An ISO week belongs to the year of its Thursday. So 2021-01-03 is in week 53 of 2020, and
// 2024-12-30 is in week 1 of 2025.
const IsoWeek kIsoWeeks[] = {
    {{2020, 12, 31}, 53, 2020, 4}, {{2021, 1, 3}, 53, 2020, 7},   {{2021, 1, 4}, 1, 2021, 1},
    {{2024, 12, 30}, 1, 2025, 1},  {{2026, 1, 1}, 1, 2026, 4},    {{2026, 12, 28}, 53, 2026, 1},
    {{2027, 1, 1}, 53, 2026, 5},   {{2026, 12, 12}, 50, 2026, 6}, {{1, 1, 1}, 1, 1, 1},
    {{9999, 12, 31}, 52, 9999, 5},
};

TEST(DateTime, NumbersIsoWeeksAcrossYearBoundaries) {
  for (const auto& [date, week, isoYear, isoDay] : kIsoWeeks) {
    SCOPED_TRACE(testing::Message() << date.Year << '-' << date.Month << '-' << date.Day);
    int year = 0;
    // Encoding 23:00 checks that a late time of day does not move the date into another week.
    EXPECT_EQ(IsoWeekOfTheYear(EncodeDateTime(date.Year, date.Month, date.Day, 23, 0, 0, 0), year),
              week);
    EXPECT_EQ(year, isoYear);
    EXPECT_EQ(DayOfTheWeekIso(EncodeDate(date.Year, date.Month, date.Day)), isoDay);
  }
}

struct StampRow {
  TDateTime value;
  TTimeStamp stamp;
};

// Stamps count days from 0001-01-01 as day 1, so TDateTime 0 is day 693594. The value -1.25 is day
// 693593 at 6 h, which is 21600000 ms.
const StampRow kStamps[] = {
    {0, {0, 693594}},  {-1.25, {21600000, 693593}}, {1.5, {43200000, 693595}},
    {-693593, {0, 1}}, {-693592.5, {43200000, 2}},  {kLastMillisecond, {86399999, 3652059}},
};

TEST(TimeStamp, ConvertsBothWaysAndThroughMilliseconds) {
  for (const auto& [value, stamp] : kStamps) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DateTimeToTimeStamp(value), stamp);
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(stamp), value);
    const double msecs = TimeStampToMSecs(stamp);
    // The product is formed in double, because 3652059 days of milliseconds exceed 32 bits.
    EXPECT_EQ(msecs, static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time);
    EXPECT_EQ(MSecsToTimeStamp(msecs), stamp);
  }
}

TEST(TimeStamp, SplitsMillisecondsRoundedAtTheEdgesOfTheRange) {
  // First millisecond past 9999-12-31; the range ends just before it.
  constexpr double kEnd = 3652060.0 * MSecsPerDay; // 10000-01-01
  struct Row {
    double msecs;
    TTimeStamp stamp;
  };
  // 86399999.5 rounds to a whole day and carries into day 1, while 0.4 rounds down to 0.
  for (const auto& [msecs, stamp] : {Row{0, {0, 0}},
                                     {86399999.5, {0, 1}},
                                     {0.4, {0, 0}},
                                     {693594.0 * MSecsPerDay + 0.4, {0, 693594}},
                                     {kEnd - 1, {86399999, 3652059}}}) {
    SCOPED_TRACE(msecs);
    TTimeStamp out{};
    EXPECT_TRUE(TryMSecsToTimeStamp(msecs, out));
    EXPECT_EQ(out, stamp);
  }
  // Input is refused before rounding: -0.4 fails even though it would round to 0. kEnd - 0.4 fails
  // because it rounds to kEnd.
  for (const double msecs : {-1.0, -0.4, kNaN, kInfinity, -kInfinity, kEnd, kEnd - 0.4}) {
    SCOPED_TRACE(msecs);
    TTimeStamp out{5, 6};
    EXPECT_FALSE(TryMSecsToTimeStamp(msecs, out));
    EXPECT_EQ(out, (TTimeStamp{5, 6}));
    EXPECT_THROW(MSecsToTimeStamp(msecs), EConvertError);
  }
}

TEST(Clock, FixedClockIsSetAdvancedAndRestored) {
  const TDateTime outer = EncodeDateTime(1990, 5, 6, 7, 8, 9, 10);
  {
    // Clocks nest, and each destructor brings back the clock that was in force before it.
    ScopedFixedClock outerClock(outer);
    {
      ScopedFixedClock clock(EncodeDateTime(2026, 12, 12, 13, 7, 5, 42));
      EXPECT_EQ(Now(), EncodeDateTime(2026, 12, 12, 13, 7, 5, 42));
      EXPECT_EQ(Today(), EncodeDate(2026, 12, 12));
      EXPECT_EQ(DecodeTime(CurrentTime()), (TTimeParts{13, 7, 5, 42}));
      // 13:07:05.042 plus 11 hours is 00:07:05.042 on the next day. The check compares timestamps,
      // so a last-bit difference in the double sum does not matter.
      clock.Advance(11.0 / 24);
      EXPECT_EQ(DateTimeToTimeStamp(Now()),
                DateTimeToTimeStamp(EncodeDateTime(2026, 12, 13, 0, 7, 5, 42)));
      // Backwards across 1899-12-30, where the time of day turns into a negative fraction.
      clock.Set(0.25);
      clock.Advance(-0.5);
      // Advance moves in time, not in raw arithmetic. 06:00 on day 0 minus 12 hours is 18:00 on
      // day -1, which is -1.75, not -0.25.
      EXPECT_DOUBLE_EQ(Now(), -1.75);
    }
    EXPECT_EQ(Now(), outer);
  }
  // With both clocks gone, Now reads the real time again.
  EXPECT_NE(Now(), outer);
  EXPECT_GT(Now(), EncodeDate(2024, 1, 1));
}

} // namespace
