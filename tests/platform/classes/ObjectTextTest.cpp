/*
 * Tests ObjectTextToBinary, which turns a textual object description into the binary form that
 * ReadComponent loads into a TStreamed. ReadText chains both steps through two memory streams,
 * rewinding each one before it is read. The other tests feed only the conversion, expecting
 * EParserError with the right line for bad syntax, excessive nesting and every truncated prefix.
 */
#include "platform/classes/ObjectText.h"

#include "../../support/StreamedSample.h"

#include <gtest/gtest.h>

namespace {

using namespace streamed_sample;

// Each stream is rewound after writing, because reads start from the current position.
void ReadText(std::string_view text, TComponent* root) {
  TMemoryStream input, binary;
  input.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  input.SetPosition(0);
  ObjectTextToBinary(input, binary);
  binary.SetPosition(0);
  binary.ReadComponent(root);
}

TEST(ObjectText, ReadsEveryValueForm) {
  ScopedRegistration registration;
  TStreamed s(nullptr);
  // The text covers each value form: signed and 64-bit integers, identifiers, sets, booleans, and
  // floats with the s, c and d suffixes. It also has strings joined with '+' and '#' codes, Null,
  // string lists in parentheses, dotted nested properties, collections in angle brackets with an
  // optional [index], and a child object. The invalid object after the first closing end raises
  // nothing.
  ReadText("object Form1: TStreamed\r\n"
           "  Width = -42\n"
           "  Big = 9223372036854775807\n"
           "  Kind = skLarge\n"
           "  Kinds = [skNone, skLarge]\n"
           "  Active = True\n"
           "  Ratio = 1.5E-3\n"
           "  Fraction = 0.1s\n"
           "  Price = -15000c\n"
           "  Stamp = 46000.25d\n"
           "  Caption = 'a'#39'b'#13#10 +\n"
           "    'c' + #243\n"
           "  Hint = '\xA3\xE6'\n"
           "  Separator = #9\n"
           "  Mark = #347\n"
           "  Value = Null\n"
           "  Lines.Strings = (\n"
           "    'one'\n"
           "    '')\n"
           "  Options.Editing = True\n"
           "  Items = <\n"
           "    item [3]\n"
           "      Text = 'x'\n"
           "    end\n"
           "    item\n"
           "      Amount = 2\n"
           "    end>\n"
           "  object Child: TStreamed [0]\n"
           "    Caption = 'z'\n"
           "  end\n"
           "end\n"
           "object Ignored: TNothing\n"
           "  garbage ===\n",
           &s);
  EXPECT_EQ(s.width, -42);
  EXPECT_EQ(s.big, INT64_MAX);
  EXPECT_EQ(s.kind, skLarge);
  EXPECT_EQ(s.kinds, (TSet<TSampleKind>{skNone, skLarge}));
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.ratio, 1.5E-3);
  EXPECT_EQ(s.fraction, 0.1f);
  // The c-suffixed value is checked by its raw stored integer.
  EXPECT_EQ(s.price.Raw, -15000);
  EXPECT_EQ(s.stamp, 46000.25);
  // Quoted pieces and '#' codes concatenate into one caption across the '+' line break.
  EXPECT_EQ(s.caption, "a'b\r\ncó"_a);
  EXPECT_EQ(s.hint, u"£æ"); // each byte stands for its own code in a wide property
  EXPECT_EQ(s.separator, '\t');
  EXPECT_EQ(s.mark, u'ś');
  EXPECT_TRUE(s.value.IsNull());
  EXPECT_EQ(s.lines->Lines(), (std::vector<AnsiString>{"one", ""}));
  EXPECT_TRUE(s.options->editing);
  ASSERT_EQ(s.items->Count(), 2);
  EXPECT_EQ(Item(s, 0).text, "x");
  EXPECT_EQ(Item(s, 1).amount, 2);
  // The child object becomes a component owned by s, and its [0] index is accepted.
  ASSERT_EQ(s.ComponentCount(), 1);
  EXPECT_EQ(static_cast<TStreamed*>(s.Components(0))->caption, "z");
}

TEST(ObjectText, WideStringsKeepTheirCodesAndNarrowOnesGoThroughTheCodePage) {
  TStreamed s(nullptr);
  // A code above 255 makes the string wide; its quoted bytes are codes too.
  ReadText("object : TStreamed\n Hint = '\xF3'#321\n Caption = '\xF3'#321\nend", &s);
  EXPECT_EQ(s.hint, u"óŁ");
  // A narrow property receives the wide string converted through the code page.
  EXPECT_EQ(s.caption, "óŁ"_a);
  TStreamed refused(nullptr);
  // A code the code page cannot hold makes the read raise EReadError rather than EParserError.
  EXPECT_THROW(ReadText("object TStreamed\n Caption = #20013\nend", &refused), EReadError);
}

TEST(ObjectText, BadTextsRaiseWithTheirLine) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"", 1},
      {"thing X: TStreamed\nend", 1},
      {"object X: TStreamed\n  Width 5\nend", 2},
      {"object X: TStreamed\n  Width =\nend", 3},
      {"object X: TStreamed\n  Caption = 'open\nend", 2},
      {"object X: TStreamed\n  Caption = 'a' +\n\n  Width = 1\nend", 4},
      {"object X: TStreamed\n  Width = 12abc\nend", 2},
      {"object X: TStreamed\n  Width = 99999999999999999999\nend", 2},
      {"object X: TStreamed\n  Mark = #65536\nend", 2},
      {"object X: TStreamed\n  Kinds = [a b]\nend", 2},
      {"object X: TStreamed\n  Items = <\n    thing\n  end>\nend", 3},
      {"object X: TStreamed\n  Data = {ABC}\nend", 2},
      {"object X: TStreamed\n  object Y: TStreamed\n    Width = 1\n  Width = 2\nend", 5},
      {"object X: TStreamed [x]\nend", 1},
  };
  for (const auto& c : cases) {
    TMemoryStream input, binary;
    input.WriteBuffer(c.text, static_cast<std::int64_t>(std::string_view(c.text).size()));
    input.SetPosition(0);
    try {
      ObjectTextToBinary(input, binary);
      // Reaching this line means the conversion accepted a bad text.
      ADD_FAILURE() << "converted: " << c.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text << "\n" << e.what();
    }
  }
}

TEST(ObjectText, NestingDeeperThanAnyRealTextIsRefused) {
  // Each opener is repeated 100000 times, and the converter must refuse the text with
  // EParserError.
  for (const std::string open : {"(", "<item Items = ", "object X: TStreamed\n"}) {
    std::string text = "object X: TStreamed\n Value = ";
    for (int i = 0; i < 100'000; ++i)
      text += open;
    TMemoryStream input, binary;
    input.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    input.SetPosition(0);
    EXPECT_THROW(ObjectTextToBinary(input, binary), EParserError) << open;
  }
}

TEST(ObjectText, EveryTruncationBeforeTheClosingEndRaises) {
  const std::string text = "object Form1: TStreamed\r\n"
                           "  Caption = 'abc'#39 +\r\n"
                           "    'def'\r\n"
                           "  Price = 15000c\r\n"
                           "  Lines.Strings = (\r\n"
                           "    'a')\r\n"
                           "  Items = <\r\n"
                           "    item\r\n"
                           "      Count = 1\r\n"
                           "    end>\r\n"
                           "  Data = {0AFF}\r\n"
                           "  object Child: TStreamed\r\n"
                           "  end\r\n"
                           "end";
  // Every prefix shorter than the full text, the empty one included, must raise. This covers cuts
  // inside strings, suffixes, lists, collections, binary data and the child object.
  for (std::size_t length = 0; length < text.size(); ++length) {
    TMemoryStream input, binary;
    input.WriteBuffer(text.data(), static_cast<std::int64_t>(length));
    input.SetPosition(0);
    EXPECT_THROW(ObjectTextToBinary(input, binary), EParserError) << text.substr(0, length);
  }
}

} // namespace
