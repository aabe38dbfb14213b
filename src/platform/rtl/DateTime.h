#pragma once

// Days since 1899-12-30; the fraction is the time of day. Before that day the value is negative
// and the time of day is the absolute value of the fraction: -1.25 is 1899-12-29 06:00. Valid
// values lie between 0001-01-01 and 9999-12-31 (proleptic Gregorian calendar).
using TDateTime = double;

// Date counts days with 0001-01-01 as day 1; Time counts milliseconds since midnight.
struct TTimeStamp {
  int Time;
  int Date;
  friend bool operator==(const TTimeStamp&, const TTimeStamp&) = default;
};

// The time stamp's day number of 1899-12-30, where TDateTime counts from.
inline constexpr int DateDelta = 693594;
inline constexpr int MSecsPerDay = 86400000;

struct TDateParts {
  int Year;
  int Month;
  int Day;
  friend bool operator==(const TDateParts&, const TDateParts&) = default;
};

struct TTimeParts {
  int Hour;
  int Minute;
  int Second;
  int Millisecond;
  friend bool operator==(const TTimeParts&, const TTimeParts&) = default;
};

bool IsLeapYear(int year);
// Raises EConvertError for a month outside 1..12.
int DaysInMonth(int year, int month);

// The Encode routines raise EConvertError for a date outside 0001-01-01..9999-12-31 or a time
// outside 00:00:00.000..23:59:59.999; the Try forms answer false instead.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, TDateTime& out);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

// Every routine that reads a TDateTime rounds it to the nearest millisecond first; a time that
// rounds to 24:00 is midnight of the next day for all of them alike. A value that is not finite
// or lies outside the valid range raises EConvertError.
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);    // in [0, 1)
int DayOfWeek(TDateTime value);       // 1 = Sunday .. 7 = Saturday
int DayOfTheWeekIso(TDateTime value); // 1 = Monday .. 7 = Sunday
// ISO-8601 week number (1..53); isoYear receives the week-numbering year, which differs from the
// calendar year in the first and last days of some years.
int IsoWeekOfTheYear(TDateTime value, int& isoYear);

TTimeStamp DateTimeToTimeStamp(TDateTime value);
// (Date - DateDelta) + Time / MSecsPerDay, the time taken away for days before 1899-12-30.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Date * MSecsPerDay + Time, so 0001-01-01 00:00 is 86400000.
double TimeStampToMSecs(const TTimeStamp& stamp);
// The inverse of TimeStampToMSecs, rounded to whole milliseconds; fails for a negative or
// non-finite count and for one beyond 9999-12-31 23:59:59.999. A count below one day gives
// day 0.
bool TryMSecsToTimeStamp(double msecs, TTimeStamp& out);
TTimeStamp MSecsToTimeStamp(double msecs);
