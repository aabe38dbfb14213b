#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Numbers.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class TDecimalRounding { HalfEven, HalfAwayFromZero };

// An exact decimal number of any length: the values of DECIMAL columns, BCD fields and amounts,
// carried without a binary float in between. Texts take their decimal separator as an argument:
// "." for texts that machines write, the locale's separator for texts that people type.
class TDecimal {
 public:
  TDecimal() = default; // zero

  // StrToFloat's shape: leading blanks and control characters, an optional sign, digits with at
  // most one separator among them (at least one digit), an optional exponent ("e" or "E", an
  // optional sign, digits, at most 400), nothing after. Parse raises EConvertError naming the
  // text; TryParse gives false and leaves `value` untouched.
  static bool TryParse(std::string_view text, char separator, TDecimal& value);
  static TDecimal Parse(std::string_view text, char separator);
  static TDecimal FromCurrency(Currency value);
  static TDecimal FromInt64(std::int64_t value);

  bool IsNegative() const { return negative_; }
  // Decimals kept, trailing zeros included.
  int Scale() const { return scale_; }
  // Digits before the separator without leading zeros: 0 for a magnitude below 1.
  int IntegerDigits() const;
  // An optional "-", the integer digits, then the separator and the decimals when there are
  // any; with trimZeros the decimals lose their trailing zeros.
  AnsiString Text(char separator, bool trimZeros = true) const;

  // To exactly `scale` (0 or more) decimals: zeros appended, or the dropped digits rounded.
  TDecimal Rounded(int scale, TDecimalRounding rounding) const;

  // Rounded to four decimals half to even, as every conversion to Currency. TryToCurrency gives
  // false beyond the currency range; ToCurrency raises EConvertError naming the number.
  bool TryToCurrency(Currency& value) const;
  Currency ToCurrency() const;
  // Rounded to a whole number; EConvertError naming the number beyond 64 bits.
  std::int64_t ToInt64(TDecimalRounding rounding) const;
  // The nearest Extended; EConvertError beyond its range.
  Extended ToExtended() const;

 private:
  void Normalise();

  bool negative_ = false;    // never for zero
  std::string digits_ = "0"; // at least scale_ + 1 digits, no other leading zeros
  int scale_ = 0;
};

// Numbers in texts that machines write (the server's decimals, stored values): "." is the
// decimal separator whatever the process locale and FormatSettings() say; otherwise read as
// StrToFloat reads. PointTextToFloat raises EConvertError naming the text; TryPointTextToFloat
// gives false and leaves `value` untouched.
Extended PointTextToFloat(std::string_view text);
bool TryPointTextToFloat(std::string_view text, Extended& value);
bool TryPointTextToDouble(std::string_view text, double& value);
