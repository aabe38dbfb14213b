/*
 * Implements TDecimal as a sign, a string of decimal digits and a count of those digits that lie
 * after the point, so 12.30 is "1230" at scale 2. TryParse, FromCurrency and FromInt64 build
 * values, and Rounded changes the scale with exact digit arithmetic. The conversions to Currency
 * and int64 go through Rounded, and the one to Extended goes through Text. Normalise restores the
 * fields' promised shape after parsing, scaling and rounding.
 */
#include "platform/rtl/Decimal.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// Exponents beyond this are no amount a column holds; refusing them keeps the digits bounded.
constexpr int kMaxExponent = 400;

// StrToFloat reads nothing of the settings but the separator, so one fixed copy serves.
const TFormatSettings& PointSettings() {
  // Built once on first use from the Polish settings, with only the decimal separator replaced by
  // ".".
  static const TFormatSettings settings = [] {
    TFormatSettings point = TFormatSettings::Polish();
    point.DecimalSeparator = '.';
    return point;
  }();
  return settings;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

void TDecimal::Normalise() {
  const auto scale = static_cast<std::size_t>(scale_);
  // Pads on the left so an integer digit exists: "5" at scale 3 becomes "0005".
  if (digits_.size() <= scale)
    digits_.insert(0, scale + 1 - digits_.size(), '0');
  // Strips leading zeros but keeps scale_ + 1 digits: "00005" at scale 2 loses two zeros and
  // becomes "005", that is 0.05.
  digits_.erase(0, std::min(digits_.find_first_not_of('0'), digits_.size() - scale - 1));
  // A zero result loses its sign, so "-0.00" reads as plain zero.
  if (digits_.find_first_not_of('0') == std::string::npos)
    negative_ = false;
}

bool TDecimal::TryParse(std::string_view text, char separator, TDecimal& value) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
    ++i;
  // Built in a local, so `value` stays untouched when any check below fails. The cleared digits
  // let an input without digits be caught.
  TDecimal d;
  d.digits_.clear();
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    d.negative_ = text[i++] == '-';
  for (bool point = false; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      d.digits_ += text[i];
      // Counts the digits after the separator: "12,50" with "," gives "1250" at scale 2.
      d.scale_ += point;
    } else if (text[i] == separator && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (d.digits_.empty())
    return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    bool negative = false;
    if (++i < text.size() && (text[i] == '+' || text[i] == '-'))
      negative = text[i++] == '-';
    const std::size_t first = i;
    int exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), kMaxExponent + 1);
    if (i == first || exponent > kMaxExponent)
      return false;
    // A positive exponent lowers the scale: "1.5e2" has scale 1 - 2 = -1.
    d.scale_ += negative ? exponent : -exponent;
  }
  if (i != text.size())
    return false;
  if (d.scale_ < 0) {
    // A negative scale becomes trailing zeros: "15" at scale -1 becomes "150" at scale 0.
    d.digits_.append(static_cast<std::size_t>(-d.scale_), '0');
    d.scale_ = 0;
  }
  d.Normalise();
  value = std::move(d);
  return true;
}

TDecimal TDecimal::Parse(std::string_view text, char separator) {
  TDecimal d;
  if (!TryParse(text, separator, d))
    throw EConvertError('"' + AnsiString(text) + "\" nie jest poprawną liczbą dziesiętną."_a);
  return d;
}

TDecimal TDecimal::FromCurrency(Currency value) {
  TDecimal d = FromInt64(value.Raw);
  // Raw is read as ten-thousandths: Raw 12345 gives 1.2345, and Normalise pads Raw -5 to -0.0005.
  d.scale_ = 4;
  d.Normalise();
  return d;
}

TDecimal TDecimal::FromInt64(std::int64_t value) {
  // Negating in unsigned arithmetic keeps the smallest int64, whose magnitude int64 cannot hold.
  const auto magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  TDecimal d;
  d.negative_ = value < 0;
  d.digits_ = std::to_string(magnitude);
  return d;
}

int TDecimal::IntegerDigits() const {
  const int digits = static_cast<int>(digits_.size()) - scale_;
  // A lone "0" before the point counts as no integer digit: "005" at scale 2 gives 0.
  return digits == 1 && digits_[0] == '0' ? 0 : digits;
}

AnsiString TDecimal::Text(char separator, bool trimZeros) const {
  const std::size_t integer = digits_.size() - static_cast<std::size_t>(scale_);
  std::string_view fraction = std::string_view(digits_).substr(integer);
  if (trimZeros)
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
  AnsiString text = negative_ ? "-" : "";
  text.append(digits_, 0, integer);
  if (!fraction.empty())
    text.append(1, separator).append(fraction);
  return text;
}

TDecimal TDecimal::Rounded(int scale, TDecimalRounding rounding) const {
  TDecimal d = *this;
  if (d.scale_ <= scale) {
    d.digits_.append(static_cast<std::size_t>(scale - d.scale_), '0');
    d.scale_ = scale;
    return d;
  }
  const auto drop = static_cast<std::size_t>(d.scale_ - scale);
  // Views the digits of *this, not of d, so the erase below leaves it valid.
  const std::string_view dropped = std::string_view(digits_).substr(digits_.size() - drop);
  // Digits keep old scale + 1 or more, and only old minus new scale are dropped, so back() below
  // has a digit.
  d.digits_.erase(d.digits_.size() - drop);
  d.scale_ = scale;
  const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string_view::npos;
  const bool odd = (d.digits_.back() - '0') % 2 == 1;
  const bool tiesAway = rounding == TDecimalRounding::HalfAwayFromZero;
  // At 2 decimals, 2.345 drops "5" after an even 4: half-even keeps 2.34 and half-away gives 2.35,
  // while 2.3451 gives 2.35 either way.
  if (dropped[0] > '5' || (dropped[0] == '5' && (beyondHalf || tiesAway || odd))) {
    std::size_t k = d.digits_.size();
    // Trailing nines carry: 9.995 ties after an odd 9, so "999" becomes "000" and gains a leading
    // "1", giving 10.00.
    while (k > 0 && d.digits_[k - 1] == '9')
      d.digits_[--k] = '0';
    if (k == 0)
      d.digits_.insert(0, 1, '1');
    else
      ++d.digits_[k - 1];
  }
  // Clears the sign when a small negative rounds to zero, as -0.004 does.
  d.Normalise();
  return d;
}

bool TDecimal::TryToCurrency(Currency& value) const {
  const TDecimal r = Rounded(4, TDecimalRounding::HalfEven);
  std::uint64_t magnitude = 0;
  // The scale is now exactly 4, so the digits are the raw count of ten-thousandths; from_chars
  // fails beyond 64 bits.
  const auto [end, ec] =
      std::from_chars(r.digits_.data(), r.digits_.data() + r.digits_.size(), magnitude);
  const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // A negative value may reach one past the int64 maximum, the magnitude of the smallest int64.
  if (ec != std::errc{} || magnitude > largest + (r.negative_ ? 1 : 0))
    return false;
  value = Currency::FromRaw(static_cast<std::int64_t>(r.negative_ ? 0 - magnitude : magnitude));
  return true;
}

Currency TDecimal::ToCurrency() const {
  Currency value;
  if (!TryToCurrency(value))
    throw EConvertError("Liczba "_a + Text(FormatSettings().DecimalSeparator) +
                        " nie mieści się w zakresie kwot."_a);
  return value;
}

std::int64_t TDecimal::ToInt64(TDecimalRounding rounding) const {
  const TDecimal whole = Rounded(0, rounding);
  std::int64_t value = 0;
  // At scale 0 the text is only an optional "-" and digits.
  if (!TryStrToInt64(whole.Text('.'), value))
    throw EConvertError("Liczba "_a + Text(FormatSettings().DecimalSeparator) +
                        " nie mieści się w zakresie liczb całkowitych 64-bitowych."_a);
  return value;
}

Extended TDecimal::ToExtended() const {
  return PointTextToFloat(Text('.'));
}

Extended PointTextToFloat(std::string_view text) {
  return StrToFloat(text, PointSettings());
}

bool TryPointTextToFloat(std::string_view text, Extended& value) {
  return TryStrToFloat(text, value, PointSettings());
}

bool TryPointTextToDouble(std::string_view text, double& value) {
  return TryStrToDouble(text, value, PointSettings());
}
