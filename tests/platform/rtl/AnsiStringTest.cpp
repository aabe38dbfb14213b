/*
 * Tests conversion between Windows-1250 byte strings and UTF-8 or UTF-16. Tables of good texts
 * must convert both ways, and each of the 256 bytes is checked against iconv's CP1250 table.
 * Malformed or unrepresentable input must raise EEncodingError whose exact Polish message names
 * the offending code point or byte and its one-based position. Further cases cover CheckAnsiText's
 * scan over long texts, the compile-time _a literal, and Exception keeping a Windows-1250 message
 * while what() gives UTF-8.
 */
#include "platform/rtl/AnsiString.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>

namespace {

// Working conversions: the same text as UTF-8 and as Windows-1250 bytes.
struct TextPair {
  // Used as the test-name suffix by the instantiation's name generator and by PrintTo, so each
  // entry needs a unique name made only of letters, digits and underscores.
  const char* name;
  std::string utf8;
  AnsiString ansi;
};

// The nul_and_controls entry builds both strings with an explicit length of 6, so the embedded NUL
// and the bytes after it are kept instead of ending the literal.
const TextPair kTexts[] = {
    {"empty", "", ""},
    {"ascii", "Kod : 0;-0 'x' \"y\" \\ %", "Kod : 0;-0 'x' \"y\" \\ %"},
    {"polish_lower", "ąćęłńóśźż", "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"},
    {"polish_upper", "ĄĆĘŁŃÓŚŹŻ", "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
    {"name", "Żółć Łukasz", "\xAF\xF3\xB3\xE6 \xA3ukasz"},
    {"punctuation", "„€…–—”", "\x84\x80\x85\x96\x97\x94"},
    {"nul_and_controls", std::string("a\0b\r\n\x7F", 6), std::string("a\0b\r\n\x7F", 6)},
    {"last_byte", "˙", "\xFF"},
};

// Found by gtest through argument-dependent lookup, so failures show the case name instead of a
// byte dump of the struct.
void PrintTo(const TextPair& text, std::ostream* os) {
  *os << text.name;
}

class TextPairs : public testing::TestWithParam<TextPair> {};

TEST_P(TextPairs, ConvertBothWaysThroughUtf8AndUtf16) {
  const TextPair& text = GetParam();
  EXPECT_EQ(Utf8ToAnsi(text.utf8), text.ansi);
  EXPECT_EQ(AnsiToUtf8(text.ansi), text.utf8);
  EXPECT_EQ(WideToAnsi(AnsiToWide(text.ansi)), text.ansi);
  // This length check holds only because every character here lies in the Basic Multilingual
  // Plane, so each byte becomes exactly one UTF-16 code unit.
  EXPECT_EQ(AnsiToWide(text.ansi).size(), text.ansi.size());
}

INSTANTIATE_TEST_SUITE_P(AnsiString, TextPairs, testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// iconv's CP1250 is an independent reading of the code page: every byte must agree with it.
std::optional<std::string> IconvToUtf8(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1250");
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  // One call converts the single byte; a result of (size_t)-1 means iconv has no character for it,
  // which the caller treats as an undefined byte.
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok)
    return std::nullopt;
  // The result runs from the buffer start to where iconv left outPtr, so its length is the number
  // of UTF-8 bytes written.
  return std::string(out, outPtr);
}

// For each byte iconv cannot map, all three readers must throw. CheckAnsiText gets the byte after
// a plain prefix, so it is caught in mid-text and not only at the start. For each mapped byte, the
// output must match iconv and convert back to the same byte.
TEST(AnsiString, EveryByteAgreesWithIconvAndRoundTrips) {
  int withoutCharacter = 0;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const AnsiString ansi(1, static_cast<char>(byte));
    const auto expected = IconvToUtf8(static_cast<unsigned char>(byte));
    if (!expected) {
      ++withoutCharacter;
      EXPECT_THROW(AnsiToUtf8(ansi), EEncodingError);
      EXPECT_THROW(AnsiToWide(ansi), EEncodingError);
      EXPECT_THROW(CheckAnsiText("plain text " + ansi), EEncodingError);
      continue;
    }
    EXPECT_NO_THROW(CheckAnsiText("plain text " + ansi));
    EXPECT_EQ(AnsiToUtf8(ansi), *expected);
    EXPECT_EQ(Utf8ToAnsi(*expected), ansi);
  }
  EXPECT_EQ(withoutCharacter, 5); // 0x81, 0x83, 0x88, 0x90, 0x98
}

// Failing conversions: the error names what could not be carried and where.
struct BadUtf8 {
  const char* name;
  std::string utf8;
  const char* message; // UTF-8 form
};

// Positions are one-based and count characters, not bytes. In outside_bmp the emoji is position 2
// even though "Ż" takes two UTF-8 bytes. In truncated the dangling lead byte is position 2 after
// the two-byte "ó". Code points above U+FFFF print with six hex digits.
const BadUtf8 kBadUtf8[] = {
    {"outside_code_page", "abĀ",
     "Znak U+0100 na pozycji 3 nie występuje w stronie kodowej Windows-1250."},
    {"outside_bmp", "Ż😀",
     "Znak U+01F600 na pozycji 2 nie występuje w stronie kodowej Windows-1250."},
    {"replacement_char", "\xEF\xBF\xBD",
     "Znak U+FFFD na pozycji 1 nie występuje w stronie kodowej Windows-1250."},
    {"lone_continuation", "ab\x80", "Niepoprawny zapis UTF-8 na pozycji 3."},
    {"truncated", "ó\xC5", "Niepoprawny zapis UTF-8 na pozycji 2."},
    {"overlong", "\xC0\xAF", "Niepoprawny zapis UTF-8 na pozycji 1."},
    {"encoded_surrogate", "\xED\xA0\x80", "Niepoprawny zapis UTF-8 na pozycji 1."},
    {"beyond_unicode", "\xF4\x90\x80\x80", "Niepoprawny zapis UTF-8 na pozycji 1."},
    {"bad_continuation", "\xC5x", "Niepoprawny zapis UTF-8 na pozycji 1."},
};

void PrintTo(const BadUtf8& text, std::ostream* os) {
  *os << text.name;
}

class BadUtf8Texts : public testing::TestWithParam<BadUtf8> {};

// FAIL() catches a conversion that returns instead of throwing. Only EEncodingError is caught, so
// any other exception also fails the case.
TEST_P(BadUtf8Texts, AreReportedNotGuessed) {
  try {
    Utf8ToAnsi(GetParam().utf8);
    FAIL() << "no error";
  } catch (const EEncodingError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// After a throw, out must keep the earlier successful append of "ok". No byte of the failed input
// may remain, not even a valid prefix such as "ab".
TEST_P(BadUtf8Texts, AppendedLeaveTheTextBeforeThemAlone) {
  AnsiString out = "Łódź "_a;
  AppendUtf8ToAnsi(out, "ok");
  try {
    AppendUtf8ToAnsi(out, GetParam().utf8);
    FAIL() << "no error";
  } catch (const EEncodingError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
  EXPECT_EQ(out, "Łódź ok"_a);
}

INSTANTIATE_TEST_SUITE_P(AnsiString, BadUtf8Texts, testing::ValuesIn(kBadUtf8),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone surrogate is reported with its own code unit and position. A valid pair outside the code
// page is reported by its full code point.
TEST(AnsiString, BadWideTextsAreReported) {
  const struct {
    std::u16string wide;
    const char* message;
  } cases[] = {
      {u"a\xD800", "Niesparowany surogat UTF-16 U+D800 na pozycji 2."},
      {u"\xDC00z", "Niesparowany surogat UTF-16 U+DC00 na pozycji 1."},
      {u"ł😀", "Znak U+01F600 na pozycji 2 nie występuje w stronie kodowej Windows-1250."},
      {u"xyĀ", "Znak U+0100 na pozycji 3 nie występuje w stronie kodowej Windows-1250."},
  };
  for (const auto& c : cases) {
    try {
      WideToAnsi(c.wide);
      // ADD_FAILURE, unlike FAIL, lets the loop go on, so every case is checked.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EEncodingError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(AnsiString, ByteWithoutCharacterIsReportedWithItsPosition) {
  // The unary plus turns the captureless lambda into a plain function pointer, so it and
  // &CheckAnsiText share one type in the initializer list.
  for (void (*read)(std::string_view) :
       {+[](std::string_view t) { AnsiToUtf8(t); }, &CheckAnsiText}) {
    try {
      read("\xB3\x81");
      FAIL() << "no error";
    } catch (const EEncodingError& error) {
      EXPECT_STREQ(error.what(),
                   "Bajt 0x81 na pozycji 2 nie ma znaku w stronie kodowej Windows-1250.");
    }
  }
  // The replacing variant puts U+FFFD in place of the undefined byte instead of throwing.
  EXPECT_EQ(AnsiToUtf8Replacing("\xB3\x81"), "ł\uFFFD");
  // at every place of a long text, across the scanner's blocks and words
  for (std::size_t at = 0; at < 80; ++at) {
    std::string text(80, 'a');
    text[at] = '\x81';
    try {
      CheckAnsiText(text);
      ADD_FAILURE() << "no error at " << at;
    } catch (const EEncodingError& error) {
      // Spaces on both sides of the number keep, for example, position 1 from matching inside
      // "pozycji 12".
      EXPECT_NE(std::string_view(error.what()).find(" pozycji " + std::to_string(at + 1) + " "),
                std::string_view::npos)
          << error.what();
    }
    text[at] = '\xB3';
    // A defined non-ASCII byte at the same index must become its two-byte UTF-8 form with the 'a's
    // on both sides intact. At index 0 that is "ł" followed by 79 'a'.
    EXPECT_EQ(AnsiToUtf8(text), std::string(at, 'a') + "ł" + std::string(79 - at, 'a')) << at;
  }
  // every byte inside a long text, where the check passes whole words: it agrees with conversion
  for (int byte = 0; byte < 256; ++byte) {
    std::string text(40, 'a');
    text[20] = static_cast<char>(byte);
    bool converts = true;
    try {
      AnsiToUtf8(text);
    } catch (const EEncodingError&) {
      converts = false;
    }
    // Conversion serves as the reference, so the word-wise check can neither skip a bad byte nor
    // refuse a good one.
    if (converts)
      EXPECT_NO_THROW(CheckAnsiText(text)) << byte;
    else
      EXPECT_THROW(CheckAnsiText(text), EEncodingError) << byte;
  }
}

TEST(AnsiString, LiteralIsWindows1250AtCompileTime) {
  // kBytes is a constant expression, so static_assert proves the literal's encoding at build time.
  static_assert(ansi_literal::kBytes<"Żółć"> ==
                std::array<char, 4>{'\xAF', '\xF3', '\xB3', '\xE6'});
  EXPECT_EQ("Żółć Łukasz"_a, Utf8ToAnsi("Żółć Łukasz"));
  // The literal keeps an embedded NUL and its full length of three bytes.
  EXPECT_EQ("a\0ś"_a, AnsiString("a\0\x9C", 3));
  EXPECT_EQ(""_a, AnsiString());
}

TEST(Exception, KeepsWindows1250MessageAndShowsUtf8) {
  Exception error("Błąd odczytu z obiektu."_a);
  // Message() returns the stored Windows-1250 bytes unchanged, while what() returns the UTF-8
  // rendering.
  EXPECT_EQ(error.Message(), "B\xB3\xB9"
                             "d odczytu z obiektu.");
  EXPECT_STREQ(error.what(), "Błąd odczytu z obiektu.");

  error.SetMessage("Zażółć "_a + "\x90");
  EXPECT_EQ(error.Message(), "Za\xBF\xF3\xB3\xE6 \x90");
  // An undefined byte in the message does not make what() throw; it shows as U+FFFD.
  EXPECT_STREQ(error.what(), "Zażółć \uFFFD");
}

} // namespace
