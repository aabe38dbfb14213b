/*
 * Declares a sample component with one published property of each streamed kind, plus a collection
 * item class and a nested options class, and helpers to fill and compare instances. TStreamed owns
 * a string list, a collection of TSampleItem and a TSampleOptions, published through getters
 * without setters. FillEveryKind sets every field away from its initial value, ExpectSameValues
 * compares two instances field by field, LoadedLog records Loaded calls in order, and
 * ScopedRegistration keeps TStreamed registered for its own lifetime.
 */
#pragma once

// A component with a published property of every kind that streams, for the streaming and
// object-text tests.

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The enumerators take the values 0, 1 and 2, the positions of their names in EnumTraits below.
enum TSampleKind { skNone, skSmall, skLarge };

template <> struct EnumTraits<TSampleKind> {
  static constexpr std::string_view Name = "TSampleKind";
  // Listed in declaration order, so the name at index i belongs to the enumerator with value i.
  static constexpr std::array<std::string_view, 3> Names{"skNone", "skSmall", "skLarge"};
};

namespace streamed_sample {

// Components record here when their Loaded runs.
inline std::vector<AnsiString>& LoadedLog() {
  // One log for the whole process: entries stay across tests unless a test clears it.
  static std::vector<AnsiString> log;
  return log;
}

class TSampleItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  static const TClassInfo& StaticClassInfo() {
    using I = TSampleItem;
    // Each property names the same field for reading and writing; Done and Kind declare defaults
    // equal to the field initializers, the rest declare none.
    static const TClassInfo info("TSampleItem", &TCollectionItem::StaticClassInfo(),
                                 &ItemFactory<TSampleItem>,
                                 {
                                     Property<I>("Text", &I::text, &I::text),
                                     Property<I>("Count", &I::count, &I::count),
                                     Property<I>("Done", &I::done, &I::done, {.Default = false}),
                                     Property<I>("Kind", &I::kind, &I::kind, {.Default = skNone}),
                                     Property<I>("Amount", &I::amount, &I::amount),
                                 });
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  AnsiString text;
  int count = 0;
  bool done = false;
  TSampleKind kind = skNone;
  double amount = 0;
};

class TSampleOptions : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo() {
    using O = TSampleOptions;
    // No factory is passed here, unlike the item and component classes; both defaults equal the
    // field initializers.
    static const TClassInfo info(
        "TSampleOptions", &TPersistent::StaticClassInfo(), nullptr,
        {
            Property<O>("Editing", &O::editing, &O::editing, {.Default = false}),
            Property<O>("Limit", &O::limit, &O::limit, {.Default = 0}),
        });
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool editing = false;
  int limit = 0;
};

class TStreamed : public TComponent {
 public:
  explicit TStreamed(TComponent* owner)
      : TComponent(owner),
        items(std::make_unique<TOwnedCollection>(this, TSampleItem::StaticClassInfo())) {}

  static const TClassInfo& StaticClassInfo() {
    using S = TStreamed;
    // Declared defaults equal the field initializers below (Width 10, Separator ';', Mark '-').
    // Lines, Items, Options and Length are read-only through getters, Length being twice width;
    // Hidden reads and writes width under a second name with StoredIf set to NotStored.
    static const TClassInfo info(
        "TStreamed", &TComponent::StaticClassInfo(), &ComponentFactory<TStreamed>,
        {
            Property<S>("Width", &S::width, &S::width, {.Default = 10}),
            Property<S>("Big", &S::big, &S::big, {.Default = 0}),
            Property<S>("Kind", &S::kind, &S::kind, {.Default = skNone}),
            Property<S>("Kinds", &S::kinds, &S::kinds, {.Default = 0}),
            Property<S>("Active", &S::active, &S::active, {.Default = false}),
            Property<S>("Ratio", &S::ratio, &S::ratio),
            Property<S>("Fraction", &S::fraction, &S::fraction),
            Property<S>("Precise", &S::precise, &S::precise),
            Property<S>("Price", &S::price, &S::price),
            Property<S>("Stamp", &S::stamp, &S::stamp, {.Type = &DateTimeType()}),
            Property<S>("Caption", &S::caption, &S::caption),
            Property<S>("Hint", &S::hint, &S::hint),
            Property<S>("Separator", &S::separator, &S::separator, {.Default = ';'}),
            Property<S>("Mark", &S::mark, &S::mark, {.Default = u'-'}),
            Property<S>("Value", &S::value, &S::value),
            Property<S>(
                "Lines", [](const S& s) { return s.lines.get(); }, nullptr),
            Property<S>(
                "Items", [](const S& s) { return s.items.get(); }, nullptr),
            Property<S>(
                "Options", [](const S& s) { return s.options.get(); }, nullptr),
            Property<S>("Buddy", &S::buddy, &S::buddy),
            Property<S>("OnChange", &S::onChange, &S::onChange),
            Property<S>(
                "Length", [](const S& s) { return s.width * 2; }, nullptr),
            Property<S>("Hidden", &S::width, &S::width, {.StoredIf = NotStored}),
        },
        {PublishedMethod("Changed", &S::Changed)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Appends this component's Name after the base Loaded has run, so the log shows the order in
  // which components finished loading.
  void Loaded() override {
    TComponent::Loaded();
    LoadedLog().push_back(Name());
  }
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Clears buddy when that component is being removed, so the pointer does not outlive it.
    if (operation == TOperation::opRemove && component == buddy)
      buddy = nullptr;
  }
  // Counts calls so tests can see an event bound by name fired.
  void Changed(TObject*) { ++changes; }

  int width = 10;
  std::int64_t big = 0;
  TSampleKind kind = skNone;
  TSet<TSampleKind> kinds;
  bool active = false;
  double ratio = 0;
  Single fraction = 0;
  Extended precise = 0;
  Currency price;
  // Plain number storage, published with DateTimeType so it streams as a date-time.
  TDateTime stamp = 0;
  AnsiString caption;
  WideString hint;
  char separator = ';';
  char16_t mark = u'-';
  Variant value;
  std::unique_ptr<TStringList> lines = std::make_unique<TStringList>();
  std::unique_ptr<TOwnedCollection> items;
  std::unique_ptr<TSampleOptions> options = std::make_unique<TSampleOptions>();
  TStreamed* buddy = nullptr;
  TNotifyEvent onChange;
  // Not published, so it stays out of streaming and comparison.
  int changes = 0;
};

inline TSampleItem& Item(const TStreamed& s, int index) {
  // The cast is unchecked; it holds because items is built for TSampleItem, and index is not
  // range-checked here.
  return static_cast<TSampleItem&>(*s.items->Items(index));
}

// A value of every kind, strings with quotes and control characters, long and wide ones.
inline void FillEveryKind(TStreamed& s) {
  // Negative and different from the default 10, so it has to be written out.
  s.width = -7;
  // Extremes of the 64-bit range catch sign and overflow errors.
  s.big = INT64_MIN;
  s.kind = skLarge;
  s.kinds = {skNone, skLarge};
  s.active = true;
  s.ratio = 0.1;
  // The smallest float above 1.0; it survives a round trip only if written with full float
  // precision.
  s.fraction = std::nextafter(1.0f, 2.0f);
  s.precise = 1.0L / 3;
  // The largest raw Currency value.
  s.price = Currency::FromRaw(INT64_MAX);
  s.stamp = 46000.5;
  s.caption = "'"_a + AnsiString(62, 'a') + "\t'"; // 64 with quotes and a control character
  // Letters with diacritics and characters beyond one byte, so the wide string has to keep them
  // intact.
  s.hint = u"Zażółć gęślą jaźń £æ \u20AC\u4E2D";
  // The quote character itself, which text output has to escape.
  s.separator = '\'';
  s.mark = u'ś';
  s.value = Variant(1.0 / 3);
  // Holds a quoted line, a 300-character line and an empty line before the final CRLF.
  s.lines->SetText("jeden\r\n'dwa'\r\n"_a + AnsiString(300, 'x') + "\r\n\r\n");
  s.options->editing = true;
  // Above the 16-bit range, so a narrow integer encoding cannot hold it.
  s.options->limit = 70000;
  // With i = 0, 1, 2: counts 0, 100000 and 200000, only the second item done, kinds skNone,
  // skSmall, skLarge, amounts 0, 1/7 and 2/7.
  for (int i = 0; i < 3; ++i) {
    auto* item = static_cast<TSampleItem*>(s.items->Add());
    item->text = "pozycja "_a + std::to_string(i) + " łączy 'cytat'"_a;
    item->count = i * 100000;
    item->done = i == 1;
    item->kind = static_cast<TSampleKind>(i);
    item->amount = i / 7.0;
  }
}

// Every streamed value of the two, children and references left out.
inline void ExpectSameValues(const TStreamed& a, const TStreamed& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.big, b.big);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.kinds, b.kinds);
  EXPECT_EQ(a.active, b.active);
  EXPECT_EQ(a.ratio, b.ratio);
  EXPECT_EQ(a.fraction, b.fraction);
  EXPECT_EQ(a.precise, b.precise);
  EXPECT_EQ(a.price, b.price);
  EXPECT_EQ(a.stamp, b.stamp);
  EXPECT_EQ(a.caption, b.caption);
  EXPECT_EQ(a.hint, b.hint);
  EXPECT_EQ(a.separator, b.separator);
  EXPECT_EQ(a.mark, b.mark);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.lines->Lines(), b.lines->Lines());
  EXPECT_EQ(a.options->editing, b.options->editing);
  EXPECT_EQ(a.options->limit, b.options->limit);
  // ASSERT stops this function on a count mismatch, so the loop never indexes past the shorter
  // collection.
  ASSERT_EQ(a.items->Count(), b.items->Count());
  for (int i = 0; i < a.items->Count(); ++i) {
    EXPECT_EQ(Item(a, i).text, Item(b, i).text);
    EXPECT_EQ(Item(a, i).count, Item(b, i).count);
    EXPECT_EQ(Item(a, i).done, Item(b, i).done);
    EXPECT_EQ(Item(a, i).kind, Item(b, i).kind);
    EXPECT_EQ(Item(a, i).amount, Item(b, i).amount);
  }
}

// Registers TStreamed for the test's lifetime, so children are made by name.
struct ScopedRegistration {
  // Unregisters in the destructor, so the registration ends with the scope even when a test fails.
  ScopedRegistration() { RegisterClass(TStreamed::StaticClassInfo()); }
  ~ScopedRegistration() { UnregisterClass(TStreamed::StaticClassInfo()); }
};

} // namespace streamed_sample
