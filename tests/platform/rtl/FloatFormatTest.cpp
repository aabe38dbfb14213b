#include "platform/rtl/FloatFormat.h"

#include "platform/rtl/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace {

using Limits = std::numeric_limits<Extended>;
const Extended kNaN = Limits::quiet_NaN();
const Extended kInf = Limits::infinity();
const char* const kMoney = "###,##0.00;-###,##0.00;\"\"";
const char* const kHours = "0\" godz \";-0\" godz \";\"\"";

struct PatternCase {
  const char* pattern;
  Extended value;
  const char* expected; // Polish locale: "," decimal, " " thousands
};

void PrintTo(const PatternCase& c, std::ostream* out) {
  *out << "FormatFloat(\"" << c.pattern << "\", " << static_cast<double>(c.value) << ")";
}

class Patterns : public testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, FormatWithPolishSeparators) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected);
}

const PatternCase kWorking[] = {
    {kMoney, 1234.5, "1 234,50"},
    {kMoney, -1234567.891, "-1 234 567,89"},
    {kMoney, 0, ""},
    {kMoney, 0.004, ""}, // rounds to zero under the first section
    {kMoney, -0.004, ""},
    {kHours, 5, "5 godz "},
    {kHours, -5, "-5 godz "},
    {kHours, 0, ""},
    {"0.#", 1, "1"},
    {"0.#", 1.5, "1,5"},
    {"0.0#", 1, "1,0"},
    {"0.0#", 1.567, "1,57"},
    {"#.##", 0.5, ",5"},
    {".00", 12.5, "12,50"}, // integer digits without a placeholder of their own
    {"#,##0", 2530, "2 530"},
    {"#,##0", 100, "100"},
    {"#,##0.####\"km\"", 2530 * 0.001, "2,53km"},
    {"- #,##0", 3000, "- 3 000"},
    {"000.000", 1.5, "001,500"},
    {"00-00", 12345, "123-45"}, // the first placeholder takes the extra digits
    {"#", 7, "7"},
    {"'Nr' 0", 5, "Nr 5"},
    {"\"a;b\" 0", 1, "a;b 1"},
    {"0;(0)", -3, "(3)"},
    {"0;;'zero'", -3, "-3"},  // an empty negative section means the first
    {"0;;'zero'", 0, "zero"}, // zero section without placeholders: its text only
    {"0;-0;", 0, "0"},        // an empty zero section means the first
    {"0.0;-0.0;'nic'", -0.04, "nic"},
    {"0.00;-0.00", -0.001, "0,00"}, // zero is never signed
    {"#,##0.00", -1234.5, "-1 234,50"},
    {"'Nr' 0", -5, "Nr -5"}, // sign before the first digit
    {"#.##", -0.5, "-,5"},   // or before the separator
    {"", 1.5, "1,5"},
    {"", -1e20, "-1E20"},
};
INSTANTIATE_TEST_SUITE_P(Working, Patterns, testing::ValuesIn(kWorking));

// Half away from zero on the shortest text of the value, not on its binary expansion.
const PatternCase kRounding[] = {
    {"0.00", 0.005, "0,01"},
    {"0.00", -0.005, "-0,01"},
    {"0.00", 1.005, "1,01"},
    {"0.00", 1.005L, "1,01"},
    {"0.00", 2.675, "2,68"},
    {"0.00", 1.00499, "1,00"},
    {"0.00", 9.995, "10,00"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0", 0.5, "1"},
    {"0", -0.4, "0"},
    {"0", 0.49999999999999994, "0"},
    {"0.#", 1.04, "1"},
    {"0.#", 1.05, "1,1"},
    {"#,##0", 999.5, "1 000"},
    {"#", 0.4, ""},
    {"#,##0", 1234567.5, "1 234 568"},
    {"0", 123456789012345678.0L, "123456789012345678"}, // an extended that is no double
};
INSTANTIATE_TEST_SUITE_P(Rounding, Patterns, testing::ValuesIn(kRounding));

const PatternCase kBoundaries[] = {
    {"#,##0", 1e18, "1 000 000 000 000 000 000"},
    {"#,##0", 1e20, "100 000 000 000 000 000 000"},
    {"#,##0", -1e20, "-100 000 000 000 000 000 000"},
    {kMoney, kNaN, "NAN"},
    {kMoney, kInf, "INF"},
    {"0", -kInf, "-INF"},
    {"0.00", -0.0, "0,00"},
    {kMoney, -0.0, ""},
    {"#", 0, ""},
    {"0", 0, "0"},
    {"0.00", Limits::denorm_min(), "0,00"},
    {"", std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
    {"", Limits::max(), "1,18973149535723E4932"},
};
INSTANTIATE_TEST_SUITE_P(Boundaries, Patterns, testing::ValuesIn(kBoundaries));

// Patterns a person got wrong still give text, never an error.
const PatternCase kMalformed[] = {
    {"0'abc", 5, "5abc"},     // unclosed quote runs to the end
    {"\"", 5, ""},            // a lone quote is empty text
    {"0;-0;\"\";0", 0, ""},   // a fourth section is ignored
    {"0.0.0", 1.25, "1,2.5"}, // only the first "." is the separator
    {"'x'", 5, "x"},          // no placeholder: no digits
};
INSTANTIATE_TEST_SUITE_P(Malformed, Patterns, testing::ValuesIn(kMalformed));

TEST(FormatFloat, WritesEveryDigitOfTheLargestDouble) {
  const AnsiString text = FormatFloat("0", std::numeric_limits<double>::max());
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 17), "17976931348623157");
  EXPECT_EQ(text.find_first_not_of('0', 17), std::string::npos);
}

TEST(FormatFloat, FollowsTheLocaleOrTheSettingsGiven) {
  TFormatSettings english = TFormatSettings::Polish();
  english.DecimalSeparator = '.';
  english.ThousandSeparator = ',';
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, english), "1,234.50");
  EXPECT_EQ(FloatToStr(1.5, english), "1.5");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1 234,50");

  ScopedFormatSettings restore;
  FormatSettings() = english;
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
  EXPECT_EQ(FormatFloat("", -2.5), "-2.5");
}

TEST(FormatFloat, IgnoresTheRoundingMode) {
  SetRoundMode(TRoundingMode::Down);
  const AnsiString pattern = FormatFloat("0.00", 2.0 / 3);
  const AnsiString general = FloatToStr(2.0L / 3);
  SetRoundMode(TRoundingMode::Nearest);
  EXPECT_EQ(pattern, "0,67");
  EXPECT_EQ(general, "0,666666666666667");
}

struct GeneralCase {
  Extended value;
  int precision;
  const char* expected; // with "." as decimal separator
};

void PrintTo(const GeneralCase& c, std::ostream* out) {
  *out << "FloatToStrGeneral(" << static_cast<double>(c.value) << ", " << c.precision << ")";
}

class General : public testing::TestWithParam<GeneralCase> {};

TEST_P(General, Writes) {
  const GeneralCase& c = GetParam();
  EXPECT_EQ(FloatToStrGeneral(c.value, c.precision, '.'), c.expected);
}

const GeneralCase kGeneralWorking[] = {
    {1.5, 15, "1.5"},
    {-2.25, 15, "-2.25"},
    {0.1 + 0.2, 15, "0.3"},
    {0.1 + 0.2, 17, "0.30000000000000004"},
    {1.0 / 3, 15, "0.333333333333333"},
    {2.0 / 3, 15, "0.666666666666667"},
    {0.1f, 7, "0.1"},
    {1.0f / 3, 7, "0.3333333"},
    {0.1L, 18, "0.1"},
    {1.0L / 3, 18, "0.333333333333333333"},
    {123.456L, 19, "123.456"},
};
INSTANTIATE_TEST_SUITE_P(Working, General, testing::ValuesIn(kGeneralWorking));

// Fixed form while -4 <= exponent <= precision, measured after rounding.
const GeneralCase kGeneralBoundaries[] = {
    {1e15, 15, "1000000000000000"},
    {1e16, 15, "1E16"},
    {9999999999999999.0L, 15, "1E16"},
    {-1.5e20, 15, "-1.5E20"},
    {16777216.0f, 7, "16777220"},
    {12345678901234567890.0L, 18, "1.23456789012345679E19"},
    {1e-4, 15, "0.0001"},
    {1e-5, 15, "1E-5"},
    {0.00001234, 15, "1.234E-5"},
    {0.0, 15, "0"},
    {-0.0, 15, "0"},
    {kNaN, 15, "NAN"},
    {kInf, 15, "INF"},
    {-kInf, 15, "-INF"},
    {Limits::max(), 18, "1.18973149535723177E4932"},
    {Limits::denorm_min(), 18, "3.6451995318824746E-4951"},
    {2.25, 0, "2"}, // precision clamped to 1..40
    {0.1, 100, "0.1000000000000000055511151231257827021182"},
};
INSTANTIATE_TEST_SUITE_P(Boundaries, General, testing::ValuesIn(kGeneralBoundaries));

TEST(FloatToStr, UsesFifteenDigitsAndTheLocaleSeparator) {
  EXPECT_EQ(FloatToStr(0.1), "0,1");
  EXPECT_EQ(FloatToStr(1e15), "1000000000000000");
  EXPECT_EQ(FloatToStr(-1.5e-7), "-1,5E-7");
  EXPECT_EQ(FloatToStr(123456789012345678.0L), "1,23456789012346E17");
}

// Decimal texts with `precision` significant digits across the kind's range: written back with
// that precision they must read back to the very same value of the kind.
template <class Kind> Kind ReadAs(const std::string& text) {
  Kind value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// std::from_chars of long double rejects values below the normal range; ours keeps them.
template <> Extended ReadAs<Extended>(const std::string& text) {
  TFormatSettings point = TFormatSettings::Polish();
  point.DecimalSeparator = '.';
  return StrToFloat(text, point);
}

template <class Kind> void ExpectRoundTrip(int precision, int maxExponent) {
  std::mt19937_64 random(precision);
  std::uniform_int_distribution<int> digit(0, 9), exponent(-maxExponent, maxExponent);
  for (int i = 0; i < 2000; ++i) {
    std::string text(1, static_cast<char>('1' + digit(random) % 9));
    text += '.';
    for (int d = 1; d < precision; ++d)
      text += static_cast<char>('0' + digit(random));
    text += 'e' + std::to_string(exponent(random));
    const Kind value = ReadAs<Kind>(text);
    const std::string written = FloatToStrGeneral(value, precision, '.');
    ASSERT_EQ(ReadAs<Kind>(written), value) << text << " written as " << written;
  }
}

TEST(FloatToStrGeneral, ReadsBackWhereThePrecisionSuffices) {
  ExpectRoundTrip<float>(7, 37);
  ExpectRoundTrip<double>(15, 307);
  ExpectRoundTrip<Extended>(18, 4931);
}

TEST(FloatToStr, ReadsBackToTheSameFifteenDigits) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 5000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value))
      continue;
    const AnsiString text = FloatToStr(value);
    ASSERT_EQ(FloatToStr(StrToFloat(text)), text) << value;
  }
}

// A number's significant digits and the power of ten of the first, however it is written.
std::pair<std::string, int> SignificantDigits(std::string_view text) {
  std::string digits;
  int point = 0;
  bool seenPoint = false;
  std::size_t at = 0;
  for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
    if (text[at] == '.') {
      seenPoint = true;
    } else if (text[at] >= '0' && text[at] <= '9') {
      if (digits.empty() && text[at] == '0') {
        point -= seenPoint ? 1 : 0;
        continue;
      }
      digits += text[at];
      point += seenPoint ? 0 : 1;
    }
  }
  const int exponent = at < text.size() ? std::stoi(std::string(text.substr(at + 1))) : 0;
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  return {digits, digits.empty() ? 0 : point - 1 + exponent};
}

// Random doubles, subnormals among them, quotients of few digits, values whose digit after the
// precision is near a half, exact halves (ties) and powers of ten with their neighbours, against
// the C library's correctly rounded digits (ties to even).
TEST(FloatToStrGeneral, RoundsDoublesAsTheirExactValue) {
  std::mt19937_64 random(15);
  const auto decimal = [&](int exponent) {
    return std::strtod(("1." + std::to_string(random() % 100'000'000'000'000) + "5" +
                        std::to_string(random() % 10) + "e" + std::to_string(exponent))
                           .c_str(),
                       nullptr);
  };
  for (int i = 0; i < 30000; ++i) {
    double value = 0;
    switch (i % 5) {
    case 0: {
      std::uint64_t bits = random() & ~(std::uint64_t{1} << 63);
      if (i % 2 == 0)
        bits &= (std::uint64_t{1} << 52) - 1; // subnormal
      std::memcpy(&value, &bits, sizeof value);
      break;
    }
    case 1:
      value = static_cast<double>(random() % 100'000) / static_cast<double>(random() % 97 + 1);
      break;
    case 2:
      value = decimal(static_cast<int>(random() % 60) - 20);
      break;
    case 3: // an odd number of halves, quarters, ...: exactly a tie at some precision
      value = std::ldexp(static_cast<double>(random() % (1 << 30) | 1), -(1 + i % 40));
      break;
    default:
      value = std::pow(10.0, static_cast<double>(i % 45 - 15));
      if (i % 2)
        value = std::nextafter(value, i % 4 == 1 ? 0.0 : 1e300);
      break;
    }
    if (!std::isfinite(value))
      continue;
    for (const int precision : {1, 2, 6, 7, 12, 14, 15, 16, 17, 19}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*e", precision - 1, value);
      const std::string written = FloatToStrGeneral(value, precision, '.');
      ASSERT_EQ(SignificantDigits(written), SignificantDigits(expected))
          << written << " against " << expected << " at " << precision;
    }
  }
}

// The digits to_chars needs at the least to read a value back.
template <class Kind> int ShortestDigits(Kind value) {
  char text[64];
  const char* end =
      std::to_chars(text, std::end(text), std::fabs(value), std::chars_format::scientific).ptr;
  std::string_view mantissa(text, static_cast<std::size_t>(end - text));
  mantissa = mantissa.substr(0, mantissa.find('e'));
  while (mantissa.size() > 1 && (mantissa.back() == '0' || mantissa.back() == '.'))
    mantissa.remove_suffix(1);
  return static_cast<int>(mantissa.size()) - (mantissa.size() > 1 ? 1 : 0);
}

// Random values of each kind, subnormals included, and values of few digits come back bit for
// bit, written as FloatToStrGeneral writes them at the shortest sufficient precision.
template <class Kind>
void ExpectRoundTripText(int mantissaBits, int minExponent, int maxExponent, int fewest) {
  std::mt19937_64 random(mantissaBits);
  std::uniform_int_distribution<int> exponent(minExponent - mantissaBits, maxExponent);
  std::uniform_int_distribution<int> decimalExponent(-30, 30), digits(1, fewest);
  for (int i = 0; i < 10000; ++i) {
    Kind value;
    if (i % 4 < 2) {
      const std::uint64_t mantissa = random() >> (64 - mantissaBits);
      value = std::ldexp(static_cast<Kind>(mantissa), exponent(random) - mantissaBits);
    } else {
      value = ReadAs<Kind>(std::to_string(random() % 1'000'000'000 + 1).substr(0, digits(random)) +
                           "e" + std::to_string(decimalExponent(random)));
    }
    if (i % 2)
      value = -value;
    if (!std::isfinite(value))
      continue;
    const std::string text = FloatToStrRoundTrip(value, '.');
    const Kind back = ReadAs<Kind>(text);
    ASSERT_TRUE(back == value && std::signbit(back) == std::signbit(value)) << text;
    if (value != 0) {
      ASSERT_EQ(text, FloatToStrGeneral(value, std::max(fewest, ShortestDigits(value)), '.'));
    }
  }
}

TEST(FloatToStrRoundTrip, ReadsBackBitForBitInEachKind) {
  ExpectRoundTripText<Single>(24, -126, 128, 7);
  ExpectRoundTripText<double>(53, -1022, 1024, 15);
  ExpectRoundTripText<Extended>(64, -16382, 16384, 18);
  EXPECT_EQ(FloatToStrRoundTrip(0.1, '.'), "0.1");
  EXPECT_EQ(FloatToStrRoundTrip(0.1f, '.'), "0.1");
  EXPECT_EQ(FloatToStrRoundTrip(0.1L, '.'), "0.1");
  EXPECT_EQ(FloatToStrRoundTrip(std::nextafter(1.0f, 2.0f), ','), "1,0000001");
  EXPECT_EQ(FloatToStrRoundTrip(-0.0L, '.'), "-0");
  EXPECT_EQ(FloatToStrRoundTrip(1.0 / 3, '.'), "0.3333333333333333");
}

} // namespace
