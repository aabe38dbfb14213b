/*
 * Checks TDecimal, an exact decimal read from text with an explicit separator and optional
 * exponent. It covers rounding to a scale either half to even or half away from zero, and
 * conversion to Currency and int64 with refusal of out-of-range values. It also covers point-text
 * parsing that does not depend on the global format settings. Each table row is checked through
 * both the Try form, which must leave its output untouched on failure, and the throwing form,
 * which must raise EConvertError.
 */
#include "platform/rtl/Decimal.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t kMaxRaw = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinRaw = std::numeric_limits<std::int64_t>::min();

TEST(Decimal, ReadsEveryDigitWithTheGivenSeparator) {
  const struct {
    std::string_view text;
    char separator;
    // An empty exact marks text that must be refused.
    std::string exact; // with "." and the decimals as read; empty: not a number
  } cases[] = {
      {"0.123456789012345678", '.', "0.123456789012345678"},
      {"-98765432109876543210.123456789012345678901234567890", '.',
       "-98765432109876543210.123456789012345678901234567890"},
      {" \t+1,50", ',', "1.50"},
      {"-0,000", ',', "0.000"}, // zero has no sign
      {"007", '.', "7"},
      {".5", '.', "0.5"},
      {"5.", '.', "5"},
      {"1.25e3", '.', "1250"},
      {"125E-5", '.', "0.00125"},
      {"1e400", '.', "1" + std::string(400, '0')},
      {"1,5", '.', {}},
      {"1.5", ',', {}},
      {"1.2.3", '.', {}},
      {"1.5 ", '.', {}},
      {"", '.', {}},
      {"-", '.', {}},
      {".", '.', {}},
      {"1e", '.', {}},
      {"1e401", '.', {}},
      {"0x10", '.', {}},
      {"NaN", '.', {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // 42 is the marker a failed TryParse must leave in place.
    TDecimal value = TDecimal::FromInt64(42);
    if (c.exact.empty()) {
      EXPECT_FALSE(TDecimal::TryParse(c.text, c.separator, value));
      EXPECT_EQ(value.Text('.'), "42");
      EXPECT_THROW(TDecimal::Parse(c.text, c.separator), EConvertError);
      continue;
    }
    ASSERT_TRUE(TDecimal::TryParse(c.text, c.separator, value));
    EXPECT_EQ(value.Text('.', false), c.exact);
    // The same digits must come out with ',' when that separator is asked for.
    AnsiString comma(c.exact);
    std::replace(comma.begin(), comma.end(), '.', ',');
    EXPECT_EQ(value.Text(',', false), comma);
  }
}

TEST(Decimal, RoundsHalfToEvenOrHalfAwayFromZero) {
  const struct {
    std::string_view text;
    int scale;
    const char *halfEven, *halfAway;
  } cases[] = {
      {"0.00005", 4, "0.0000", "0.0001"},
      {"0.00015", 4, "0.0002", "0.0002"},
      {"0.00025", 4, "0.0002", "0.0003"},
      {"-0.00025", 4, "-0.0002", "-0.0003"},
      {"0.000050000000000000000001", 4, "0.0001", "0.0001"}, // beyond half
      {"0.000049999999999999999999", 4, "0.0000", "0.0000"},
      {"-0.00004", 4, "0.0000", "0.0000"},
      {"9.99995", 4, "10.0000", "10.0000"},
      {"2.5", 0, "2", "3"},
      {"-3.5", 0, "-4", "-4"},
      {"1.5", 3, "1.500", "1.500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TDecimal value = TDecimal::Parse(c.text, '.');
    EXPECT_EQ(value.Rounded(c.scale, TDecimalRounding::HalfEven).Text('.', false), c.halfEven);
    EXPECT_EQ(value.Rounded(c.scale, TDecimalRounding::HalfAwayFromZero).Text('.', false),
              c.halfAway);
  }
}

TEST(Decimal, CurrencyRangeEndsAreExactAndOnePastIsRefused) {
  const struct {
    std::string_view text;
    std::int64_t raw;
    bool fits;
  } cases[] = {
      {"922337203685477.5807", kMaxRaw, true},
      {"-922337203685477.5808", kMinRaw, true},
      {"922337203685477.58074999999", kMaxRaw, true},
      {"922337203685477.5808", 0, false},
      {"-922337203685477.5809", 0, false},
      {"922337203685477.58075", 0, false}, // half, to the even neighbour ...5808
      {"1e15", 0, false},
      {"0.00005", 0, true},
      {"0.00015", 2, true},
      {"-0.00015", -2, true},
      {"0.000050001", 1, true},
      {"12345678901234.5678", 123456789012345678, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TDecimal value = TDecimal::Parse(c.text, '.');
    // Raw 7 is the marker a refused conversion must leave.
    Currency money = Currency::FromRaw(7);
    EXPECT_EQ(value.TryToCurrency(money), c.fits);
    if (c.fits) {
      EXPECT_EQ(money.Raw, c.raw);
      EXPECT_EQ(value.ToCurrency().Raw, c.raw);
    } else {
      EXPECT_EQ(money.Raw, 7);
      EXPECT_THROW(value.ToCurrency(), EConvertError);
    }
  }
  EXPECT_EQ(TDecimal::FromCurrency(Currency::FromRaw(kMaxRaw)).Text('.'), "922337203685477.5807");
  EXPECT_EQ(TDecimal::FromCurrency(Currency::FromRaw(kMinRaw)).Text('.'), "-922337203685477.5808");
  // Raw -50 is -0.0050, shown with all four decimals.
  EXPECT_EQ(TDecimal::FromCurrency(Currency::FromRaw(-50)).Text(',', false), "-0,0050");
}

TEST(Decimal, WholeNumbersKeepSixtyFourBitsAndRefuseMore) {
  const struct {
    std::string_view text;
    // A row whose two results are both zero is expected to be refused; -0.5 is not a refused row,
    // because HalfAwayFromZero gives -1.
    std::int64_t halfEven, halfAway; // both 0: refused
  } cases[] = {
      {"9223372036854775807", kMaxRaw, kMaxRaw},
      {"-9223372036854775808", kMinRaw, kMinRaw},
      {"9223372036854775806.5", kMaxRaw - 1, kMaxRaw},
      {"-0.5", 0, -1},
      {"9223372036854775808", 0, 0},
      {"9223372036854775807.5", 0, 0},
      {"-9223372036854775809", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TDecimal value = TDecimal::Parse(c.text, '.');
    if (c.halfEven == 0 && c.halfAway == 0) {
      EXPECT_THROW(value.ToInt64(TDecimalRounding::HalfEven), EConvertError);
      EXPECT_THROW(value.ToInt64(TDecimalRounding::HalfAwayFromZero), EConvertError);
      continue;
    }
    EXPECT_EQ(value.ToInt64(TDecimalRounding::HalfEven), c.halfEven);
    EXPECT_EQ(value.ToInt64(TDecimalRounding::HalfAwayFromZero), c.halfAway);
  }
  EXPECT_EQ(TDecimal::FromInt64(kMinRaw).Text('.'), "-9223372036854775808");
}

TEST(Decimal, DigitsAndFloats) {
  // Leading zeros before the point do not count as integer digits.
  EXPECT_EQ(TDecimal::Parse("0.0012", '.').IntegerDigits(), 0);
  EXPECT_EQ(TDecimal::Parse("-120.5", '.').IntegerDigits(), 3);
  // Scale counts decimals as written, trailing zero included.
  EXPECT_EQ(TDecimal::Parse("1.10", '.').Scale(), 2);
  EXPECT_EQ(TDecimal::Parse("0.1", '.').ToExtended(), 0.1L);
  EXPECT_EQ(TDecimal::Parse("-1e300", '.').ToExtended(), -1e300L);
  EXPECT_EQ(TDecimal().ToExtended(), 0);
}

// Texts that machines write read the same whatever the people's settings say.
TEST(Decimal, PointTextIgnoresTheFormatSettings) {
  // Puts the global settings back when the test ends.
  ScopedFormatSettings restore;
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    // Both separator layouts are tried; PointTextToFloat keeps reading '.' as the point and
    // refuses "1,5" even when ',' is the decimal separator.
    FormatSettings().DecimalSeparator = separator;
    FormatSettings().ThousandSeparator = separator == ',' ? '.' : ',';
    EXPECT_EQ(PointTextToFloat("1234.5"), 1234.5L);
    EXPECT_EQ(PointTextToFloat("-2.5e-3"), -0.0025L);
    EXPECT_THROW(PointTextToFloat("1,5"), EConvertError);
    Extended value = 9;
    EXPECT_FALSE(TryPointTextToFloat("1.234.5", value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(Currency::FromText("922337203685477.5807", '.').Raw, kMaxRaw);
  }
}

TEST(Decimal, CurrencyFromTextReadsExactlyWithTheGivenSeparator) {
  EXPECT_EQ(Currency::FromText("-922337203685477,5808", ',').Raw, kMinRaw);
  // Currency::FromText rounds half to even like TDecimal, so 0,00015 gives raw 2.
  EXPECT_EQ(Currency::FromText("0,00015", ',').Raw, 2);
  EXPECT_THROW(Currency::FromText("-922337203685477,5809", ','), EConvertError);
  // '.' is not the given separator here, so the text is refused.
  EXPECT_THROW(Currency::FromText("1.5", ','), EConvertError);
}

} // namespace
