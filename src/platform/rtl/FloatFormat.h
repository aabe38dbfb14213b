#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

#include <string_view>

// Number patterns: up to three sections separated by ";" (positive; negative, applied to the
// absolute value; zero, used when the value rounds to zero under the first section). An empty
// negative or zero section means the first one; `""` as a section gives empty text. In a section
// "0" is a digit always shown, "#" one shown only when significant, the first "." the decimal
// separator (left out when no decimal digit follows), "," before it switches on thousands
// grouping; text in double or single quotes is copied without them, anything else as it is. A
// section without "0" or "#" shows no digits.
//
// The value is rounded half away from zero on the shortest decimal text that reads back to it (as
// a double when it is one, else as an extended), not on its binary expansion: 1.005 shows as
// "1,01" under "0.00", as whoever typed 1.005 expects. A negative value under a section that
// writes no sign of its own gets "-" just before its first digit or decimal separator; a value
// that rounds to zero is never signed. NaN and the infinities give "NAN", "INF" and "-INF"
// whatever the pattern. An empty pattern gives FloatToStr.
AnsiString FormatFloat(std::string_view pattern, Extended value);
AnsiString FormatFloat(std::string_view pattern, Extended value, const TFormatSettings& settings);

// The default conversion: FloatToStrGeneral with 15 digits and the locale's decimal separator.
AnsiString FloatToStr(Extended value);
AnsiString FloatToStr(Extended value, const TFormatSettings& settings);

// The value correctly rounded to `precision` significant digits (1 to 40), trailing zeros
// dropped. Fixed form while the decimal exponent x of the first digit is -4 <= x <= precision
// (so 1E15 is written out in full at 15 digits); otherwise "1,5E20" / "1E-5": "E", a "-" only for
// a negative exponent, no leading zeros. Zero, also negative zero, is "0"; NaN and infinities as
// in FormatFloat.
//
// The text reads back to the same value whenever the value has a decimal form of at most
// `precision` digits: every single at 7 digits that was typed with 7, every double at 15 that
// was typed with 15, every extended at 18 that was typed with 18. A value that needs more digits
// (up to 9 for single, 17 for double, 21 for extended) comes back as its nearest `precision`-digit
// neighbour.
AnsiString FloatToStrGeneral(Extended value, int precision, char decimalSeparator);

// The shortest text in FloatToStrGeneral's form that reads back to the same value of its kind,
// bit for bit: 15 digits where they suffice, up to 17 where they do not, for a double; 7 to 9 for
// a single; 18 to 21 for an extended. Negative zero is "-0". For texts that are stored and read
// again.
AnsiString FloatToStrRoundTrip(double value, char decimalSeparator);
AnsiString FloatToStrRoundTrip(Single value, char decimalSeparator);
AnsiString FloatToStrRoundTrip(Extended value, char decimalSeparator);
// The same text appended to `out`, sparing a string per value in long texts.
void AppendFloatRoundTrip(AnsiString& out, double value, char decimalSeparator);
void AppendFloatRoundTrip(AnsiString& out, Single value, char decimalSeparator);
void AppendFloatRoundTrip(AnsiString& out, Extended value, char decimalSeparator);
