/*
 * Tests the conversion between components and their object text, and between that text and the
 * binary stream form. Each case of the first test writes a component, compares the result with a
 * data file, reads the text into a fresh component and writes that component again to show the
 * text is stable. The other tests cover header normalisation, which header a read picks, a text
 * written or read inside another component's text, accent normalisation, bit-exact float and
 * currency values, text to binary and back, and binaries that are nested too deeply or cut short.
 * The tests that build children or read data files hold a ScopedRegistration for their whole run.
 */
#include "persistence/JProps.h"

#include "../support/StreamedSample.h"
#include "platform/classes/Filer.h"
#include "platform/classes/ObjectText.h"

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace {

using namespace streamed_sample;
namespace fs = std::filesystem;

// A data file without its first line, which says what it covers.
AnsiString DataFile(const char* name) {
  // REJESTRATOR_TEST_DATA supplies the directory. Binary mode keeps the CR LF pairs, and the next
  // lines depend on them to find the end of the first line.
  std::ifstream in(fs::path(REJESTRATOR_TEST_DATA) / name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << name;
  // If the text has no CR LF, find returns npos, npos + 2 wraps round to 1, and only the first
  // character is erased.
  return text.erase(0, text.find("\r\n") + 2);
}

// The component is created with the given owner and is not kept anywhere else here, so its
// lifetime rests with that owner. A component with a nullptr owner, as in the Bare case, is
// wrapped in a unique_ptr by its caller.
template <class C> C* Named(TComponent* owner, const char* name) {
  auto* component = new C(owner);
  component->SetName(name);
  return component;
}

// Every sample is a TStreamed named "S", and fill sets only the fields that its case needs.
std::unique_ptr<TComponent> Sample(const std::function<void(TStreamed&)>& fill) {
  auto s = std::make_unique<TStreamed>(nullptr);
  s->SetName("S");
  fill(*s);
  return s;
}

// Form with Edit1 and Edit2, or with Edit1 inside Panel.
std::unique_ptr<TComponent> Form(bool nested) {
  // If nested, the tree is Form, then Panel (width 2), then Edit1 (width 1). Otherwise Edit1
  // (width 1) and Edit2 (width 2) are both direct children of Form.
  auto form = std::make_unique<TStreamed>(nullptr);
  form->SetName("Form");
  TComponent* parent = form.get();
  if (nested) {
    auto* panel = Named<TStreamed>(form.get(), "Panel");
    panel->width = 2;
    parent = panel;
  }
  Named<TStreamed>(parent, "Edit1")->width = 1;
  if (!nested)
    Named<TStreamed>(form.get(), "Edit2")->width = 2;
  return form;
}

// Each case gives a data file, a factory that builds the component it describes, and the object
// and property filters passed to ComponentToText. A case with a non-empty filter is only written,
// never read back.
struct TextCase {
  const char* file;
  std::function<std::unique_ptr<TComponent>()> make;
  const char* objectFilter = "";
  const char* propertyFilter = "";
};

const TextCase kTextCases[] = {
    {"Bare.txt",
     [] {
       return std::unique_ptr<TComponent>(Named<TComponent>(nullptr, "Bare"));
     }},
    {"LongString.txt",
     [] {
       return Sample([](TStreamed& s) {
         // This builds 65 characters cycling through the digits 0 to 9, so the last one, for i =
         // 64, is '4'.
         for (int i = 0; i < 65; ++i)
           s.caption += static_cast<char>('0' + i % 10);
       });
     }},
    {"Apostrophe.txt",
     [] {
       return Sample([](TStreamed& s) { s.caption = "it's"; });
     }},
    {"Currency.txt",
     [] {
       return Sample([](TStreamed& s) { s.price = Currency::FromRaw(15000); });
     }},
    {"WideAccent.txt",
     [] {
       return Sample([](TStreamed& s) { s.hint = u"aó"; });
     }},
    {"ObjectFilter.txt", [] { return Form(false); }, "Edit10"},
    {"NestedSelection.txt", [] { return Form(true); }, "Edit1"},
    {"PropertyFilter.txt",
     [] {
       return Sample([](TStreamed& s) {
         s.width = 5;
         s.caption = "c";
         s.lines->Add("x");
         static_cast<TSampleItem*>(s.items->Add())->text = "t";
       });
     },
     "", "Width Text Lines"},
};

TEST(JProps, WritesTheTextsOfTheDataFilesAndReadsThemBack) {
  ScopedRegistration registration;
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.file);
    const AnsiString expected = DataFile(c.file);
    const auto component = c.make();
    EXPECT_EQ(ComponentToText(component.get(), false, c.objectFilter, c.propertyFilter), expected);
    // A filtered text is not the component's whole text, so reading it back would not reproduce
    // the same output.
    if (*c.objectFilter || *c.propertyFilter)
      continue;
    // Into a fresh component of the same name and class, and out again the same.
    const auto fresh = c.make();
    // The factory fills the fresh component with the same values again. Clearing caption, hint and
    // price makes those three values come from the text alone.
    TStreamed* sample = dynamic_cast<TStreamed*>(fresh.get());
    if (sample) {
      sample->caption.clear();
      sample->hint.clear();
      sample->price = {};
    }
    TextToComponent(expected, "", fresh.get());
    EXPECT_EQ(ComponentToText(fresh.get(), false, "", ""), expected);
  }
}

// A data file whose header TextToComponent does not take as is. Reading it directly leaves width
// at 10, the value a new TStreamed has, and only the normalised text sets width 5 and the caption.
TEST(JProps, ReadsAForeignHeaderOnlyOnceItIsNormalised) {
  const AnsiString text = DataFile("ForeignHeader.txt");
  TStreamed s(nullptr);
  s.SetName("S");
  TextToComponent(text, "", &s);
  EXPECT_EQ(s.width, 10);
  const AnsiString normal = NormalizeObjectHeader(text, &s);
  // Normalising rewrites the first line into a header for the target's name and class, and keeps
  // the target's name "S".
  EXPECT_EQ(normal.substr(0, normal.find("\r\n")), "object S: TStreamed");
  TextToComponent(normal, "", &s);
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(s.caption, "obcy");
  EXPECT_EQ(s.Name(), "S");

  // A first line that contains the header stays; the lines end in CR LF.
  EXPECT_EQ(NormalizeObjectHeader("  object S: TStreamed [2]\nend", &s),
            "  object S: TStreamed [2]\r\nend\r\n");
  // An empty text has no first line to work on, and the call throws EListError.
  EXPECT_THROW(NormalizeObjectHeader("", &s), EListError);
}

TEST(JProps, TextToComponentTakesTheFirstHeaderStartingWithTheName) {
  TStreamed s(nullptr);
  s.SetName("S");
  // The text contains the header "object Sheet" before "object S". Width ends up as 3, so the
  // first header whose name starts with the component's name is the one read.
  TextToComponent("before\r\nobject Sheet: TStreamed\r\n  Width = 3\r\nend\r\n"
                  "object S: TStreamed\r\n  Width = 4\r\nend\r\n",
                  "", &s);
  EXPECT_EQ(s.width, 3);
  // With "T" as the second argument, this text changes nothing, and width stays at the 3 read
  // before.
  TextToComponent("object S: TStreamed\r\n  Width = 4\r\nend\r\n", "T", &s);
  EXPECT_EQ(s.width, 3);
  // A quoted string given for the integer Width raises EReadError. A value that is missing, with
  // no closing "end", raises EParserError instead.
  EXPECT_THROW(TextToComponent("object S: TStreamed\r\n  Width = 'x'\r\nend", "", &s), EReadError);
  EXPECT_THROW(TextToComponent("object S: TStreamed\r\n  Width = \r\n", "", &s), EParserError);
}

// Keeps another component's object text as a value of its own, so a text is written and read
// while its owner's is.
class TWrapper : public TComponent {
 public:
  // The inner sample is a member object created with no owner. Its name "Inner" is set once, here,
  // so reading text into it finds a matching header.
  explicit TWrapper(TComponent* owner) : TComponent(owner) { inner.SetName("Inner"); }
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info("TWrapper", &TComponent::StaticClassInfo(),
                                 &ComponentFactory<TWrapper>, {});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // InnerText carries the inner component's whole object text as a string. Reading it calls
  // TextToComponent, and writing it calls ComponentToText, while the outer component is itself
  // being read or written.
  void DefineProperties(TFiler& filer) override {
    filer.DefineProperty(
        "InnerText", [this](TReader& reader) { TextToComponent(reader.ReadString(), "", &inner); },
        [this](TWriter& writer) { writer.WriteString(ComponentToText(&inner, false, "", "")); },
        true);
  }
  TStreamed inner{nullptr};
};

TEST(JProps, ATextWrittenOrReadInsideAnotherLeavesTheOuterWhole) {
  TWrapper written(nullptr);
  written.SetName("W");
  written.inner.width = 7;
  written.inner.caption = "żółw"_a;
  // Writing the outer component runs the nested ComponentToText through the InnerText writer.
  const AnsiString text = ComponentToText(&written, false, "", "");
  EXPECT_NE(text.find("InnerText"), AnsiString::npos) << text;

  TWrapper read(nullptr);
  read.SetName("W");
  TextToComponent(text, "", &read);
  EXPECT_EQ(read.inner.width, 7);
  EXPECT_EQ(read.inner.caption, "żółw"_a);
  // After the nested read, the outer text must come out exactly as before, which shows that the
  // inner round trip left the outer state intact.
  EXPECT_EQ(ComponentToText(&read, false, "", ""), text);
}

TEST(JProps, AccentNormalisationRewritesTheOldDoubledApostrophe) {
  TStreamed s(nullptr);
  s.SetName("S");
  TextToComponent(DataFile("AccentQuirk.txt"), "", &s);
  EXPECT_EQ(s.caption, "xó'y"_a);
  EXPECT_EQ(s.hint, u"aó");
  // A doubled apostrophe just before "ó" inside a quoted string becomes a closing quote, the
  // character code and a reopened quote. Example: 'x''ó'#39 becomes 'x'#243#39.
  EXPECT_EQ(NormalizeAccents("'x''ó'#39"_a), "'x'#243#39"_a);
  EXPECT_EQ(NormalizeAccents("''ó"_a), "'#243'"_a);
  EXPECT_EQ(NormalizeAccents("a''ó"_a), "a'#243'"_a);
  // This case differs from the "a''ó" one only by the space before the apostrophes, and it stays
  // unchanged.
  EXPECT_EQ(NormalizeAccents("x ''ó but no apostrophe before it"),
            "x ''ó but no apostrophe before it");

  // Our own texts never hold the doubled apostrophe before "ó" (an empty string's "''" always ends
  // its value), so the normalisation leaves them as they are and they read back unchanged.
  const AnsiString captions[] = {""_a, "ó"_a, "óó"_a, "'ó"_a, "\x01ó"_a, "ó'"_a};
  const WideString hints[] = {u"", u"ó", u"Łó", u"'ó"};
  for (const AnsiString& caption : captions)
    for (const WideString& hint : hints) {
      TStreamed source(nullptr), target(nullptr);
      source.SetName("S");
      target.SetName("S");
      source.caption = caption;
      source.hint = hint;
      // The list gets an empty line before "ó", so an empty string sits right next to the accented
      // text.
      source.lines->SetText("\r\nó\r\n"_a);
      const AnsiString text = ComponentToText(&source, false, "", "");
      EXPECT_EQ(NormalizeAccents(text), text);
      TextToComponent(text, "", &target);
      EXPECT_EQ(target.caption, caption);
      EXPECT_EQ(target.hint, hint);
      EXPECT_EQ(target.lines->Lines(), source.lines->Lines());
    }
}

TEST(JProps, EveryKindRoundTripsThroughText) {
  ScopedRegistration registration;
  TStreamed source(nullptr);
  source.SetName("Form");
  FillEveryKind(source);
  auto* first = Named<TStreamed>(&source, "First");
  auto* second = Named<TStreamed>(&source, "Second");
  auto* inner = Named<TStreamed>(second, "Inner");
  // First is written before Second, so its buddy names a component that a reader meets only later.
  // Inner's buddy points back across the tree to First.
  first->buddy = second; // a forward reference
  inner->buddy = first;
  // There are 65 '#' characters and 130 apostrophes. Second's caption is compared again after
  // reading.
  first->caption = AnsiString(65, '#');
  second->caption = AnsiString(130, '\'');
  first->onChange = TNotifyEvent(&source, &TStreamed::Changed);
  const AnsiString text = ComponentToText(&source, false, "", "");
  // Ratio 0.1 is written in its short form. Fraction is written with an "s" suffix and eight
  // significant digits.
  EXPECT_NE(text.find("  Ratio = 0.1\r\n"), AnsiString::npos) << text;
  EXPECT_NE(text.find("  Fraction = 1.0000001s\r\n"), AnsiString::npos) << text;

  TStreamed target(nullptr);
  target.SetName("Form");
  TextToComponent(text, "", &target);
  EXPECT_EQ(ComponentToText(&target, false, "", ""), text);
  ExpectSameValues(source, target);
  // Inner belongs to Second, so the root owns only two components.
  ASSERT_EQ(target.ComponentCount(), 2);
  auto* readFirst = static_cast<TStreamed*>(target.Components(0));
  auto* readSecond = static_cast<TStreamed*>(target.Components(1));
  EXPECT_EQ(readFirst->buddy, readSecond);
  EXPECT_EQ(static_cast<TStreamed*>(readSecond->Components(0))->buddy, readFirst);
  EXPECT_EQ(readSecond->caption, second->caption);
  // The event was bound to the source root. It now increments the target's counter, so the method
  // reference is tied to the root being read.
  readFirst->onChange(readFirst);
  EXPECT_EQ(target.changes, 1);
}

TEST(JProps, FloatAndCurrencyLimitsComeBackBitForBit) {
  // The values include DBL_MAX and its negative, DBL_MIN and the smallest subnormal, 5E-324.
  const double doubles[] = {0.1, 1.0 / 3, 1E-300, DBL_MAX, -DBL_MAX, DBL_MIN, 5E-324};
  for (const double d : doubles) {
    TStreamed source(nullptr), target(nullptr);
    source.ratio = d;
    source.stamp = d;
    // Stepping the Extended value one unit toward zero gives a value that a double cannot hold, so
    // only a full-precision text brings it back equal.
    source.precise = std::nextafter(static_cast<Extended>(d), 0.0L);
    TextToComponent(ComponentToText(&source, false, "", ""), "", &target);
    EXPECT_EQ(target.ratio, d);
    EXPECT_EQ(target.stamp, d);
    EXPECT_EQ(target.precise, source.precise) << d;
  }
  // The raw currency extremes, and -1, must survive the text unchanged.
  for (const std::int64_t raw : {INT64_MIN, INT64_MAX, std::int64_t{-1}}) {
    TStreamed source(nullptr), target(nullptr);
    source.price = Currency::FromRaw(raw);
    TextToComponent(ComponentToText(&source, false, "", ""), "", &target);
    EXPECT_EQ(target.price.Raw, raw);
  }
}

TEST(JProps, EveryValueFormOfTheTextComesBackThroughBinary) {
  // Almost every value form appears once: integers of three widths, floats with and without
  // suffixes, identifiers and qualified names, quoted and #-coded strings, sets including the
  // empty set, a short and a multi-line binary block, collection items with and without an index,
  // an inline child and an unnamed object.
  const AnsiString text = "inherited Form: TForm [3]\r\n"
                          "  Counts = (\r\n"
                          "    -128\r\n"
                          "    40000\r\n"
                          "    5000000000)\r\n"
                          "  Values = (\r\n"
                          "    0.1\r\n"
                          "    1E-300\r\n"
                          "    2.5s\r\n"
                          "    -15000c\r\n"
                          "    46000.25d)\r\n"
                          "  Words = (\r\n"
                          "    alClient\r\n"
                          "    True\r\n"
                          "    False\r\n"
                          "    nil\r\n"
                          "    Null\r\n"
                          "    Owner.Name)\r\n"
                          "  Texts = (\r\n"
                          "    ''\r\n"
                          "    'a'#39'b'#13#10\r\n"
                          "    'Łódź'#8364)\r\n"
                          "  Kinds = [skNone, skLarge]\r\n"
                          "  Empty = []\r\n"
                          "  Small = {0AFF}\r\n"
                          "  Large = {\r\n"
                          "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
                          "    20}\r\n"
                          "  Items = <\r\n"
                          "    item [7]\r\n"
                          "      Text = 'x'\r\n"
                          "    end\r\n"
                          "    item\r\n"
                          "    end>\r\n"
                          "  inline Frame: TFrame\r\n"
                          "  end\r\n"
                          "  object TNameless\r\n"
                          "  end\r\n"
                          "end\r\n"_a;
  TMemoryStream binary;
  ObjectTextToBinary(text, binary);
  // The binary is read from its start, so the stream is rewound after being written.
  binary.SetPosition(0);
  EXPECT_EQ(ObjectBinaryToText(binary, "", ""), text);
}

TEST(JProps, ADeeplyNestedBinaryEndsTheTextInsteadOfTheStack) {
  TMemoryStream binary;
  {
    // The writer lives in its own block and is destroyed before the stream is rewound. It writes
    // 100,000 list openings and never closes them.
    TWriter writer(binary);
    writer.WriteSignature();
    writer.WriteStr("TStreamed");
    writer.WriteStr("S");
    writer.WriteStr("Value");
    for (int i = 0; i < 100'000; ++i)
      writer.WriteListBegin();
  }
  binary.SetPosition(0);
  const AnsiString text = ObjectBinaryToText(binary, "", "");
  // Converting the binary ends in a partial text instead of failing. The test checks only how that
  // text begins.
  EXPECT_TRUE(text.starts_with("object S: TStreamed\r\n  Value = (\r\n    ("))
      << text.substr(0, 40);
}

TEST(JProps, ADamagedBinaryEndsTheTextWhereTheDamageStarts) {
  ScopedRegistration registration;
  TStreamed source(nullptr);
  source.SetName("Form");
  FillEveryKind(source);
  Named<TStreamed>(&source, "Child")->caption = AnsiString(70, 'x');
  TMemoryStream full;
  full.WriteComponent(&source);
  // A copy of the bytes is taken before the stream is read, so every truncated stream can be built
  // from it.
  const std::string bytes(full.Bytes());
  full.SetPosition(0);
  const AnsiString text = ObjectBinaryToText(full, "", "");
  // Each prefix length, from 0 bytes up to one byte short of the full stream, must give a strict
  // prefix of the full text. So a cut stream never adds or changes text, it only stops sooner.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    TMemoryStream cut;
    cut.WriteBuffer(bytes.data(), static_cast<std::int64_t>(length));
    cut.SetPosition(0);
    const AnsiString partial = ObjectBinaryToText(cut, "", "");
    ASSERT_LT(partial.size(), text.size()) << length;
    ASSERT_EQ(partial, text.substr(0, partial.size())) << length;
  }
}

} // namespace
