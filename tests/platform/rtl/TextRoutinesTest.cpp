/*
 * Tests text routines on single-byte AnsiString: ASCII-only against Windows-1250 case mapping and
 * comparison, the folded hash, trimming, one-based position and clipping helpers, replacement,
 * character sets, Polish collation, and the copy and compare helpers of ShortText. Several tests
 * sweep all 256 bytes or thousands of random texts and check against a reference built from
 * AnsiLowerCase, so mapping, comparison and hashing must agree byte for byte.
 */
#include "platform/rtl/TextRoutines.h"

#include "platform/rtl/ShortText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

TEST(TextRoutines, CaseMappingAsciiOnlyVersusWindows1250) {
  const AnsiString mixed = "Zażółć Gęślą JAŹŃ abc"_a;
  // UpperCase and LowerCase change ASCII letters only; the Ansi forms also map Polish letters.
  EXPECT_EQ(UpperCase(mixed), "ZAżółć GęśLą JAŹŃ ABC"_a);
  EXPECT_EQ(LowerCase(mixed), "zażółć gęślą jaŹŃ abc"_a);
  EXPECT_EQ(AnsiUpperCase(mixed), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ ABC"_a);
  EXPECT_EQ(AnsiLowerCase(mixed), "zażółć gęślą jaźń abc"_a);
  // signs and letters without a partner stay as they are
  EXPECT_EQ(AnsiUpperCase("×÷ßµ"_a), "×÷ßµ"_a);
  EXPECT_EQ(AnsiLowerCase("×÷ßµ"_a), "×÷ßµ"_a);
}

TEST(TextRoutines, QuotedTextDoublesOnlyItsOwnQuote) {
  EXPECT_EQ(QuotedText("", '\''), "''");
  // Only the chosen quote is doubled; other quote marks pass through.
  EXPECT_EQ(QuotedText("O'Brien `x`", '\''), "'O''Brien `x`'");
  EXPECT_EQ(QuotedText("a`b'", '`'), "`a``b'`");
}

TEST(TextRoutines, EveryWindows1250LetterPairMapsBothWays) {
  // For every byte, upper, lower and upper again returns to upper, and SameText treats a byte's
  // upper and lower forms as equal, so case mapping and comparison agree.
  for (int byte = 0; byte < 256; ++byte) {
    const AnsiString c(1, static_cast<char>(byte));
    EXPECT_EQ(AnsiUpperCase(AnsiLowerCase(AnsiUpperCase(c))), AnsiUpperCase(c)) << byte;
    EXPECT_TRUE(SameText(AnsiUpperCase(c), AnsiLowerCase(c))) << byte;
  }
}

TEST(TextRoutines, CaseInsensitiveComparisons) {
  EXPECT_TRUE(SameText("ŻÓŁĆ"_a, "żółć"_a));
  // SameTextAscii folds only ASCII letters, so Polish letters differing in case count as
  // different.
  EXPECT_FALSE(SameTextAscii("ŻÓŁĆ"_a, "żółć"_a));
  EXPECT_TRUE(SameTextAscii("NazwiskoImiona", "NAZWISKOIMIONA"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  // With the shorter text a prefix of the longer, the longer compares greater.
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_EQ(CompareText("Łukasz"_a, "łUKASZ"_a), 0);
  EXPECT_NE(CompareTextAscii("Łukasz"_a, "łUKASZ"_a), 0);
}

// Texts of every length across the eight-byte words, from bytes at the edges of the letter ranges,
// against folding byte by byte; the partner differs in letter case and sometimes in one byte.
TEST(TextRoutines, SameTextAndItsHashAgreeWithFoldingByteByByte) {
  using namespace std::literals;
  const std::string_view alphabet =
      "0@AZ[`az{\x00\x7F\x80\x8A\x9A\xA3\xB3\xC0\xDE\xDF\xE0\xFE\xFF"sv;
  // A fixed seed keeps the random texts the same on every run.
  std::mt19937 random(1250);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 4000; ++round) {
    AnsiString a;
    // Lengths run from 0 to 19 bytes.
    for (std::size_t n = pick(20); n > 0; --n)
      a += alphabet[pick(alphabet.size())];
    AnsiString b;
    for (const char c : a)
      b += pick(2) ? AnsiUpperCase(AnsiString(1, c)) : AnsiLowerCase(AnsiString(1, c));
    // One non-empty partner in three gets one byte replaced, which may or may not change its fold.
    if (!b.empty() && pick(3) == 0)
      b[pick(b.size())] = alphabet[pick(alphabet.size())];
    // The reference: both texts lowered whole and compared.
    const bool same = AnsiLowerCase(a) == AnsiLowerCase(b);
    ASSERT_EQ(SameText(a, b), same) << a << " / " << b;
    if (same) {
      // Equal texts must hash alike; unequal ones may collide, so they are not checked.
      ASSERT_EQ(TFoldedTextHash{}(a), TFoldedTextHash{}(b)) << a << " / " << b;
    }
  }
}

TEST(TextRoutines, TrimRemovesBlanksAndControlCharacters) {
  // Every byte up to 0x1F counts as a blank, like the space.
  EXPECT_EQ(Trim(" \t\r\n a b \x1F"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim(" \x01 "), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0"); // the no-break space is a character here
}

TEST(TextRoutines, OneBasedPositionsAndClipping) {
  EXPECT_EQ(Pos("b", "abcb"), 2);
  // An empty needle gives 0, not 1.
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("x", "abc"), 0);
  // PosEx searches from the given one-based offset; an offset past the end or of 0 gives 0.
  EXPECT_EQ(PosEx("b", "abcb", 3), 4);
  EXPECT_EQ(PosEx("b", "abcb", 5), 0);
  EXPECT_EQ(PosEx("b", "abcb", 0), 0);

  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A count beyond the end is clipped, a start of 0 acts as 1, a start past the end or a negative
  // count gives an empty text.
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 2, -1), "");

  AnsiString s = "abcdef";
  // Removes the two characters from position 2, "bc".
  Delete(s, 2, 2);
  EXPECT_EQ(s, "adef");
  Delete(s, 4, 10);
  EXPECT_EQ(s, "ade");
  // A start of 0 or past the end deletes nothing.
  Delete(s, 0, 1);
  Delete(s, 4, 1);
  EXPECT_EQ(s, "ade");

  // Inserts before the one-based position; positions below 1 or past the end clip to the start or
  // end.
  Insert("XY", s, 2);
  EXPECT_EQ(s, "aXYde");
  Insert("<", s, 0);
  Insert(">", s, 100);
  EXPECT_EQ(s, "<aXYde>");
}

TEST(TextRoutines, StringReplace) {
  const struct {
    const char *s, *oldText, *newText;
    unsigned flags;
    const char* expected;
  } cases[] = {
      {"a.b.c", ".", ",", rfReplaceAll, "a,b,c"},
      {"a.b.c", ".", ",", 0, "a,b.c"},
      {"aaa", "aa", "a", rfReplaceAll, "aa"},    // no overlap, the replacement not searched
      {"abc", "b", "bb", rfReplaceAll, "abbc"},  // nor grows forever
      {"AbAB", "ab", "x", rfReplaceAll, "AbAB"}, // case matters by default
      {"AbAB", "ab", "x", rfReplaceAll | rfIgnoreCase, "xx"},
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"", "a", "x", rfReplaceAll, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StringReplace(c.s, c.oldText, c.newText, c.flags), c.expected)
        << c.s << " " << c.oldText;
  // Ignoring case also folds Polish letters, so both spellings are replaced.
  EXPECT_EQ(StringReplace("ŁÓDŹ łódź"_a, "łódź"_a, "X", rfReplaceAll | rfIgnoreCase), "X X");
}

TEST(TextRoutines, CharSetMembershipAndUnion) {
  // Range includes both ends and, like the union, works at compile time.
  constexpr TCharSet digits = TCharSet::Range('0', '9');
  constexpr TCharSet set = digits + TCharSet{',', '\xB3'};
  static_assert(set.Contains('5') && set.Contains(',') && set.Contains('\xB3'));
  static_assert(!set.Contains('a') && !digits.Contains(','));
  // A range reaching the top byte still contains it.
  EXPECT_TRUE(TCharSet::Range('\xF0', '\xFF').Contains('\xFF'));
  // An empty set contains nothing, not even NUL.
  EXPECT_FALSE(TCharSet{}.Contains('\0'));
}

} // namespace

namespace {

// In Polish order digits come first, a lower-case letter precedes its upper-case form, and an
// accented letter follows its base letter.
TEST(TextRoutines, PolishAlphabeticalOrder) {
  std::vector<AnsiString> names;
  for (const char* utf8 :
       {"Żaneta", "zenon", "Łukasz", "Lucjan", "Ćma", "cma", "Ala", "ala", "ąk", "1abc"})
    names.push_back(Utf8ToAnsi(utf8));
  std::sort(names.begin(), names.end(),
            [](const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) < 0; });
  std::vector<AnsiString> expected;
  for (const char* utf8 :
       {"1abc", "ala", "Ala", "ąk", "cma", "Ćma", "Lucjan", "Łukasz", "zenon", "Żaneta"})
    expected.push_back(Utf8ToAnsi(utf8));
  EXPECT_EQ(names, expected);
  // AnsiCompareText ignores case, AnsiCompareStr does not.
  EXPECT_EQ(AnsiCompareText("ŁÓDŹ"_a, "łódź"_a), 0);
  EXPECT_NE(AnsiCompareStr("ŁÓDŹ"_a, "łódź"_a), 0);
  EXPECT_LT(AnsiCompareText("abc", "abcd"), 0);
}

// A text against a built key orders as its own key would, as far as the key goes.
TEST(TextRoutines, ATextComparesWithABuiltKeyAsItsOwnKeyWould) {
  // Case is ignored against the key but accents are not, and a text that runs out before the key
  // compares equal while a text longer than the key compares greater.
  const struct {
    const char* text;
    const char* keyOf;
    int sign;
  } cases[] = {
      {"ala", "ala", 0},     {"Ala", "ala", 0},     {"ala", "alb", -1},
      {"ąk", "ak", 1},       {"ala", "alabama", 0}, // the key goes on past the text
      {"alabama", "ala", 1},                        // the key ends first
      {"", "ala", 0},        {"ala", "", 1},        {"Łódź", "lodz", 1},
  };
  for (const auto& c : cases) {
    AnsiString key;
    AppendCollationKey(key, Utf8ToAnsi(c.keyOf));
    const int result = CompareCollationKey(Utf8ToAnsi(c.text), key);
    // The result is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.text << " against " << c.keyOf;
  }
}

// For every length from 0 to 37, CopyText must write exactly that many bytes and return the end;
// the guard bytes either side catch any write beyond.
TEST(ShortText, CopiesEveryLengthExactlyAndNothingBeyond) {
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz!";
  for (std::size_t size = 0; size <= source.size(); ++size) {
    std::string target(source.size() + 2, '#');
    char* end = CopyText(target.data() + 1, std::string_view(source).substr(0, size));
    EXPECT_EQ(end, target.data() + 1 + size);
    EXPECT_EQ(target.substr(1, size), source.substr(0, size)) << size;
    EXPECT_EQ(target.front(), '#');
    EXPECT_EQ(target.find_first_not_of('#', 1 + size), std::string::npos) << size;
  }
}

TEST(ShortText, SameBytesSeesADifferenceAnywhere) {
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz!";
  for (std::size_t size = 0; size <= source.size(); ++size) {
    const std::string text = source.substr(0, size);
    EXPECT_TRUE(SameBytes(text, std::string(text))) << size;
    // A length difference alone is a difference.
    EXPECT_FALSE(SameBytes(text, text + "#")) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = text;
      other[at] = '#';
      // One changed byte at any position must be seen.
      EXPECT_FALSE(SameBytes(text, other)) << size << " at " << at;
    }
  }
}

} // namespace
