#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <string_view>

// Date-time patterns. Letters are case-insensitive; a run of one letter is one specifier:
//   d      day              dd     day, two digits   ddd   short day name   dddd  long day name
//   ddddd  short date format         dddddd (or longer)  long date format
//   m      month            mm     month, two digits mmm   short month name
//   mmmm (or longer)  long month name
//   yy     year, two digits (also "y")               yyyy  year, four digits (also "yyy" and more)
//   h, hh  hour;  n, nn  minute;  s, ss  second: the doubled letter pads to two digits
//   z      millisecond      zz, zzz  millisecond, three digits
//   t      short time format         tt    long time format
//   c      short date format, then a blank and the long time format unless the time is 00:00
//   am/pm, a/p  the half of the day, in the letter case written; either makes h a 12-hour clock
//   /      the date separator        :     the time separator
// ISO-8601 weeks:
//   w      week number      ww     week number, two digits
//   i      day of the week, 1 = Monday .. 7 = Sunday (every "i" is one specifier)
//   kk     week-numbering year, two digits (also "k")  kkkk  four digits (also "kkk" and more)
// "m" or "mm" right after an hour, with nothing but characters other than letters and quotes
// between, is the minute: "hh:mm" is hours and minutes. Text in double or single quotes is copied
// without its quotes; every other character is copied. An empty pattern means "c". The locale's own
// formats are expanded one level deep: inside them the specifiers that name a format give
// nothing. A value outside 0001-01-01..9999-12-31 raises EConvertError.
AnsiString FormatDateTime(std::string_view pattern, TDateTime value,
                          const TFormatSettings& settings = FormatSettings());

// "c", "ddddd" and "tt".
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
AnsiString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
AnsiString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Reads a date, a date and a time, or a time alone (a value in [0, 1)), with blanks around:
//   date  the day, month and year in the order of the short date format, parted by the date
//         separator ("2026-12-12" by default), or "dd.mm.yyyy" ("12.12.2026") whatever the
//         locale; day and month have one or two digits, the year four, or two for 1950..2049
//         (00-49 are 2000-2049, 50-99 are 1950-1999)
//   time  "h:nn", "h:nn:ss" or "h:nn:ss.zzz" with the time separator; after a date, parted from
//         it by blanks
// Anything else, an invalid date or a time outside 0:00..23:59:59.999 fails.
bool TryStrToDateTime(std::string_view text, TDateTime& out,
                      const TFormatSettings& settings = FormatSettings());
// Raises EConvertError naming the text.
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings = FormatSettings());
