/*
 * Tests TObjReaderWriter, which turns an object into an XML document held as its Data and writes
 * such a document back into an object. LoadFromObject and LoadFromSource fill Data from an object,
 * while SaveToObject and SaveToSource write Data into one, and XmlOf and ReadXml wrap the first
 * and third of these. The tests check the document's shape under a FORM root with one class
 * element, the escaping of texts, collections, references and cycles, what is skipped or raises
 * EObjectReaderWriterError, property filters and object sources, and starting and stopping the
 * shared instance.
 */
#include "persistence/JmStoreUtils.h"

#include "../support/StreamedSample.h"
#include "persistence/JProps.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace streamed_sample;

// The reader and writer a test owns, counted as the shared instance is.
IntfPtr<IStoredContainer> NewContainer() {
  // The component is created reference counted and wrapped, so the wrapper's lifetime decides when
  // the container is freed.
  return IntfPtr<IStoredContainer>(
      TJmInterfacedComponent::CreateRefCounted<TObjReaderWriter>(nullptr));
}

AnsiString XmlOf(TObject* object) {
  auto container = NewContainer();
  EXPECT_TRUE(container->LoadFromObject(object));
  return VarToStr(container->GetData());
}

void ReadXml(const AnsiString& xml, TObject* object) {
  auto container = NewContainer();
  container->SetData(Variant(xml));
  EXPECT_TRUE(container->SaveToObject(object));
}

// The class element of the document the object reads into.
struct Document {
  TXmlDocument xml;
  TXmlElement object;
  explicit Document(TObject* subject) {
    xml.LoadFromText(XmlOf(subject));
    // The element named after the object's class, directly under the root.
    object = xml.Root().FindChild(subject->ClassName());
  }
  // The names of element's direct children, in document order.
  std::vector<AnsiString> Names(TXmlElement element) const {
    std::vector<AnsiString> names;
    for (TXmlElement child = element.FirstChild(); child; child = child.NextSibling())
      names.push_back(child.Name());
    return names;
  }
};

class TFlagItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  static const TClassInfo& StaticClassInfo() {
    // Flag is the only property, and its default is false, so an item holding only defaults writes
    // an empty element.
    static const TClassInfo info(
        "TFlagItem", &TCollectionItem::StaticClassInfo(), &ItemFactory<TFlagItem>,
        {Property<TFlagItem>("Flag", &TFlagItem::flag, &TFlagItem::flag, {.Default = false})});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  bool flag = false;
};

class TFlags : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo() {
    // Items has a getter and no setter, and the class has no factory.
    static const TClassInfo info(
        "TFlags", &TPersistent::StaticClassInfo(), nullptr,
        {Property<TFlags>(
            "Items", [](const TFlags& f) { return f.items.get(); }, nullptr)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  std::unique_ptr<TCollection> items = std::make_unique<TCollection>(TFlagItem::StaticClassInfo());
};

TStreamed* Filled(TStreamed& s) {
  FillEveryKind(s);
  // what the XML form carries exactly: no 64-bit integers, floats as doubles, variants as text
  s.big = 0;
  s.precise = 0.5;
  s.price = Currency::FromExtended(1.5);
  s.hint = u"Zażółć gęślą jaźń \u20AC";
  s.value = Variant("  <tekst>  ");
  return &s;
}

TEST(ObjReaderWriter, WritesTheDocumentsShapeAndValueTexts) {
  // Even with ',' as the decimal separator, Ratio is written below as "2.5", so the numbers in the
  // document do not follow the locale.
  ScopedFormatSettings locale;
  FormatSettings().DecimalSeparator = ',';
  TStreamed s(nullptr);
  s.width = 10; // its default
  s.ratio = 2.5;
  s.kinds = {skSmall, skLarge};
  s.caption = "<a>  b";
  s.value = Variant(1.5);
  s.options->limit = 3;
  Document doc(&s);
  EXPECT_EQ(doc.xml.Root().Name(), "FORM");
  EXPECT_EQ(doc.Names(doc.xml.Root()), std::vector<AnsiString>{"TStreamed"});
  // defaults and empty texts are left out, a wide character has no default to skip
  EXPECT_EQ(
      doc.Names(doc.object),
      (std::vector<AnsiString>{"Kinds", "Ratio", "Fraction", "Precise", "Price", "Stamp", "Caption",
                               "Mark", "Value", "Lines", "Items", "Options", "Length"}));
  EXPECT_EQ(doc.object.FindChild("Ratio").Value(), "2.5");
  EXPECT_EQ(doc.object.FindChild("Caption").Value(), "&lt;a&gt;$32b");
  EXPECT_EQ(doc.object.FindChild("Value").Value(), "1.5C");
  EXPECT_EQ(doc.object.FindChild("Length").Value(), "20"); // read-only values are written
  EXPECT_EQ(doc.object.FindChild("Kinds").Value(), "skSmall,skLarge");
  EXPECT_EQ(doc.object.FindChild("Fraction").Value(), "0");
  EXPECT_EQ(doc.object.FindChild("Options").FindChild("Limit").Value(), "3");
  // right under the class element an empty object stays; deeper ones go
  EXPECT_FALSE(doc.object.FindChild("Lines").HasChildren());
  EXPECT_EQ(doc.Names(doc.object.FindChild("Items")), std::vector<AnsiString>{});

  // A TFlagItem with nothing but defaults still gets its class element under the root, and that
  // element has no children.
  TFlagItem defaults(nullptr);
  const Document bare(&defaults);
  EXPECT_EQ(doc.Names(bare.xml.Root()), std::vector<AnsiString>{"TFlagItem"});
  EXPECT_FALSE(bare.object.HasChildren());
}

TEST(ObjReaderWriter, EveryKindComesBack) {
  ScopedFormatSettings locale;
  FormatSettings().DecimalSeparator = ',';
  TStreamed source(nullptr);
  const AnsiString xml = XmlOf(Filled(source));
  TStreamed target(nullptr);
  // The target starts with one extra item, yet it ends equal to the source, so reading replaces
  // the collection's items.
  target.items->Add();
  ReadXml(xml, &target);
  ExpectSameValues(source, target);
  EXPECT_EQ(XmlOf(&target), xml);
}

TEST(ObjReaderWriter, CollectionsComeBackWithEveryItem) {
  // The counts cover an empty collection, a single item and several items.
  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    TFlags source, target;
    for (int i = 0; i < count; ++i)
      source.items->Add(); // all defaults: the item elements are empty
    for (int i = 0; i < 5; ++i)
      target.items->Add();
    // The target starts with five items and its first flag set. After reading, the count matches
    // the source and every flag is false, so the old items are replaced, not merged.
    static_cast<TFlagItem*>(target.items->Items(0))->flag = true;
    ReadXml(XmlOf(&source), &target);
    ASSERT_EQ(target.items->Count(), count);
    for (int i = 0; i < count; ++i)
      EXPECT_FALSE(static_cast<TFlagItem*>(target.items->Items(i))->flag);
  }
}

TEST(ObjReaderWriter, ReferencedObjectsAreNestedAndCyclesEnd) {
  TStreamed a(nullptr), b(nullptr);
  a.buddy = &b;
  b.buddy = &a;
  b.caption = "b";
  b.options->limit = 7;
  // The document is written twice, once as text and once parsed through Document. b is written
  // nested under a's Buddy element.
  a.buddy = &b;
  const AnsiString xml = XmlOf(&a);
  Document doc(&a);
  TXmlElement buddy = doc.object.FindChild("Buddy");
  EXPECT_EQ(buddy.FindChild("Caption").Value(), "b");
  EXPECT_FALSE(buddy.FindChild("Buddy")); // a is being written already: empty, so removed

  TStreamed c(nullptr), d(nullptr);
  c.buddy = &d;
  ReadXml(xml, &c);
  // Reading keeps the reference that c already holds and fills the object it points to.
  EXPECT_EQ(c.buddy, &d); // read into the object the reference holds
  EXPECT_EQ(d.caption, "b");
  EXPECT_EQ(d.options->limit, 7);

  // An object that references itself still writes its own values. Only the nested copy is cut off.
  TStreamed self(nullptr);
  self.buddy = &self;
  self.caption = "me";
  EXPECT_NE(XmlOf(&self).find("<Caption>me</Caption>"), AnsiString::npos);
}

TEST(ObjReaderWriter, EscapedTextsComeBackUnchanged) {
  // Each text either contains an escape sequence or looks like part of one. The same text is put
  // in a string, a list line and a variant.
  const char* texts[] = {"<a> & b", "x  y", "   ", "&lt;",      "&gt;", "&amp;", "$32",
                         "$36",     "$3",   "&am", "a & b $ c", "  32", "$$3232"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TStreamed source(nullptr), target(nullptr);
    source.caption = text;
    source.lines->Add(text);
    source.value = Variant(text);
    ReadXml(XmlOf(&source), &target);
    EXPECT_EQ(target.caption, text);
    EXPECT_EQ(target.lines->Lines(), source.lines->Lines());
    EXPECT_EQ(target.value, Variant(text));
  }
  // texts without anything that reads as an escape keep their plain form
  EXPECT_EQ(EscapeStoredText("<x>  y"), "&lt;x&gt;$32y");
  // Here "&" and "$" stay unchanged, because nothing in the text reads as an escape. In the next
  // case the text does, so "&" and "$" are escaped as well.
  EXPECT_EQ(EscapeStoredText("a & b $ c $3"), "a & b $ c $3");
  EXPECT_EQ(EscapeStoredText("&lt; $32"), "&amp;lt; $3632");
}

TEST(ObjReaderWriter, WritingNothingOrAnotherDocumentChangesNothing) {
  TStreamed s(nullptr);
  s.caption = "kept";
  auto container = NewContainer();
  EXPECT_FALSE(container->SaveToObject(&s)); // Data is Null
  container->SetData(Variant());
  EXPECT_FALSE(container->SaveToObject(&s));
  EXPECT_FALSE(container->SaveToObject(nullptr));
  EXPECT_FALSE(container->LoadFromObject(nullptr));
  EXPECT_FALSE(container->LoadFromSource(nullptr));
  // A wrong class element, a different root, or a root with nothing under it all still return true
  // and leave the object unchanged.
  for (const char* xml : {"<FORM><TOther><Caption>x</Caption></TOther></FORM>",
                          "<other><TOther><TStreamed/></TOther></other>", "<FORM/>"}) {
    container->SetData(Variant(xml));
    EXPECT_TRUE(container->SaveToObject(&s)) << xml; // the class element's absence is no error
    EXPECT_EQ(s.caption, "kept");
  }
  // Element names are matched with case, so "caption" is not Caption. The unknown Nope is skipped,
  // and the empty Width leaves width at 10.
  container->SetData(Variant("<FORM><TStreamed><caption>x</caption><Nope>1</Nope>"
                             "<Width></Width></TStreamed></FORM>"));
  EXPECT_TRUE(container->SaveToObject(&s));
  EXPECT_EQ(s.caption, "kept");
  EXPECT_EQ(s.width, 10);
}

// SaveToObject must throw EObjectReaderWriterError with this message. If it returns normally, the
// test fails.
void ExpectWriteError(const AnsiString& xml, TObject* object) {
  auto container = NewContainer();
  container->SetData(Variant(xml));
  try {
    container->SaveToObject(object);
    ADD_FAILURE() << "no error for " << xml;
  } catch (const EObjectReaderWriterError& error) {
    EXPECT_EQ(error.Message(), "Błąd zapisu do obiektu."_a);
  }
}

TEST(ObjReaderWriter, DamagedDocumentsEndInTheWriteError) {
  AnsiString deep = "<FORM><TStreamed>";
  for (int i = 0; i < 1000; ++i)
    deep += "<Buddy>";
  for (int i = 0; i < 1000; ++i)
    deep += "</Buddy>";
  deep += "</TStreamed></FORM>";
  // Each document breaks in a different way: it is not XML, it is not closed, it has a non-number,
  // an unknown set member, two characters for Separator, a malformed float, or a thousand nested
  // Buddy levels.
  const AnsiString damaged[] = {
      "not xml",
      "<FORM><TStreamed>",
      "<FORM><TStreamed><Width>abc</Width></TStreamed></FORM>",
      "<FORM><TStreamed><Kinds>skSmall,skHuge</Kinds></TStreamed></FORM>",
      "<FORM><TStreamed><Separator>ab</Separator></TStreamed></FORM>",
      "<FORM><TStreamed><Ratio>1.2.3</Ratio></TStreamed></FORM>",
      deep,
  };
  for (const AnsiString& xml : damaged) {
    TStreamed s(nullptr);
    // Since s is its own buddy, every nested Buddy level reads into s again, so the deep document
    // never runs out of objects to read into.
    s.buddy = &s; // a graph without end, for the deep document
    ExpectWriteError(xml, &s);
  }
}

TEST(ObjReaderWriter, AnItemThatDoesNotReadIsFreedAndReported) {
  TStreamed s(nullptr);
  ExpectWriteError("<FORM><TStreamed><Items><CollectionItems.>"
                   "<TSampleItem><Count>1</Count></TSampleItem>"
                   "<TSampleItem><Count>two</Count></TSampleItem>"
                   "<TSampleItem><Count>3</Count></TSampleItem>"
                   "</CollectionItems.></Items></TStreamed></FORM>",
                   &s);
  // Only the item read before the failing one stays. The failing item is freed, and the third item
  // is never added.
  ASSERT_EQ(s.items->Count(), 1);
  EXPECT_EQ(Item(s, 0).count, 1);
}

TEST(ObjReaderWriter, AWideTextTheCodePageLacksEndsInTheReadError) {
  TStreamed s(nullptr);
  s.hint = u"znak \u4E2D";
  auto container = NewContainer();
  // The earlier Data is there to show that a failed load leaves it as it was.
  container->SetData(Variant("before"));
  try {
    container->LoadFromObject(&s);
    ADD_FAILURE() << "no error";
  } catch (const EObjectReaderWriterError& error) {
    EXPECT_EQ(error.Message(), "Błąd odczytu z obiektu."_a);
  }
  EXPECT_EQ(container->GetData(), Variant("before"));
}

// Lets only the properties whose names it lists into the document.
class TFilteredStreamed : public TStreamed, public IPropertyFilter {
 public:
  using TStreamed::TStreamed;
  // IPropertyFilter is answered by this class. Any other interface falls back to TStreamed.
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TFilteredStreamed, IPropertyFilter>(this, iid))
      return found;
    return TStreamed::FindInterface(iid);
  }
  // Only names that are equal to these three pass. Limit is the property under Options.
  bool AcceptProperty(const WideString& name) override {
    return name == u"Caption" || name == u"Options" || name == u"Limit";
  }
};

class TSource : public TInterfacedObject, public IObjectSource {
 public:
  explicit TSource(TObject* object) : object_(object) {}
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TSource, IObjectSource>(this, iid))
      return found;
    return TInterfacedObject::FindInterface(iid);
  }
  TObject* GetSourceObject() override { return object_; }

 private:
  TObject* object_;
};

// LoadFromSource takes the object from GetSourceObject. Ratio is left out, and Caption and Options
// are the class element's two children.
TEST(ObjReaderWriter, TheTargetsFilterAndTheSourceChooseWhatIsWritten) {
  TFilteredStreamed s(nullptr);
  s.caption = "c";
  s.ratio = 1;
  s.options->limit = 2;
  auto container = NewContainer();
  EXPECT_TRUE(container->LoadFromSource(MakeIntf<TSource>(&s).get()));
  TXmlDocument xml;
  xml.LoadFromText(VarToStr(container->GetData()));
  TXmlElement object = xml.Root().FindChild(s.ClassName());
  ASSERT_TRUE(object);
  EXPECT_EQ(object.ChildCount(), 2);
  EXPECT_EQ(object.FindChild("Options").FindChild("Limit").Value(), "2");

  TFilteredStreamed target(nullptr);
  EXPECT_TRUE(container->SaveToSource(MakeIntf<TSource>(&target).get()));
  EXPECT_EQ(target.caption, "c");
  // A source that yields a null object gives false.
  EXPECT_FALSE(container->SaveToSource(MakeIntf<TSource>(nullptr).get()));
}

TEST(ObjReaderWriter, StartUpKeepsOneCountedInstanceAndRegistersTheClasses) {
  ASSERT_TRUE(ObjectReaderWriter());
  auto* instance = dynamic_cast<TObjReaderWriter*>(ObjectReaderWriter().get());
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->RefCounted());
  EXPECT_EQ(instance->RefCount(), 1);
  EXPECT_EQ(FindClass("TStoredComponent"), &TStoredComponent::StaticClassInfo());
  EXPECT_EQ(FindClass("TObjReaderWriter"), &TObjReaderWriter::StaticClassInfo());
  // Stopping clears the shared instance and unregisters both classes. The test then starts the
  // instance again so later tests find it.
  StopObjectXmlReaderWriter();
  EXPECT_FALSE(ObjectReaderWriter());
  EXPECT_EQ(FindClass("TStoredComponent"), nullptr);
  StartObjectXmlReaderWriter();
  EXPECT_TRUE(ObjectReaderWriter());
}

} // namespace
