/*
 * Tests the conversions between numbers and text: decimal and hex writing, strict 32- and 64-bit
 * integer reading, float reading under the Polish format settings or settings given per call, and
 * booleans. Each reader is checked in its Try, Def and throwing forms at once from tables of
 * texts, so a refused text must fail in every form and leave the Try result unchanged. Float
 * reading is also compared with the C library on random short texts and checked to give the same
 * value under another rounding mode and to leave that mode set.
 */
#include "platform/rtl/NumberText.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace {

constexpr int kInt32Min = std::numeric_limits<int>::min();
constexpr int kInt32Max = std::numeric_limits<int>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

TEST(IntToStr, WritesDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  // The 64-bit minimum has no positive counterpart in int64, so this case shows that its digits
  // are still written in full.
  EXPECT_EQ(IntToStr(kInt64Min), "-9223372036854775808");
  EXPECT_EQ(IntToStr(kInt64Max), "9223372036854775807");
}

TEST(IntToHex, WritesUpperCaseWithAtLeastTheDigitsAsked) {
  // The second argument is a minimum digit count: shorter results are padded with zeros, longer
  // ones are never cut.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  // A zero or negative count still gives one digit.
  EXPECT_EQ(IntToHex(1, -3), "1");
  // The all-ones 64-bit value gives sixteen F digits, so the value is written as unsigned.
  EXPECT_EQ(IntToHex(std::numeric_limits<std::uint64_t>::max(), 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(7, 20), "00000000000000000007");
}

// One row per text: what the 32-bit and the 64-bit readers make of it (nothing = refused).
struct IntegerCase {
  AnsiString text;
  std::optional<int> as32;
  std::optional<std::int64_t> as64;
};

// Lets gtest name each parameterized case by its text, converted to UTF-8 so non-ASCII bytes print
// readably.
void PrintTo(const IntegerCase& c, std::ostream* out) {
  *out << '"' << AnsiToUtf8Replacing(c.text) << '"';
}

class Integers : public testing::TestWithParam<IntegerCase> {};

TEST_P(Integers, ReadStrictlyWithDefaultOrTry) {
  const IntegerCase& c = GetParam();
  // 12345 is not the value of any row, so it shows whether a refused Try wrote to its result.
  int value32 = 12345;
  EXPECT_EQ(TryStrToInt(c.text, value32), c.as32.has_value());
  EXPECT_EQ(value32, c.as32.value_or(12345)); // a refused text leaves the result alone
  // Def must return the default -7 exactly where Try fails.
  EXPECT_EQ(StrToIntDef(c.text, -7), c.as32.value_or(-7));
  if (c.as32)
    EXPECT_EQ(StrToInt(c.text), *c.as32);
  else
    EXPECT_THROW(StrToInt(c.text), EConvertError);

  std::int64_t value64 = 12345;
  EXPECT_EQ(TryStrToInt64(c.text, value64), c.as64.has_value());
  EXPECT_EQ(value64, c.as64.value_or(12345));
  EXPECT_EQ(StrToInt64Def(c.text, -7), c.as64.value_or(-7));
  if (c.as64)
    EXPECT_EQ(StrToInt64(c.text), *c.as64);
  else
    EXPECT_THROW(StrToInt64(c.text), EConvertError);
}

// Accepted: leading whitespace, one sign, leading zeros, and a $ hex prefix with digits of either
// case.
const IntegerCase kIntegersWorking[] = {
    {"0", 0, 0},          {"123", 123, 123}, {"-123", -123, -123},
    {"+7", 7, 7},         {"007", 7, 7},     {"  42", 42, 42}, // leading blanks are skipped
    {"\t\r\n-1", -1, -1}, {"$FF", 255, 255}, {"$ff", 255, 255},
    {"$0", 0, 0},         {"-0", 0, 0},      {"$7FFFFFFF", kInt32Max, kInt32Max},
};
INSTANTIATE_TEST_SUITE_P(Working, Integers, testing::ValuesIn(kIntegersWorking));

// Refused: trailing blanks, doubled or mixed signs, decimal and exponent marks, a sign before or
// after $, a 0x prefix, and non-ASCII bytes.
const IntegerCase kIntegersRefused[] = {
    {"", {}, {}},     {" ", {}, {}},    {"abc", {}, {}}, {"12a", {}, {}},  {"1 2", {}, {}},
    {"5 ", {}, {}},   {"+", {}, {}},    {"-", {}, {}},   {"+-1", {}, {}},  {"--1", {}, {}},
    {"-+1", {}, {}},  {"1.5", {}, {}},  {"1,5", {}, {}}, {"1e3", {}, {}},  {"$", {}, {}},
    {"$G", {}, {}},   {"-$1", {}, {}},  {"$-1", {}, {}}, {"0x10", {}, {}}, {"ł"_a, {}, {}},
    {"5ł"_a, {}, {}}, {"1 000", {}, {}}};
INSTANTIATE_TEST_SUITE_P(Refused, Integers, testing::ValuesIn(kIntegersRefused));

// Decimal overflow is refused at each width, but a $ hex text may fill the whole width as a bit
// pattern: "$FFFFFFFF" is -1 to the 32-bit reader and 4294967295 to the 64-bit one, while
// "$100000000" needs 33 bits, so only the 64-bit reader accepts it.
const IntegerCase kIntegersBoundaries[] = {
    {"2147483647", kInt32Max, kInt32Max},
    {"-2147483648", kInt32Min, kInt32Min},
    {"2147483648", {}, 2147483648},
    {"-2147483649", {}, -2147483649},
    {"$FFFFFFFF", -1, 0xFFFFFFFF}, // a bit pattern of the reader's width
    {"$80000000", kInt32Min, 0x80000000},
    {"$100000000", {}, 0x100000000},
    {"9223372036854775807", {}, kInt64Max},
    {"-9223372036854775808", {}, kInt64Min},
    {"9223372036854775808", {}, {}},
    {"-9223372036854775809", {}, {}},
    {"$FFFFFFFFFFFFFFFF", {}, -1},
    {"$10000000000000000", {}, {}},
    {"000000000000000000000000000001", 1, 1},
    {"99999999999999999999999999999", {}, {}},
};
// The last two boundary rows show that length alone does not refuse a text: thirty characters of
// zeros ending in 1 read as 1, while twenty-nine nines overflow both widths.
INSTANTIATE_TEST_SUITE_P(Boundaries, Integers, testing::ValuesIn(kIntegersBoundaries));

// Each EConvertError message quotes the text as given, leading blank included, and tells a
// malformed text from one out of range; the range messages name the width.
TEST(NumberText, ErrorsNameTheTextAndWhatIsWrongWithIt) {
  // Returns the caught message, or "no error" when the conversion succeeds, so a missing throw
  // shows up as a mismatched string.
  const auto messageOf = [](auto convert, const char* text) {
    try {
      convert(text);
    } catch (const EConvertError& error) {
      return error.Message();
    }
    return AnsiString("no error");
  };
  const auto toInt = [](const char* text) {
    return StrToInt(text);
  };
  const auto toInt64 = [](const char* text) {
    return StrToInt64(text);
  };
  const auto toFloat = [](const char* text) {
    return StrToFloat(text);
  };
  EXPECT_EQ(messageOf(toInt, " abc"), "\" abc\" nie jest poprawną liczbą całkowitą."_a);
  EXPECT_EQ(messageOf(toInt, "Żółw"_a.c_str()), "\"Żółw\" nie jest poprawną liczbą całkowitą."_a);
  EXPECT_EQ(messageOf(toInt, "3000000000"),
            "Liczba \"3000000000\" nie mieści się w zakresie liczb całkowitych 32-bitowych."_a);
  EXPECT_EQ(messageOf(toInt64, "-9999999999999999999"),
            "Liczba \"-9999999999999999999\" nie mieści się w zakresie liczb całkowitych "
            "64-bitowych."_a);
  // "1.5" is malformed here because the default decimal separator is the comma.
  EXPECT_EQ(messageOf(toFloat, "1.5"), "\"1.5\" nie jest poprawną liczbą zmiennoprzecinkową."_a);
  // 1e5000 is well formed but past Extended's range, so it gets the range message, not the
  // malformed one.
  EXPECT_EQ(messageOf(toFloat, "1e5000"),
            "Liczba \"1e5000\" nie mieści się w zakresie liczb zmiennoprzecinkowych."_a);
}

// Floats under the Polish locale; nothing = refused.
struct FloatCase {
  AnsiString text;
  std::optional<Extended> value;
};

void PrintTo(const FloatCase& c, std::ostream* out) {
  *out << '"' << AnsiToUtf8Replacing(c.text) << '"';
}

class Floats : public testing::TestWithParam<FloatCase> {};

TEST_P(Floats, ReadStrictlyWithDefaultOrTry) {
  const FloatCase& c = GetParam();
  // As with the integers, 12345 reveals a write by a refused Try.
  Extended value = 12345;
  EXPECT_EQ(TryStrToFloat(c.text, value), c.value.has_value());
  EXPECT_EQ(value, c.value.value_or(12345));
  EXPECT_EQ(StrToFloatDef(c.text, -7), c.value.value_or(-7));
  if (c.value) {
    EXPECT_EQ(StrToFloat(c.text), *c.value);
    // The sign is compared on its own because -0.0 equals 0.0 and would pass the value check.
    EXPECT_EQ(std::signbit(StrToFloat(c.text)), std::signbit(*c.value));
  } else {
    EXPECT_THROW(StrToFloat(c.text), EConvertError);
  }
}

// The comma is the separator and either side of it may be empty; the exponent mark may be either
// case and carry a sign; very long texts must still round to the same Extended value as the
// literal.
const FloatCase kFloatsWorking[] = {
    {"1,5", 1.5L},
    {"-2,25", -2.25L},
    {"+3", 3.0L},
    {"  0,5", 0.5L},
    {",5", 0.5L},
    {"5,", 5.0L},
    {"1e3", 1000.0L},
    {"1E-2", 0.01L},
    {"-1,5e+2", -150.0L},
    {"000123,4500", 123.45L},
    {"0,1", 0.1L}, // correctly rounded, as the compiler reads it
    {"2,675", 2.675L},
    {"0,1000000000000000000013552527156068805425093160010874271392822265625", 0.1L},
    {"1,0000000000000000000000000000000000001", 1.0L},
};
INSTANTIATE_TEST_SUITE_P(Working, Floats, testing::ValuesIn(kFloatsWorking));

// Refused: the point, blanks inside or after, a lone sign or separator, an exponent without a
// mantissa or digits, a fractional exponent, inf and nan, hex floats, a $ prefix, two separators
// and doubled signs.
const FloatCase kFloatsRefused[] = {
    {"", {}},    {" ", {}},     {"1.5", {}}, {"1 000", {}}, {"1,5 ", {}}, {"abc", {}},
    {"+", {}},   {"-", {}},     {",", {}},   {"e5", {}},    {",e5", {}},  {"1e", {}},
    {"1e+", {}}, {"1e5,5", {}}, {"inf", {}}, {"INF", {}},   {"nan", {}},  {"0x1p3", {}},
    {"$10", {}}, {"1,5,0", {}}, {"--1", {}}, {"+-1", {}},   {"1ł"_a, {}},
};
INSTANTIATE_TEST_SUITE_P(Refused, Floats, testing::ValuesIn(kFloatsRefused));

// Overflow is refused but underflow is not: 1e-4950, below the normal range, is kept rather than
// zeroed, smaller values become zero with their sign kept, and exponents longer than any integer
// type still read.
const FloatCase kFloatsBoundaries[] = {
    {"0", 0.0L},
    {"-0", -0.0L},
    {"1e4932", 1e4932L},
    {"1e4933", {}}, // beyond the extended range
    {"-1e5000", {}},
    {"1e-4950", 1e-4950L}, // below the normal range: kept
    {"1e-5000", 0.0L},
    {"-1e-5000", -0.0L},
    {"0e999999999999999999999", 0.0L},
    {"1e-999999999999999999999", 0.0L},
};
INSTANTIATE_TEST_SUITE_P(Boundaries, Floats, testing::ValuesIn(kFloatsBoundaries));

// Settings passed to a call override the global ones for that call only; after FormatSettings() is
// replaced, calls without settings follow the new separator.
TEST(StrToFloat, FollowsTheLocaleOrTheSettingsGiven) {
  TFormatSettings point = TFormatSettings::Polish();
  point.DecimalSeparator = '.';
  EXPECT_EQ(StrToFloat("1.5", point), 1.5L);
  // With the point as separator a comma text is malformed, so the default 9 comes back.
  EXPECT_EQ(StrToFloatDef("1,5", 9, point), 9);

  ScopedFormatSettings restore;
  FormatSettings() = point;
  Extended value = 0;
  EXPECT_TRUE(TryStrToFloat("-0.25", value));
  EXPECT_EQ(value, -0.25L);
  // Under the changed global settings the comma is no longer accepted.
  EXPECT_FALSE(TryStrToFloat("1,5", value));
}

// Short texts take a faster path than the C library's reader; both must give the same value.
TEST(StrToFloat, ReadsShortTextsAsTheCLibraryDoes) {
  TFormatSettings point = TFormatSettings::Polish();
  point.DecimalSeparator = '.';
  // A fixed seed makes the 20000 texts the same on every run, so a failure repeats.
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> digits(1, 21), exponent(-32, 32), place(0, 21);
  for (int i = 0; i < 20000; ++i) {
    // Every third text is negative.
    std::string text = i % 3 == 0 ? "-" : "";
    const int count = digits(random);
    for (int d = 0; d < count; ++d)
      text += static_cast<char>('0' + random() % 10);
    // On odd rounds a point goes at a random place, never at index 0; after a sign this gives
    // texts such as "-.123".
    if (const auto at = static_cast<std::size_t>(place(random)); at < text.size() && i % 2)
      text.insert(std::max<std::size_t>(at, 1), ".");
    // One round in four gets an exponent from -32 to 32.
    if (i % 4 == 1)
      text += "e" + std::to_string(exponent(random));
    Extended extended = 0;
    double single = 0;
    ASSERT_TRUE(TryStrToFloat(text, extended, point)) << text;
    ASSERT_TRUE(TryStrToDouble(text, single, point)) << text;
    // Exact equality with strtold and strtod, which read the point in the C locale, requires the
    // faster path to round identically.
    EXPECT_EQ(extended, std::strtold(text.c_str(), nullptr)) << text;
    EXPECT_EQ(single, std::strtod(text.c_str(), nullptr)) << text;
    EXPECT_EQ(std::signbit(extended), std::signbit(std::strtold(text.c_str(), nullptr))) << text;
  }
}

TEST(StrToFloat, ReadsTheSameInEveryRoundingModeAndKeepsTheMode) {
  // The read under round-down must still give the nearest value, and the mode read back afterwards
  // must still be round-down.
  SetRoundMode(TRoundingMode::Down);
  const Extended tenth = StrToFloat("0,1");
  const TRoundingMode after = GetRoundMode();
  // Round-to-nearest is set back before the checks, so later tests run under it whatever the
  // outcome.
  SetRoundMode(TRoundingMode::Nearest);
  EXPECT_EQ(tenth, 0.1L);
  EXPECT_EQ(after, TRoundingMode::Down);
}

struct BoolCase {
  AnsiString text;
  std::optional<bool> value;
};

void PrintTo(const BoolCase& c, std::ostream* out) {
  *out << '"' << AnsiToUtf8Replacing(c.text) << '"';
}

class Booleans : public testing::TestWithParam<BoolCase> {};

// Only the Def form exists, so calling it with both defaults reveals a refusal: a refused text
// returns each default in turn.
TEST_P(Booleans, ReadWithDefault) {
  const BoolCase& c = GetParam();
  EXPECT_EQ(StrToBoolDef(c.text, false), c.value.value_or(false));
  EXPECT_EQ(StrToBoolDef(c.text, true), c.value.value_or(true));
}

// English and Polish words in any case or by first letter; a number text is true unless it reads
// as zero, read as a float with the comma.
const BoolCase kBooleansWorking[] = {
    {"True", true}, {"TRUE", true},  {"t", true},      {"Yes", true},    {"y", true},
    {"Tak", true},  {" true", true}, {"False", false}, {"false", false}, {"F", false},
    {"no", false},  {"N", false},    {"NIE", false},   {"1", true},      {"-1", true},
    {"2", true},    {"0,5", true},   {"0", false},     {"0,0", false},   {"-0", false},
};
INSTANTIATE_TEST_SUITE_P(Working, Booleans, testing::ValuesIn(kBooleansWorking));

// Refused: prefixes, extra letters, trailing blanks or punctuation, and point-separated numbers.
const BoolCase kBooleansRefused[] = {
    {"", {}},    {"maybe", {}}, {"tru", {}}, {"truee", {}}, {"true ", {}},
    {"1.5", {}}, {"ja", {}},    {"Ł"_a, {}}, {"yes!", {}},  {"nie?", {}},
};
INSTANTIATE_TEST_SUITE_P(Refused, Booleans, testing::ValuesIn(kBooleansRefused));

// BoolToStr writes -1 and 0, or True and False; each is read back with the opposite default, so a
// refused text would show.
TEST(BoolToStr, WritesTextsThatReadBack) {
  struct Row {
    bool value;
    bool useBoolStrs;
    const char* text;
  };
  for (const Row& row : {Row{true, false, "-1"}, Row{false, false, "0"}, Row{true, true, "True"},
                         Row{false, true, "False"}}) {
    EXPECT_EQ(BoolToStr(row.value, row.useBoolStrs), row.text);
    EXPECT_EQ(StrToBoolDef(row.text, !row.value), row.value) << row.text;
  }
}

} // namespace
