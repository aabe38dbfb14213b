/*
 * Converts between calendar fields and TDateTime through TTimeStamp, which holds a day number
 * counted from 0001-01-01 and the milliseconds since midnight. Every reading of a TDateTime goes
 * through DateTimeToTimeStamp, which rounds to the millisecond and checks the range. Encoding
 * joins a day count and a fraction by the sign rule in Join. Calendar fields come back from a day
 * number by peeling off 400-year, 100-year, 4-year and single-year cycles.
 */
#include "platform/rtl/DateTime.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int kDaysPer400Years = 146097;
constexpr int kDaysPer100Years = 36524;
constexpr int kDaysPer4Years = 1461;
// Every range check in this file uses this day as its upper bound.
constexpr int kLastDay = 3652059; // 9999-12-31

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

int DayNumber(int year, int month, int day) {
  const int before = year - 1;
  // Counts the days of the years before Year by the Gregorian leap rule, then the months before
  // Month. 1899-12-30 gives 693594, which is DateDelta.
  int days = before * 365 + before / 4 - before / 100 + before / 400;
  for (int m = 1; m < month; ++m)
    days += DaysInMonth(year, m);
  return days + day;
}

TDateParts DateFromDayNumber(int dayNumber) {
  int rest = dayNumber - 1;
  const int cycles400 = rest / kDaysPer400Years;
  rest %= kDaysPer400Years;
  // Day 146097 is 0400-12-31. Its rest of 146096 holds 4 centuries, capped to 3, leaving 36524.
  // That holds 24 four-year cycles, leaving 1460, whose 4 years are capped to 3, leaving 365: the
  // 366th day of year 400.
  const int centuries = std::min(rest / kDaysPer100Years, 3); // the 400th year is a leap year
  rest -= centuries * kDaysPer100Years;
  const int cycles4 = rest / kDaysPer4Years;
  rest %= kDaysPer4Years;
  const int years = std::min(rest / 365, 3);
  rest -= years * 365;
  TDateParts parts{cycles400 * 400 + centuries * 100 + cycles4 * 4 + years + 1, 1, 1};
  // Takes each month's length away until the rest falls inside a month.
  for (int length; rest >= (length = DaysInMonth(parts.Year, parts.Month)); ++parts.Month)
    rest -= length;
  parts.Day = rest + 1;
  return parts;
}

// A day count and a time of day, joined by the sign rule of TDateTime.
TDateTime Join(double days, double fraction) {
  // Before 1899-12-30 the time is subtracted, so the fraction's magnitude stays the time of day.
  // Day -1 with 0.25 gives -1.25, which is 1899-12-29 06:00.
  return days < 0 ? days - fraction : days + fraction;
}

std::string Digits(int value, int width) {
  char buffer[16];
  // The digits of the magnitude are padded to Width, and the minus sign goes before the zeros: -5
  // with width 2 gives "-05".
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value).ptr;
  std::string text(buffer, end);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, width - text.size(), '0');
  return value < 0 ? "-" + text : text;
}

std::string DoubleText(double value) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double.
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

[[noreturn]] void ThrowNotADateTime(double value) {
  throw EConvertError("Wartość "_a + DoubleText(value) + " nie jest poprawną datą i godziną."_a);
}

} // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    throw EConvertError("Niepoprawny numer miesiąca: "_a + Digits(month, 1) + ".");
  // Only February depends on the year.
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day))
    return false;
  // 1900-01-01 is day 693596, so it gives 693596 - 693594 = 2.
  out = DayNumber(year, month, day) - DateDelta;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError("Niepoprawna data: " + Digits(year, 4) + "-" + Digits(month, 2) + "-" +
                        Digits(day, 2) + ".");
  return result;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
  if (!IsValidTime(hour, minute, second, millisecond))
    return false;
  // The count is done in int, at most 86399999 milliseconds, and only then turned into a fraction
  // of a day.
  out = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  out /= MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, millisecond, result))
    throw EConvertError("Niepoprawny czas: " + Digits(hour, 2) + ":" + Digits(minute, 2) + ":" +
                        Digits(second, 2) + "." + Digits(millisecond, 3) + ".");
  return result;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, TDateTime& out) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) ||
      !TryEncodeTime(hour, minute, second, millisecond, time))
    return false;
  out = Join(date, time);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  // Unlike TryEncodeDateTime, the date and the time each throw their own message.
  return Join(EncodeDate(year, month, day), EncodeTime(hour, minute, second, millisecond));
}

TDateParts DecodeDate(TDateTime value) {
  return DateFromDayNumber(DateTimeToTimeStamp(value).Date);
}

TTimeParts DecodeTime(TDateTime value) {
  const int ms = DateTimeToTimeStamp(value).Time;
  // 45296789 ms splits into 12:34:56.789.
  return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

TDateTime DateOf(TDateTime value) {
  // The value is rounded first, so a time that rounds to 24:00 gives the next day.
  return DateTimeToTimeStamp(value).Date - DateDelta;
}

TDateTime TimeOf(TDateTime value) {
  // The fraction is taken as positive here, even for days before 1899-12-30.
  return static_cast<double>(DateTimeToTimeStamp(value).Time) / MSecsPerDay;
}

// 0001-01-01 was a Monday.
int DayOfWeek(TDateTime value) {
  // Day 1 gives 1 % 7 + 1 = 2, which is Monday when Sunday is 1.
  return DateTimeToTimeStamp(value).Date % 7 + 1;
}

int DayOfTheWeekIso(TDateTime value) {
  // Taking one away first puts Monday on 1.
  return (DateTimeToTimeStamp(value).Date - 1) % 7 + 1;
}

int IsoWeekOfTheYear(TDateTime value, int& isoYear) {
  // A week belongs to the year that holds its Thursday.
  const int date = DateTimeToTimeStamp(value).Date;
  // (date - 1) % 7 is the number of days since Monday, so this is the Thursday of the date's week.
  // 2021-01-01 is a Friday whose Thursday is 2020-12-31, so isoYear is 2020 and the week is 365 /
  // 7 + 1 = 53.
  const int thursday = date - (date - 1) % 7 + 3;
  isoYear = DateFromDayNumber(thursday).Year;
  return (thursday - DayNumber(isoYear, 1, 1)) / 7 + 1;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // trunc moves toward zero, so -1.25 gives -1 days. A NaN fails the bound test below, because
  // every comparison with it is false.
  const double days = std::trunc(value);
  // The bounds keep the conversion to int defined; the exact range is checked after rounding.
  if (!(days >= -DateDelta && days <= kLastDay - DateDelta))
    ThrowNotADateTime(value);
  // fabs makes the time the magnitude of the fraction. Rounding can reach MSecsPerDay:
  // 0.9999999999 of a day rounds to 86400000, which becomes 00:00 of the next day.
  TTimeStamp stamp{static_cast<int>(std::round(std::fabs(value - days) * MSecsPerDay)),
                   static_cast<int>(days) + DateDelta};
  if (stamp.Time == MSecsPerDay)
    stamp = {0, stamp.Date + 1};
  // The range is checked again after the carry: 9999-12-31 23:59:59.9996 carries past kLastDay and
  // throws.
  if (stamp.Date < 1 || stamp.Date > kLastDay)
    ThrowNotADateTime(value);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  return Join(stamp.Date - DateDelta, static_cast<double>(stamp.Time) / MSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

bool TryMSecsToTimeStamp(double msecs, TTimeStamp& out) {
  constexpr double kEnd = static_cast<double>(kLastDay + 1) * MSecsPerDay;
  // A NaN fails the first test. The rounded count must lie below the first millisecond after
  // 9999-12-31.
  const double whole = std::round(msecs);
  if (!(msecs >= 0 && whole < kEnd))
    return false;
  const auto total = static_cast<std::int64_t>(whole);
  // 90061001 splits into day 1 at 01:01:01.001.
  out = {static_cast<int>(total % MSecsPerDay), static_cast<int>(total / MSecsPerDay)};
  return true;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp stamp;
  if (!TryMSecsToTimeStamp(msecs, stamp))
    throw EConvertError("Liczba milisekund "_a + DoubleText(msecs) +
                        " nie odpowiada dacie z zakresu 0001-01-01 – 9999-12-31."_a);
  return stamp;
}
