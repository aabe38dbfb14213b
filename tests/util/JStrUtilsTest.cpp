/*
 * Tests for the string and value helpers: character and word routines, text around delimiters,
 * padding, a store-text form that ends floating-point and currency values in C and dates in D,
 * date-time parsing under changing format settings, GUID text, and away-from-zero rounding. Each
 * test calls the helpers directly and compares their results. Tests that change the global format
 * settings create a ScopedFormatSettings first; the rounding test checks the rounding mode the
 * helper leaves behind.
 */
#include "util/JStrUtils.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// 300 characters, more than 255, to check which routines keep long text whole and which cut it.
const AnsiString k300 = AnsiString(100, 'a') + AnsiString(100, 'b') + AnsiString(100, 'c');

TEST(JStrUtils, CharacterRoutines) {
  // Positions are 1-based: the '|' in "a|b" is at 2 when the search starts at 1.
  EXPECT_EQ(CharPosFrom("a|b", '|', 1), 2);
  EXPECT_EQ(CharPosFrom("a|b", '|', 3), 4); // not found: length + 1
  EXPECT_EQ(CharPosFrom("a|b", '|', 4), 0); // beyond the end
  EXPECT_EQ(CharPosFrom("", '|', 1), 0);

  EXPECT_EQ(RemoveChar("a-b-c", '-'), "abc");
  EXPECT_EQ(RemoveChar(k300 + "-", '-'), k300);
  EXPECT_EQ(RemoveCharsInSet("{AB-CD}", TCharSet{'{', '}', '-'}), "ABCD");
  EXPECT_EQ(RemoveCharsInSet(k300, TCharSet{'b'}), AnsiString(100, 'a') + AnsiString(100, 'c'));
  EXPECT_EQ(ReplaceChar("a,b,c", ',', '.'), "a.b.c");
  // The trailing '|' is not counted, leaving 1 of the 2.
  EXPECT_EQ(CountCharButLast("a|b|", '|'), 1);
  EXPECT_EQ(CountCharButLast("", '|'), 0);
  EXPECT_EQ(RepeatChar('x', 3), "xxx");
  // A negative count gives empty text.
  EXPECT_EQ(RepeatChar('x', -1), "");
}

TEST(JStrUtils, TextAroundDelimiters) {
  EXPECT_EQ(TextBefore("key=value", '='), "key");
  EXPECT_EQ(TextBefore("novalue", '='), "novalue");
  EXPECT_EQ(TextBefore(k300 + "=x", '='), k300);
  EXPECT_EQ(TextAfter("key=value=2", '='), "value=2");
  EXPECT_EQ(TextAfter("novalue", '='), "");
  // TextAfter is expected to return at most 255 characters: the 300 after '=' come back as their
  // first 255, while TextBefore above keeps all 300.
  EXPECT_EQ(TextAfter("=" + k300, '='), k300.substr(0, 255));
  EXPECT_EQ(TextBetween("f(a,b) g(c)", '(', ')'), "a,b");
  // A closing mark with no opening mark gives nothing, while an opening mark with no closing one
  // gives the rest of the text.
  EXPECT_EQ(TextBetween("no brackets)", '(', ')'), "");
  EXPECT_EQ(TextBetween("open (only", '(', ')'), "only");
}

TEST(JStrUtils, JoiningPaddingAndPackedText) {
  EXPECT_EQ(JoinWith("a", "b", ", "), "a, b");
  EXPECT_EQ(JoinWith("", "b", ", "), "b");
  EXPECT_EQ(JoinWith("a", "", ", "), "a");
  EXPECT_EQ(JoinWith("", "", ", "), "");
  EXPECT_EQ(PadLeft('0', "7", 3), "007");
  EXPECT_EQ(PadLeft('0', "12345", 3), "12345");
  // Text that is too long keeps its rightmost characters; text that is too short is padded on the
  // left.
  EXPECT_EQ(FitRight("12345", 3, '0'), "345");
  EXPECT_EQ(FitRight("7", 3, '0'), "007");
  EXPECT_EQ(EmptyToUnderscore(""), "_");
  EXPECT_EQ(EmptyToUnderscore("x"), "x");
  EXPECT_EQ(UnderscoreToEmpty("_"), "");
  // Only a lone underscore means empty.
  EXPECT_EQ(UnderscoreToEmpty("__"), "__");
  EXPECT_EQ(SemicolonsToLines("a;b;"), "a\r\nb\r\n");
  // Only "\r\n" becomes ';'; a bare "\n" stays as it is.
  EXPECT_EQ(LinesToSemicolons("a\r\nb\nc\r\n"), "a;b\nc;");
  // The output is not rescanned: "aa" matches once at the start of "aaa", giving "a" plus the
  // remaining "a".
  EXPECT_EQ(ReplaceText("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
}

TEST(JStrUtils, Words) {
  const TCharSet delims{' ', ','};
  const AnsiString text = " ab,,cd ";
  EXPECT_EQ(CountWords(text, delims), 2);
  // Runs of delimiters separate words, and starts are 1-based: "ab" starts at 2 and "cd" at 6; an
  // index of 0 or past the word count gives 0.
  EXPECT_EQ(NthWordStart(1, text, delims), 2);
  EXPECT_EQ(NthWordStart(2, text, delims), 6);
  EXPECT_EQ(NthWordStart(3, text, delims), 0);
  EXPECT_EQ(NthWordStart(0, text, delims), 0);
  EXPECT_EQ(NthWord(2, text, delims), "cd");
  EXPECT_EQ(NthWord(3, text, delims), "");
  EXPECT_EQ(CountWords("", delims), 0);
  EXPECT_EQ(CountWords(" ,, ", delims), 0);
  EXPECT_EQ(NthWord(1, "solo", delims), "solo");
}

TEST(JStrUtils, StoreTextOfEveryKind) {
  // Integers of every width, booleans and strings are written plainly, empty and null values give
  // empty text, doubles and currencies end in C, and dates end in D. EncodeDate(2026, 12, 12) +
  // 0.5 is written as 46368.5D.
  const struct {
    Variant value;
    AnsiString text;
  } cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(std::int16_t{-7}), "-7"},
      {Variant(2147483647), "2147483647"},
      // kept in full rather than cut to a signed 32-bit value
      {Variant(std::int64_t{5000000000}), "5000000000"},
      {Variant(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {Variant(4294967295u), "4294967295"},
      {Variant(1.5), "1.5C"},
      {Variant(Currency::FromRaw(-12345)), "-1.2345C"},
      {Variant::FromDate(EncodeDate(2026, 12, 12) + 0.5), "46368.5D"},
      {Variant(true), "True"},
      {Variant("tekst"), "tekst"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VariantToStoreText(c.value), c.text) << VarTypeName(c.value.VarType());
}

TEST(JStrUtils, StoreTextBackToValues) {
  EXPECT_EQ(StoreTextToVariant(Variant("1.5C")), Variant(1.5));
  EXPECT_EQ(StoreTextToVariant(Variant("46368.5D")), Variant::FromDate(46368.5));
  EXPECT_EQ(StoreTextToVariant(Variant("ABC")), Variant(0.0)); // its first "C" is the last one
  EXPECT_EQ(StoreTextToVariant(Variant("CC")), Variant("CC")); // the first "C" is not the last
  EXPECT_EQ(StoreTextToVariant(Variant("plain")), Variant("plain"));
  EXPECT_EQ(StoreTextToVariant(Variant(7)), Variant(7));
  EXPECT_EQ(StoreTextToVariant(Variant()), Variant());
  for (const Variant& v : {Variant(0.1), Variant(-123456.789), Variant(1e-7), Variant(1e300)})
    EXPECT_EQ(StoreTextToVariant(Variant(VariantToStoreText(v))), v) << VarToStr(v);
}

// Every stored number comes back bit for bit, in as few digits as that takes.
TEST(JStrUtils, StoredNumbersComeBackBitForBit) {
  const double max = std::numeric_limits<double>::max();
  const double least = std::numeric_limits<double>::min();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double cases[] = {0.1 + 0.2,
                          1.0 / 3,
                          3.141592653589793,
                          9007199254740992.0, // 2^53
                          9007199254740994.0,
                          max,
                          -max,
                          least,
                          tiny,
                          least - tiny, // the largest subnormal
                          -0.0,
                          static_cast<double>(0.1f),
                          static_cast<double>(std::numeric_limits<float>::max()),
                          Currency::FromRaw(std::numeric_limits<std::int64_t>::max()).ToDouble(),
                          Currency::FromRaw(std::numeric_limits<std::int64_t>::min()).ToDouble(),
                          EncodeDateTime(2026, 12, 12, 13, 7, 5, 999),
                          EncodeDateTime(1, 1, 1, 0, 0, 0, 1)};
  for (const double value : cases) {
    // Each value is stored both as a double and as a date and must read back with the same bytes.
    // memcmp rather than == is what tells -0.0 from 0.0.
    for (const Variant& stored : {Variant(value), Variant::FromDate(value)}) {
      const AnsiString text = VariantToStoreText(stored);
      const double back = StoreTextToVariant(Variant(text)).AsDouble();
      EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text << " read back as " << back;
    }
  }
  // Shortest exact form: 0.1 needs one digit, while 0.1 + 0.2 needs 17.
  EXPECT_EQ(FloatToPointText(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(FloatToPointText(0.1), "0.1");
  EXPECT_EQ(FloatToPointText(1.0 / 3), "0.3333333333333333");
  EXPECT_EQ(FloatToPointText(-0.0), "-0");
  EXPECT_EQ(FloatToPointText(1e300), "1E300");
  // The float is widened to a double first, so its extra binary digits show.
  EXPECT_EQ(VariantToStoreText(Variant(1.0f / 3)), "0.3333333432674408C");
}

TEST(JStrUtils, StoreTextReadsThePointWhateverTheFormatSettings) {
  ScopedFormatSettings restore;
  for (const char separator : {',', '.'}) {
    FormatSettings().DecimalSeparator = separator;
    FormatSettings().ThousandSeparator = separator == ',' ? '.' : ',';
    // The C form is read with '.' as its decimal point whichever separator is set, so "1,5C" reads
    // as 0 under both settings.
    EXPECT_EQ(StoreTextToVariant(Variant("-1234.5C")), Variant(-1234.5)) << separator;
    EXPECT_EQ(StoreTextToVariant(Variant("1,5C")), Variant(0.0)) << separator;
  }
}

TEST(JStrUtils, TextToDateTimeValue) {
  ScopedFormatSettings restore;
  EXPECT_EQ(TextToDateTimeValue(Variant::FromDate(45000.25)), Variant(45000.25));
  // A raw currency of 15000 reads as 1.5, four decimal places, just as -12345 is written as
  // -1.2345C above.
  EXPECT_EQ(TextToDateTimeValue(Variant(Currency::FromRaw(15000))), Variant(1.5));
  EXPECT_EQ(TextToDateTimeValue(Variant("45 000,5")), Variant(45000.5));
  EXPECT_EQ(TextToDateTimeValue(Variant(12)), Variant(12.0));
  EXPECT_EQ(TextToDateTimeValue(Variant("2026-12-12 12:00")),
            Variant(EncodeDate(2026, 12, 12) + 0.5));
  // Text that reads as neither a number nor a date throws EConvertError.
  EXPECT_THROW(TextToDateTimeValue(Variant("not a date")), EConvertError);
  // With '.' for grouping and ',' for decimals, "45.000,5" reads as 45000.5.
  FormatSettings().ThousandSeparator = '.';
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(TextToDateTimeValue(Variant("45.000,5")), Variant(45000.5));
}

TEST(JStrUtils, ValuePresenceAndGuidText) {
  EXPECT_FALSE(VariantHasValue(Variant()));
  EXPECT_FALSE(VariantHasValue(Variant::Null()));
  // Empty text counts as a value, unlike the empty and null variants.
  EXPECT_TRUE(VariantHasValue(Variant("")));
  const AnsiString full = NewGuidText();
  const AnsiString compact = NewGuidText(true);
  // The full form is 38 characters starting with '{'; the compact form is 32 characters, all
  // upper-case hex digits.
  EXPECT_EQ(full.size(), 38u);
  EXPECT_EQ(full.front(), '{');
  EXPECT_EQ(compact.size(), 32u);
  EXPECT_EQ(compact.find_first_not_of("0123456789ABCDEF"), AnsiString::npos);
  EXPECT_NE(NewGuidText(), full);
}

TEST(JStrUtils, RoundAwayFromZeroLeavesRoundToNearest) {
  // digit is the power of ten to round at: 1 rounds 25 to 30, 2 rounds 149 to 100 and 150 to 200,
  // and -1 rounds 1.26 to 1.3. Halves go away from zero, so -2.5 gives -3.
  const struct {
    double x;
    std::int8_t digit;
    double expected;
  } cases[] = {
      {2.5, 0, 3},     {-2.5, 0, -3}, {25, 1, 30},   {2.4, 0, 2},   {0, 0, 0},
      {1.26, -1, 1.3}, {-1.5, 0, -2}, {149, 2, 100}, {150, 2, 200},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RoundAwayFromZero(c.x, c.digit), c.expected) << c.x << " " << int(c.digit);
  // Upward rounding is set first; after one call, the helper is expected to have left
  // round-to-nearest in force.
  std::fesetround(FE_UPWARD);
  RoundAwayFromZero(1, 0);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

} // namespace
