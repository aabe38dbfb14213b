#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

#include <cstdint>
#include <string_view>

// Every reader below skips leading blanks and control characters (codes up to 32, as Trim) and
// rejects anything after the number, trailing blanks included. The strict forms raise
// EConvertError naming the text; the Def forms give the default and the Try forms false, leaving
// their result untouched.

AnsiString IntToStr(std::int64_t value);
// Upper-case hexadecimal, padded with zeros to at least `digits` digits.
AnsiString IntToHex(std::uint64_t value, int digits);

// An optional sign and decimal digits, or "$" and hexadecimal digits of either case (no sign):
// the hexadecimal form is the bit pattern of the integer, so "$FFFFFFFF" is -1 for 32 bits.
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);
bool TryStrToInt(std::string_view text, int& value);
std::int64_t StrToInt64(std::string_view text);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue);
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// An optional sign, digits with at most one decimal separator of the locale among them (at least
// one digit), and an optional exponent: "e" or "E", an optional sign, digits. Read exactly
// (correctly rounded, whatever the process locale or rounding mode). A value beyond the extended
// range is an error; one below its smallest magnitude becomes that nearest tiny value or zero.
// "INF", "NAN", hexadecimal and thousands separators are not numbers.
Extended StrToFloat(std::string_view text);
Extended StrToFloat(std::string_view text, const TFormatSettings& settings);
Extended StrToFloatDef(std::string_view text, Extended defaultValue);
Extended StrToFloatDef(std::string_view text, Extended defaultValue,
                       const TFormatSettings& settings);
bool TryStrToFloat(std::string_view text, Extended& value);
bool TryStrToFloat(std::string_view text, Extended& value, const TFormatSettings& settings);
// The same text read straight to the nearest double.
bool TryStrToDouble(std::string_view text, double& value, const TFormatSettings& settings);

// True for "True", "T", "Yes", "Y", "Tak" and any non-zero number; false for "False", "F", "No",
// "N", "Nie" and zero; words in any ASCII letter case. Anything else gives the default.
bool StrToBoolDef(std::string_view text, bool defaultValue);
// "True"/"False" with `useBoolStrs`, otherwise "-1"/"0".
AnsiString BoolToStr(bool value, bool useBoolStrs = false);
