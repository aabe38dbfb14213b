/*
 * Tests the XML document wrapper. It builds, walks and removes elements through handles. It saves
 * to text with a Windows-1250 declaration, indentation and escaping, and loads values back byte
 * for byte. Character references must map into Windows-1250, and what cannot be written or read is
 * refused with EXmlError, a failed load leaving no root. Handles compare equal when they name the
 * same element and test false when empty.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlDocument, BuildsWalksAndRemovesElements) {
  TXmlDocument document;
  EXPECT_FALSE(document.Root());
  TXmlElement root = document.SetRootName("FORM");
  TXmlElement first = root.AddChild("First");
  TXmlElement second = root.AddChild("Second");
  // A second child named First; FindChild gives the earliest match, and after the first is
  // removed, this one.
  root.AddChild("First").SetValue("again");
  EXPECT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(root.Child(1), second);
  // An index out of range, 3 or -1, gives an empty handle rather than throwing.
  EXPECT_FALSE(root.Child(3));
  EXPECT_FALSE(root.Child(-1));
  EXPECT_EQ(root.FindChild("First"), first);
  EXPECT_FALSE(root.FindChild("first")); // names are exact
  EXPECT_EQ(second.Parent(), root);
  EXPECT_FALSE(root.Parent());
  root.RemoveChild(first);
  EXPECT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.FindChild("First").Value(), "again");
  // On a document that has a root, SetRootName renames it and returns the same element.
  EXPECT_EQ(document.SetRootName("Other"), root);
  EXPECT_EQ(root.Name(), "Other");
  document.Clear();
  EXPECT_FALSE(document.Root());
}

TEST(XmlDocument, ValuesSurviveTheTextExactly) {
  const AnsiString values[] = {
      " ",        "  padded  ",          "\t",     "\r",   "\n",  "\r\n", "a\r\nb\rc\nd",
      "\x01\x1f", "Zażółć gęślą jaźń"_a, "<&>\"'", "&lt;", "]]>", "x  y",
  };
  TXmlDocument document;
  TXmlElement root = document.SetRootName("FORM");
  for (const AnsiString& value : values)
    root.AddChild("Wartość"_a).SetValue(value);
  const AnsiString text = document.SaveToText();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1250\"?>", 0), 0u);
  // Searched as Windows-1250 bytes, which the _a literal gives.
  EXPECT_NE(text.find("Zażółć"_a), AnsiString::npos); // Windows-1250 bytes, not UTF-8

  TXmlDocument read;
  read.LoadFromText(text);
  ASSERT_EQ(read.Root().ChildCount(), static_cast<int>(std::size(values)));
  int i = 0;
  for (TXmlElement child = read.Root().FirstChild(); child; child = child.NextSibling(), ++i) {
    EXPECT_EQ(child.Name(), "Wartość"_a);
    EXPECT_EQ(child.Value(), values[i]) << "value " << i;
  }
}

TEST(XmlDocument, CharacterReferencesReadAsTheirWindows1250Characters) {
  TXmlDocument document;
  // Decimal and hex references; &#13; becomes a carriage return kept in the value.
  document.LoadFromText("<Zażółć a=\"1\"><B>&#261;&#x15B;&#13;ż</B></Zażółć>"_a);
  EXPECT_EQ(document.Root().Name(), "Zażółć"_a);
  EXPECT_EQ(document.Root().Child(0).Value(), "ąś\rż"_a);
  // every other part of such a text comes back in the document's own bytes too
  document.LoadFromText("<A ł=\"ż\">&#261;</A>"_a);
  EXPECT_NE(document.SaveToText().find("<A ł=\"ż\">ą</A>"_a), AnsiString::npos);
  // a character Windows-1250 lacks is refused, never turned into another one
  EXPECT_THROW(document.LoadFromText("<A>&#20013;</A>"), EXmlError);
  EXPECT_FALSE(document.Root());
}

// The text form is what stored documents hold: it stays as it is.
TEST(XmlDocument, TextIndentsElementsAndEscapesValues) {
  TXmlDocument document;
  document.LoadFromText("<FORM><P a='q\"&lt;>&amp;&#9;'><T>a&lt;b&gt;&amp;\"&#1;\t&#13;ż</T><E/>"
                        "</P></FORM>"_a);
  // Each level indents two spaces, and an empty element is written "<E />". Attributes take double
  // quotes with &quot;, while > stays literal. Control characters become two-digit references such
  // as &#09; and &#01;, and a tab in text stays literal.
  EXPECT_EQ(document.SaveToText(), "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                                   "<FORM>\n"
                                   "  <P a=\"q&quot;&lt;>&amp;&#09;\">\n"
                                   "    <T>a&lt;b&gt;&amp;\"&#01;\t&#13;ż</T>\n"
                                   "    <E />\n"
                                   "  </P>\n"
                                   "</FORM>\n"_a);
}

TEST(XmlDocument, ValueOfAnElementWithChildrenIsEmpty) {
  TXmlDocument document;
  // Whitespace between child elements is no value; a leaf keeps its spaces.
  document.LoadFromText("<A>\n  <B> x </B>\n</A>");
  EXPECT_EQ(document.Root().Value(), "");
  EXPECT_EQ(document.Root().ChildCount(), 1);
  EXPECT_EQ(document.Root().Child(0).Value(), " x ");
}

TEST(XmlDocument, RefusesWhatItCannotCarry) {
  TXmlDocument document;
  TXmlElement root = document.SetRootName("FORM");
  // A NUL byte is refused at once; the bytes below pass SetValue and AddChild and are refused only
  // when saved.
  EXPECT_THROW(root.SetValue(std::string_view("a\0b", 3)), EXmlError);
  root.SetValue("\x81"); // a byte without a character
  EXPECT_THROW(document.SaveToText(), EXmlError);
  root.SetValue("ok");
  root.AddChild("N\x98");
  EXPECT_THROW(document.SaveToText(), EXmlError);
  // Empty text, unclosed or mismatched tags, text without an element, two roots and a byte without
  // a character each throw and leave no root.
  for (const char* text : {"", "<A>", "<A></B>", "just text", "<A/><B/>", "<A>\x81</A>"}) {
    EXPECT_THROW(document.LoadFromText(text), EXmlError) << text;
    EXPECT_FALSE(document.Root()) << text;
  }
}

} // namespace
