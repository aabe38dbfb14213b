/*
 * Tests binary component streaming through TWriter and TReader. It covers round trips of every
 * property kind, skipping of default values, children, and references and handlers resolved only
 * after the whole stream. It also checks error messages with rollback, reading from non-memory
 * streams, truncated input, oversized lengths, deep nesting and exact numeric round trips. Written
 * returns the bytes of a root, and Read feeds bytes to ReadComponent on an existing root.
 * WrittenNames reparses a stream to list its property names. WithProperties hand-builds a stream
 * with chosen properties and one child.
 */
#include "platform/classes/Filer.h"

#include "../../support/StreamedSample.h"
#include "platform/classes/ObjectText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace streamed_sample;

std::string Written(TComponent* root, bool ignoreChildren = false) {
  TMemoryStream stream;
  TWriter writer(stream);
  // When true, the components the root owns are left out of the stream.
  writer.IgnoreChildren = ignoreChildren;
  writer.WriteRootComponent(root);
  return std::string(stream.Bytes());
}

void Read(std::string_view bytes, TComponent* root) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The position goes back to 0 after writing, since reading starts from the current position.
  stream.SetPosition(0);
  stream.ReadComponent(root);
}

// The property names the root's header is followed by.
std::vector<AnsiString> WrittenNames(TComponent* root) {
  TMemoryStream stream;
  stream.WriteComponent(root);
  stream.SetPosition(0);
  TReader reader(stream);
  // The header is read in the order the writer emits it: signature, prefix, class name, then
  // component name. After that come name and value pairs up to the list end, and SkipValue lets
  // the names be collected without knowing each value's type.
  reader.ReadSignature();
  TFilerFlags flags;
  int position = 0;
  reader.ReadPrefix(flags, position);
  EXPECT_EQ(reader.ReadStr(), root->ClassName());
  EXPECT_EQ(reader.ReadStr(), root->Name());
  std::vector<AnsiString> names;
  while (!reader.EndOfList()) {
    names.push_back(reader.ReadStr());
    reader.SkipValue();
  }
  return names;
}

TEST(Filer, EveryKindComesBackAndTheRootKeepsItsName) {
  ScopedRegistration registration;
  TStreamed source(nullptr);
  source.SetName("Source");
  FillEveryKind(source);
  const std::string bytes = Written(&source);

  TStreamed target(nullptr);
  target.SetName("Target");
  // target starts with one stale item, and reading replaces the collection's contents.
  static_cast<TSampleItem*>(target.items->Add())->text = "stara"_a;
  Read(bytes, &target);
  // The stream holds "Source", but the root keeps its own name.
  EXPECT_EQ(target.Name(), "Target");
  ExpectSameValues(source, target);

  // An emptied collection comes back empty; an empty list writes nothing and the lines stay.
  TStreamed empty(nullptr);
  empty.lines->Clear();
  // An emptied collection is written and clears the target's items. An empty lines list writes
  // nothing, so the target's lines stay.
  Read(Written(&empty), &target);
  EXPECT_EQ(target.items->Count(), 0);
  EXPECT_EQ(target.lines->Lines(), source.lines->Lines());
}

TEST(Filer, WritesOnlyWhatDiffersFromTheDeclaredDefaults) {
  TStreamed fresh(nullptr);
  // Nothing declared as default for these: an empty collection, no name, no read-only simple
  // value, no unstored one, no nil reference, no empty string.
  EXPECT_EQ(WrittenNames(&fresh), (std::vector<AnsiString>{"Items"}));

  FillEveryKind(fresh);
  fresh.onChange = TNotifyEvent(&fresh, &TStreamed::Changed);
  const std::vector<AnsiString> expected = {
      "Width",         "Big",     "Kind",  "Kinds",         "Active",  "Ratio",
      "Fraction",      "Precise", "Price", "Stamp",         "Caption", "Hint",
      "Separator",     "Mark",    "Value", "Lines.Strings", "Items",   "Options.Editing",
      "Options.Limit", "OnChange"};
  // Names follow published order. Nested fields appear as "Options.Editing", and a string list as
  // "Lines.Strings".
  EXPECT_EQ(WrittenNames(&fresh), expected);

  // A handler of another object than the root is not written.
  TStreamed other(nullptr);
  fresh.onChange = TNotifyEvent(&other, &TStreamed::Changed);
  // OnChange is dropped when its handler belongs to another object.
  EXPECT_EQ(WrittenNames(&fresh).back(), "Options.Limit");
}

TEST(Filer, ChildrenReferencesAndHandlersAreResolvedAfterTheWholeStream) {
  ScopedRegistration registration;
  LoadedLog().clear();
  TStreamed source(nullptr);
  source.SetName("Form");
  auto* first = new TStreamed(&source);
  first->SetName("First");
  auto* second = new TStreamed(&source);
  second->SetName("Second");
  auto* inner = new TStreamed(second);
  inner->SetName("Inner");
  // First refers to Second, which is written after it, so this reference must be resolved after
  // the whole stream.
  first->buddy = second; // forward
  second->buddy = &source;
  inner->buddy = first;
  first->onChange = TNotifyEvent(&source, &TStreamed::Changed);
  const std::string bytes = Written(&source);

  TStreamed target(nullptr);
  target.SetName("Other");
  // A child with the same name already exists; it is filled in rather than a new one being
  // created, so there are still two children.
  auto* existing = new TStreamed(&target);
  existing->SetName("Second");
  Read(bytes, &target);
  ASSERT_EQ(target.ComponentCount(), 2);
  auto* readFirst = static_cast<TStreamed*>(target.FindComponent("First"));
  auto* readSecond = static_cast<TStreamed*>(target.FindComponent("Second"));
  ASSERT_TRUE(readFirst && readSecond);
  EXPECT_EQ(readSecond, existing);
  EXPECT_EQ(readFirst->buddy, readSecond);
  EXPECT_EQ(readSecond->buddy, nullptr); // "Form" names no component of this root
  auto* readInner = static_cast<TStreamed*>(readSecond->FindComponent("Inner"));
  ASSERT_NE(readInner, nullptr);
  EXPECT_EQ(readInner->buddy, readFirst);
  readFirst->onChange(readFirst);
  EXPECT_EQ(target.changes, 1);
  // Loaded runs once the stream is finished: the root first, then the children in stream order.
  // Afterwards no component is left in a loading state.
  EXPECT_EQ(LoadedLog(), (std::vector<AnsiString>{"Other", "First", "Second", "Inner"}));
  for (TComponent* c : {static_cast<TComponent*>(&target), static_cast<TComponent*>(readInner)})
    EXPECT_TRUE(c->ComponentState().Empty());

  TStreamed bare(nullptr);
  // A stream written with IgnoreChildren carries no components for the bare root.
  Read(Written(&source, true), &bare);
  EXPECT_EQ(bare.ComponentCount(), 0);
}

TEST(Filer, DottedReferencesGoThroughTheOwnerOrTheRootFinder) {
  ScopedRegistration registration;
  TStreamed source(nullptr);
  source.SetName("Form");
  auto* panel = new TStreamed(&source);
  panel->SetName("Panel");
  auto* edit = new TStreamed(panel);
  edit->SetName("Edit");
  source.buddy = edit; // not the root's own: "Panel.Edit"
  TStreamed target(nullptr);
  Read(Written(&source), &target);
  auto* readPanel = static_cast<TStreamed*>(target.FindComponent("Panel"));
  ASSERT_NE(readPanel, nullptr);
  EXPECT_EQ(target.buddy, readPanel->FindComponent("Edit"));

  // Another root only through the hook; without it the reference stays as it was.
  TStreamed other(nullptr);
  auto* outside = new TStreamed(&other);
  outside->SetName("X");
  const std::string text = "object Form: TStreamed\n  Buddy = Other.X\nend";
  TMemoryStream input, binary;
  input.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  input.SetPosition(0);
  // The object text is turned into binary, giving a stream that names a component of another root.
  ObjectTextToBinary(input, binary);
  const std::string bytes(binary.Bytes());
  TStreamed unhooked(nullptr);
  Read(bytes, &unhooked);
  EXPECT_EQ(unhooked.buddy, nullptr);
  // found is static so the captureless lambda below can use it as the hook.
  static TComponent* found = nullptr;
  found = &other;
  FindGlobalComponent = [](std::string_view name) {
    return name == "Other" ? found : nullptr;
  };
  TStreamed hooked(nullptr);
  Read(bytes, &hooked);
  // The hook is cleared again so later tests do not see it.
  FindGlobalComponent = nullptr;
  EXPECT_EQ(hooked.buddy, outside);
}

// A stream of one TStreamed root whose property list the function writes.
std::string WithProperties(const std::function<void(TWriter&)>& properties,
                           const char* childClass = nullptr) {
  TMemoryStream stream;
  TWriter writer(stream);
  // The layout is: signature, class, name, the root's properties and their end, then one child
  // with class, name, an empty property list and an empty children list. The last end closes the
  // root's children. FlushBuffer pushes the writer's buffered bytes into the stream.
  writer.WriteSignature();
  writer.WriteStr("TStreamed");
  writer.WriteStr("Root");
  properties(writer);
  writer.WriteListEnd();
  writer.WriteStr(childClass ? childClass : "TStreamed");
  writer.WriteStr("Made");
  writer.WriteListEnd();
  writer.WriteListEnd();
  writer.WriteListEnd();
  writer.FlushBuffer();
  return std::string(stream.Bytes());
}

TEST(Filer, RefusedValuesNamePropertyAndClassAndUndoTheRead) {
  ScopedRegistration registration;
  const struct {
    const char* name;
    std::function<void(TWriter&)> value;
    const char* childClass;
  } cases[] = {
      {"Missing", [](TWriter& w) { w.WriteInteger(1); }, nullptr},
      {"Length", [](TWriter& w) { w.WriteInteger(1); }, nullptr},
      {"Width", [](TWriter& w) { w.WriteString("1"); }, nullptr},
      {"Width", [](TWriter& w) { w.WriteInteger(std::int64_t{1} << 40); }, nullptr},
      {"Kind", [](TWriter& w) { w.WriteIdent("skHuge"); }, nullptr},
      {"Kind", [](TWriter& w) { w.WriteInteger(3); }, nullptr},
      {"Kinds",
       [](TWriter& w) {
         // The set lists a name that is not a member, followed by an empty name.
         w.WriteValue(TValueType::vaSet);
         w.WriteStr("skNowhere");
         w.WriteStr("");
       },
       nullptr},
      {"Separator", [](TWriter& w) { w.WriteString("ab"); }, nullptr},
      {"Caption", [](TWriter& w) { w.WriteWideString(u"\u4E2D"); }, nullptr},
      {"OnChange", [](TWriter& w) { w.WriteIdent("Nowhere"); }, nullptr},
      {"Options.Nothing", [](TWriter& w) { w.WriteInteger(1); }, nullptr},
      {"Width", [](TWriter& w) { w.WriteInteger(1); }, "TUnknownClass"},
  };
  // Each case is a property name with a value that must be refused: an unknown name, a wrong value
  // type, an integer too large for the field, an unknown identifier, a longer string than the
  // field takes, a character outside the conversion, an unknown handler or nested field, or a
  // child of an unknown class.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.childClass ? c.childClass : ""));
    LoadedLog().clear();
    const std::string bytes = WithProperties(
        [&](TWriter& w) {
          w.WriteStr(c.name);
          c.value(w);
        },
        c.childClass);
    TStreamed root(nullptr);
    try {
      Read(bytes, &root);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      // With an unknown child class, the message is not checked for a property or class name.
      if (!c.childClass) {
        EXPECT_NE(e.Message().find(c.name), AnsiString::npos) << e.what();
        EXPECT_NE(e.Message().find("TStreamed"), AnsiString::npos) << e.what();
      }
    }
    // After the error nothing of the read remains: no children, no state flags and no Loaded
    // calls.
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_TRUE(root.ComponentState().Empty());
    EXPECT_TRUE(LoadedLog().empty());
  }
}

// Bytes with a position, but not a memory stream: the reader goes through its own buffer.
class TPlainStream : public TStream {
 public:
  explicit TPlainStream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // A read takes at most the bytes left, and returns 0 at or past the end.
    const auto part = std::min<std::size_t>(static_cast<std::size_t>(count),
                                            bytes_.size() - std::min(at_, bytes_.size()));
    bytes_.copy(static_cast<char*>(buffer), part, at_);
    at_ += part;
    return static_cast<std::int64_t>(part);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                              : origin == TSeekOrigin::soCurrent
                                  ? static_cast<std::int64_t>(at_)
                                  : static_cast<std::int64_t>(bytes_.size());
    at_ = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(at_);
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// A memory stream is read in place, any other through the reader's buffer (a caption longer than
// the buffer lies across its end); either way each read leaves the stream right after its
// component.
TEST(Filer, ReadsFromAnyStreamAndLeavesItAfterTheComponent) {
  ScopedRegistration registration;
  TStreamed first(nullptr);
  FillEveryKind(first);
  // 9000 characters is more than the reader's buffer holds, so the caption lies across the end of
  // the buffer.
  first.caption = AnsiString(9000, 'c');
  TStreamed second(nullptr);
  second.caption = "drugi"_a;
  const std::string bytes = "head" + Written(&first) + Written(&second) + "tail";

  TMemoryStream memory;
  memory.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TPlainStream plain(bytes);
  for (TStream* stream : {static_cast<TStream*>(&memory), static_cast<TStream*>(&plain)}) {
    // Reading starts after the four "head" bytes. After both components the position is size minus
    // 4, right before "tail".
    stream->SetPosition(4);
    TStreamed firstBack(nullptr), secondBack(nullptr);
    stream->ReadComponent(&firstBack);
    stream->ReadComponent(&secondBack);
    ExpectSameValues(first, firstBack);
    EXPECT_EQ(secondBack.caption, "drugi"_a);
    EXPECT_EQ(stream->Position(), static_cast<std::int64_t>(bytes.size()) - 4);
  }
}

TEST(Filer, EveryTruncationRaisesAReadError) {
  ScopedRegistration registration;
  TStreamed source(nullptr);
  FillEveryKind(source);
  (new TStreamed(&source))->SetName("Child");
  const std::string bytes = Written(&source);
  // Every proper prefix, the empty one included, must throw EReadError and leave no child behind.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    TStreamed target(nullptr);
    EXPECT_THROW(Read(std::string_view(bytes).substr(0, length), &target), EReadError) << length;
    EXPECT_EQ(target.ComponentCount(), 0);
  }
}

TEST(Filer, LengthsBeyondTheStreamAreRefusedBeforeReading) {
  const std::string bytes = WithProperties([](TWriter& w) {
    w.WriteStr("Caption");
    w.WriteValue(TValueType::vaLString);
    // A long-string length far beyond the bytes that follow must be refused before reading.
    // FlushBuffer keeps the raw write in order after the buffered bytes.
    const std::uint32_t huge = 0xFFFFFFF0;
    w.FlushBuffer();
    w.Stream().WriteBuffer(&huge, sizeof huge);
  });
  TStreamed target(nullptr);
  EXPECT_THROW(Read(bytes, &target), EReadError);
}

TEST(Filer, NestingDeeperThanAnyRealStreamIsRefused) {
  const std::string bytes = WithProperties([](TWriter& w) {
    w.WriteStr("Value");
    // 100000 nested list starts where a value is expected.
    for (int i = 0; i < 100'000; ++i)
      w.WriteListBegin();
  });
  TStreamed target(nullptr);
  EXPECT_THROW(Read(bytes, &target), EReadError);
}

TEST(Filer, FloatsAndIntegerLimitsComeBackBitForBit) {
  const double doubles[] = {0.1, 1.0 / 3, 1E-300, DBL_MAX, -DBL_MIN, 5E-324};
  const std::int64_t integers[] = {INT64_MIN, INT32_MIN, -129, -128, 127, 128, 32768, INT64_MAX};
  for (const double d : doubles) {
    TStreamed source(nullptr), target(nullptr);
    source.ratio = d;
    // One step above d in Extended precision, to show more precision than a double survives.
    source.precise = std::nextafter(static_cast<Extended>(d), 1.0L);
    Read(Written(&source), &target);
    // signbit catches a lost sign on -DBL_MIN. 5E-324 is the smallest subnormal double.
    EXPECT_EQ(std::signbit(target.ratio), std::signbit(d)) << d;
    EXPECT_EQ(target.ratio, d);
    EXPECT_EQ(target.precise, source.precise);
  }
  for (const std::int64_t i : integers) {
    TStreamed source(nullptr), target(nullptr);
    source.big = i;
    // Built from its raw value, so the price's full 64-bit range is checked, including INT64_MIN
    // and INT64_MAX.
    source.price = Currency::FromRaw(i);
    Read(Written(&source), &target);
    EXPECT_EQ(target.big, i);
    EXPECT_EQ(target.price.Raw, i);
  }
}

} // namespace
