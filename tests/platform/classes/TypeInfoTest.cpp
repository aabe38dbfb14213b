/*
 * Tests the property metadata behind component streaming: class info records published properties
 * with their defaults and stored conditions, and generic calls read and write them by name or as
 * raw values. TSample publishes one property of each streamed kind, and TSampleChild and
 * TSampleRedeclared extend it. Write walks a class's properties the way a streaming writer would,
 * keeping only values worth storing. The round-trip tests write with Write, read back through
 * SetPropValue and compare the Write output again. Other tests cover text conversion, refused
 * values, binding events by published method name, the class registry, and enumeration and set
 * names.
 */
#include "platform/classes/TypeInfo.h"

#include "platform/classes/Component.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/TextRoutines.h"

#include <gtest/gtest.h>
#include <map>

namespace {

enum TShape { shCircle, shSquare, shTriangle };
using TShapes = TSet<TShape>;

} // namespace

// Supplies the type name and the enumerator names in ordinal order, so EnumType and SetType can
// turn TShape values into text and back; each name's position must match its enumerator's value.
template <> struct EnumTraits<TShape> {
  static constexpr std::string_view Name = "TShape";
  static constexpr std::array<std::string_view, 3> Names{"shCircle", "shSquare", "shTriangle"};
};

namespace {

// A component with one published property of every kind the framework streams.
class TSample : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Starts at the declared default of 10, so a fresh object does not write Width.
  int width = 10;
  TShape shape = shCircle;
  TShapes shapes;
  double ratio = 0;
  TDateTime stamp = 0;
  AnsiString caption;
  WideString hint;
  bool visible = true;
  // Starts equal to visible, so GUI_Visible is not written until the two differ.
  bool guiVisible = true;
  Variant value;
  std::int64_t big = 0;
  char separator = ';';
  Currency price;
  TSample* buddy = nullptr;
  TNotifyEvent onChange;
  // Counts calls to Changed, to show that an event bound by name reaches this object.
  int changes = 0;

  // Setter of Width: a negative value raises and leaves width unchanged, which the rejection test
  // relies on.
  void SetWidth(int w) {
    if (w < 0)
      throw EConvertError("negative width");
    width = w;
  }
  // Write side of the Reset action property: only true restores the width to 10, and false does
  // nothing.
  void Reset(bool run) {
    if (run)
      width = 10;
  }
  void Changed(TObject*) { ++changes; }
};

// Built once, on the first call, in a function-local static. The ancestor pointer places
// TComponent's properties before these, and the factory lets the registry create a TSample by
// name. Defaults are given only for ordinal values, because Write compares them as 64-bit
// integers.
const TClassInfo& TSample::StaticClassInfo() {
  using S = TSample;
  static const TClassInfo info(
      "TSample", &TComponent::StaticClassInfo(), &ComponentFactory<TSample>,
      {
          Property<S>("Width", &S::width, &S::SetWidth, {.Default = 10}),
          Property<S>("Shape", &S::shape, &S::shape, {.Default = shCircle}),
          Property<S>("Shapes", &S::shapes, &S::shapes, {.Default = 0}),
          Property<S>("Ratio", &S::ratio, &S::ratio),
          Property<S>("Stamp", &S::stamp, &S::stamp, {.Type = &DateTimeType()}),
          Property<S>("Caption", &S::caption, &S::caption),
          Property<S>("Hint", &S::hint, &S::hint),
          Property<S>("Visible", &S::visible, &S::visible, {.Default = true}),
          // written only when it differs from Visible
          Property<S>("GUI_Visible", &S::guiVisible, &S::guiVisible,
                      {.StoredIf =
                           [](const TObject& o) {
                             const auto& s = static_cast<const S&>(o);
                             return s.guiVisible != s.visible;
                           }}),
          Property<S>("Value", &S::value, &S::value),
          Property<S>("Big", &S::big, &S::big, {.Default = 0}),
          Property<S>("Separator", &S::separator, &S::separator, {.Default = ';'}),
          Property<S>("Price", &S::price, &S::price),
          Property<S>("Buddy", &S::buddy, &S::buddy),
          Property<S>("OnChange", &S::onChange, &S::onChange),
          Property<S>("Reset", [](const S&) { return false; }, &S::Reset, {.StoredIf = NotStored}),
          Property<S>("ReadOnlyWidth", &S::width, nullptr),
      },
      {PublishedMethod("Changed", &S::Changed)});
  return info;
}

// A descendant adds a property without a declared default: it is always written.
class TSampleChild : public TSample {
 public:
  using TSample::TSample;
  // The factory lets the registry test create this class by name.
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info(
        "TSampleChild", &TSample::StaticClassInfo(), &ComponentFactory<TSampleChild>,
        {Property<TSampleChild>("Extra", &TSampleChild::extra, &TSampleChild::extra)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  int extra = 0;
};

// The generic walk a writer does: simple stored properties that differ from their default.
std::map<AnsiString, Variant> Write(const TObject& object, bool byName) {
  std::map<AnsiString, Variant> written;
  // Declaration order or name order, so a round trip can write in one order and read in the other.
  const auto props =
      byName ? object.ClassInfo().PropertiesByName() : object.ClassInfo().Properties();
  for (const TPropInfo* prop : props) {
    const TTypeKind kind = prop->Type->Kind;
    // Skips read-only and unstored properties, and also object references and events, which a
    // plain value map cannot carry.
    if (!prop->IsWritable() || !prop->IsStored(object) || kind == TTypeKind::Class ||
        kind == TTypeKind::Method)
      continue;
    const TPropValue raw = GetPropRaw(object, *prop);
    // A declared default is compared against the raw ordinal, so Width at 10 or an empty Shapes
    // set is left out.
    if (prop->Default && std::get<std::int64_t>(raw) == *prop->Default)
      continue;
    const Variant v = GetPropValue(object, prop->Name);
    // Values without content, such as an empty Caption or an unassigned Value, are left out as
    // well.
    if (v.IsEmpty() || (v.IsString() && VarToStr(v).empty()))
      continue;
    written[AnsiString(prop->Name)] = v;
  }
  return written;
}

TEST(TypeInfo, PropertiesInDeclarationOrderAncestorsFirstAndByName) {
  const auto props = TSampleChild::StaticClassInfo().Properties();
  ASSERT_GE(props.size(), 3u);
  // TComponent's Name and Tag come first, then TSample's properties in declaration order, then the
  // child's.
  EXPECT_EQ(props[0]->Name, "Name");
  EXPECT_EQ(props[1]->Name, "Tag");
  EXPECT_EQ(props[2]->Name, "Width");
  EXPECT_EQ(props.back()->Name, "Extra");
  const auto sorted = TSampleChild::StaticClassInfo().PropertiesByName();
  ASSERT_EQ(sorted.size(), props.size());
  for (std::size_t i = 1; i < sorted.size(); ++i)
    EXPECT_LT(CompareText(sorted[i - 1]->Name, sorted[i]->Name), 0);
  // Lookup by name ignores letter case, and an unknown name gives null.
  EXPECT_EQ(TSampleChild::StaticClassInfo().FindProperty("gui_VISIBLE")->Name, "GUI_Visible");
  EXPECT_EQ(TSampleChild::StaticClassInfo().FindProperty("Nope"), nullptr);
}

TEST(TypeInfo, GenericWalkSkipsDefaultsAndHonoursStoredConditions) {
  TSampleChild fresh(nullptr);
  const auto defaults = Write(fresh, false);
  // Ratio, Stamp and Price have no declared default, nor does Extra: always written.
  EXPECT_EQ(defaults.size(), 4u);
  for (const char* name : {"Ratio", "Stamp", "Price", "Extra"})
    EXPECT_TRUE(defaults.count(name)) << name;

  fresh.visible = false; // GUI_Visible now differs from Visible
  const auto changed = Write(fresh, false);
  EXPECT_TRUE(changed.count("Visible"));
  EXPECT_TRUE(changed.count("GUI_Visible"));
  // Reset is marked NotStored and is never written.
  EXPECT_FALSE(changed.count("Reset"));
}

TEST(TypeInfo, GenericWalkRoundTripsInBothOrders) {
  TSampleChild source(nullptr);
  source.SetTag(7);
  source.width = 33;
  source.shape = shTriangle;
  source.shapes = {shCircle, shTriangle};
  source.ratio = 2.75;
  source.stamp = EncodeDateTime(2026, 12, 12, 13, 7, 0, 0);
  source.caption = "Żółć"_a;
  source.hint = u"Łódź";
  source.visible = false;
  source.value = Variant(5);
  // The value is beyond 32 bits, so the 64-bit path is exercised.
  source.big = 5000000000;
  source.separator = '|';
  // Set from its raw stored form, so the equality check compares the exact internal value.
  source.price = Currency::FromRaw(123456);
  source.extra = -4;

  for (bool writeByName : {false, true}) {
    SCOPED_TRACE(writeByName);
    const auto written = Write(source, writeByName);
    TSampleChild target(nullptr);
    // read back in the other order
    const auto props =
        writeByName ? target.ClassInfo().Properties() : target.ClassInfo().PropertiesByName();
    for (const TPropInfo* prop : props)
      if (const auto it = written.find(AnsiString(prop->Name)); it != written.end())
        SetPropValue(target, prop->Name, it->second);
    // Writing the target again must give the same map, whichever order the values were read in.
    EXPECT_EQ(Write(target, false), Write(source, false));
    EXPECT_EQ(target.shapes, source.shapes);
    EXPECT_EQ(target.stamp, source.stamp);
    EXPECT_EQ(target.price, source.price);
    EXPECT_EQ(target.big, source.big);
  }
}

TEST(TypeInfo, ValuesByNameConvertText) {
  TSample s(nullptr);
  SetPropValue(s, "Shape", "SHSQUARE"); // names ignore letter case
  EXPECT_EQ(s.shape, shSquare);
  // Reading gives the enumerator's declared spelling, not the text that was written.
  EXPECT_EQ(GetPropValue(s, "Shape"), Variant("shSquare"));
  SetPropValue(s, "Shapes", "[shSquare, shTriangle]");
  EXPECT_EQ(s.shapes, (TShapes{shSquare, shTriangle}));
  // A set reads as names joined by commas, without brackets or spaces.
  EXPECT_EQ(GetPropValue(s, "Shapes"), Variant("shSquare,shTriangle"));
  SetPropValue(s, "Shapes", "[]");
  EXPECT_TRUE(s.shapes.Empty());
  SetPropValue(s, "Width", "42");
  EXPECT_EQ(s.width, 42);
  // Decimal text uses a comma here; the rejection test shows that a point is refused.
  SetPropValue(s, "Ratio", "1,5");
  EXPECT_EQ(s.ratio, 1.5);
  SetPropValue(s, "Stamp", "2026-12-12 12:00");
  EXPECT_EQ(s.stamp, EncodeDate(2026, 12, 12) + 0.5);
  // Stamp carries the date-time type, so it reads as a date variant instead of a plain double.
  EXPECT_EQ(GetPropValue(s, "Stamp").VarType(), TVarType::Date);
  SetPropValue(s, "Visible", "false");
  EXPECT_FALSE(s.visible);
  EXPECT_EQ(GetPropValue(s, "Visible"), Variant("False"));
  SetPropValue(s, "Separator", ",");
  EXPECT_EQ(s.separator, ',');
  // Narrow text is converted through the code page into the wide field.
  SetPropValue(s, "Hint", "Łódź"_a);
  EXPECT_EQ(s.hint, u"Łódź");
}

TEST(TypeInfo, RejectedValuesChangeNothing) {
  TSample s(nullptr);
  s.shapes = {shSquare};
  const struct {
    const char* prop;
    Variant value;
  } cases[] = {
      {"Width", "abc"},
      {"Width", "-5"}, // the setter refuses it
      {"Width", "3000000000"},
      {"Shape", "shHexagon"},
      {"Shape", 7},
      {"Shapes", "[shSquare, shNone]"},
      {"Shapes", "[shSquare"},
      {"Ratio", "1.5"},
      {"Stamp", "2026-02-30"},
      {"Visible", "perhaps"},
      {"Separator", "ab"},
  };
  // Each case must raise and leave every stored property just as Write saw it before the attempt.
  for (const auto& c : cases) {
    const auto before = Write(s, false);
    EXPECT_ANY_THROW(SetPropValue(s, c.prop, c.value)) << c.prop;
    EXPECT_EQ(Write(s, false), before) << c.prop;
  }
  // The raw form refuses an ordinal outside its type too.
  const struct {
    const char* prop;
    std::int64_t ordinal;
  } raw[] = {
      {"Shape", 7}, {"Shape", -1}, {"Visible", 2}, {"Width", 3000000000}, {"Separator", 256}};
  // Raw ordinals are checked against the property's type: 7 and -1 fall outside the three shapes,
  // 2 is not a boolean, 3000000000 is too large for int, and 256 is too large for char.
  for (const auto& c : raw) {
    const auto before = Write(s, false);
    EXPECT_THROW(SetPropRaw(s, GetPropInfo(s, c.prop), c.ordinal), EPropertyConvertError) << c.prop;
    EXPECT_EQ(Write(s, false), before) << c.prop;
  }
  // 2 is the last valid shape, so it is accepted.
  SetPropRaw(s, GetPropInfo(s, "Shape"), std::int64_t{2});
  EXPECT_EQ(GetPropValue(s, "Shape").AsString(), "shTriangle");
  // An unknown property, a read-only one and an object reference all refuse a value given by name,
  // and an event property cannot be read as a value.
  EXPECT_THROW(SetPropValue(s, "Missing", 1), EPropertyError);
  EXPECT_THROW(SetPropValue(s, "ReadOnlyWidth", 1), EPropertyError);
  EXPECT_THROW(SetPropValue(s, "Buddy", 1), EPropertyError);
  EXPECT_THROW(GetPropValue(s, "OnChange"), EPropertyError);
}

TEST(TypeInfo, ActionPropertyRunsAndReadsFalse) {
  TSample s(nullptr);
  s.width = 99;
  // Writing true runs the reset, while reading the property always gives False, whatever was
  // written.
  SetPropValue(s, "Reset", true);
  EXPECT_EQ(s.width, 10);
  EXPECT_EQ(GetPropValue(s, "Reset"), Variant("False"));
}

TEST(TypeInfo, ClassAndMethodPropertiesCheckTheirValues) {
  TComponent owner(nullptr);
  // Both samples are owned by owner, which frees them.
  auto* a = new TSample(&owner);
  auto* b = new TSample(&owner);
  const TPropInfo& buddy = GetPropInfo(*a, "Buddy");
  // The property's type records the class it accepts.
  EXPECT_EQ(buddy.Type->ClassType(), &TSample::StaticClassInfo());
  SetPropRaw(*a, buddy, b);
  EXPECT_EQ(a->buddy, b);
  // owner is a TComponent but not a TSample, so it is refused and buddy keeps b.
  EXPECT_THROW(SetPropRaw(*a, buddy, static_cast<TObject*>(&owner)), EPropertyConvertError);
  EXPECT_EQ(a->buddy, b);

  // an event property bound by the handler's published name, and the name found again
  const TMethodInfo* changed = b->ClassInfo().FindMethod("changed");
  ASSERT_NE(changed, nullptr);
  // Binds b's Changed as the handler: the object together with the code found for that name.
  SetPropRaw(*a, GetPropInfo(*a, "OnChange"), TMethod{b, changed->Code});
  ASSERT_TRUE(a->onChange.Assigned());
  a->onChange(a);
  EXPECT_EQ(b->changes, 1);
  const auto method = std::get<TMethod>(GetPropRaw(*a, GetPropInfo(*a, "OnChange")));
  // The code leads back to the published name, which is what a writer stores for a handler.
  EXPECT_EQ(b->ClassInfo().FindMethod(method.Code)->Name, "Changed");

  // The same thunk as Changed but a different signature tag: the property must refuse it by its
  // signature, not by its code.
  TMethod wrongSignature = TMethodRef<int>().AsMethod();
  wrongSignature.Code.thunk = changed->Code.thunk;
  wrongSignature.Code.signature = &wrongSignature; // any other signature tag
  EXPECT_THROW(SetPropRaw(*a, GetPropInfo(*a, "OnChange"), wrongSignature), EPropertyConvertError);
}

// Redeclares Width with another default and publishes a wide character.
class TSampleRedeclared : public TSample {
 public:
  using TSample::TSample;
  // No factory is given, so the registry cannot create this class.
  static const TClassInfo& StaticClassInfo() {
    using S = TSampleRedeclared;
    static const TClassInfo info("TSampleRedeclared", &TSample::StaticClassInfo(), nullptr,
                                 {Property<S>("Mark", &S::mark, &S::mark),
                                  Property<S>("WIDTH", &S::width, &S::SetWidth, {.Default = 20})});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  char16_t mark = u'a';
};

TEST(TypeInfo, RedeclaredPropertyOnceInItsAncestorsPlace) {
  const auto props = TSampleRedeclared::StaticClassInfo().Properties();
  // Only Mark adds to the count, because WIDTH replaces Width instead of being appended.
  EXPECT_EQ(props.size(), TSample::StaticClassInfo().Properties().size() + 1);
  EXPECT_EQ(props[2]->Name, "WIDTH");
  EXPECT_EQ(props[2]->Default, 20);
  EXPECT_EQ(props.back()->Name, "Mark");
  EXPECT_EQ(TSampleRedeclared::StaticClassInfo().FindProperty("Width"), props[2]);
  EXPECT_EQ(TSampleRedeclared::StaticClassInfo().PropertiesByName().size(), props.size());
  // A temporary TComponent is enough to look up its Tag property.
  EXPECT_EQ(GetPropInfo(TComponent(nullptr), "Tag").Type->Kind, TTypeKind::Integer);
}

TEST(TypeInfo, AGuessedPositionFindsWhatTheIndexFinds) {
  const TClassInfo& info = TSampleRedeclared::StaticClassInfo();
  const auto props = info.Properties();
  std::vector<AnsiString> names; // in order, then backwards, in other letter case, and unknown
  for (const TPropInfo* prop : props)
    names.emplace_back(prop->Name);
  for (auto prop = props.rbegin(); prop != props.rend(); ++prop)
    names.push_back(UpperCase((*prop)->Name));
  names.insert(names.end(), {"width", "Nope", "", "Mark"});
  std::size_t next = 0;
  for (const AnsiString& name : names) {
    const std::size_t before = next;
    // next is where the search starts. On a hit it moves just past the found property, on a miss
    // it stays as it was, and the result must always match the lookup without a position.
    const TPropInfo* found = info.FindProperty(name, next);
    EXPECT_EQ(found, info.FindProperty(name)) << name;
    if (found)
      EXPECT_EQ(props[next - 1], found) << name;
    else
      EXPECT_EQ(next, before) << name;
  }
}

TEST(TypeInfo, WideCharacterKeepsItsWholeCode) {
  TSampleRedeclared s(nullptr);
  const TPropInfo& mark = GetPropInfo(s, "Mark");
  EXPECT_EQ(mark.Type->Kind, TTypeKind::WChar);
  SetPropValue(s, mark, "Ł"_a); // narrow text through the code page
  EXPECT_EQ(s.mark, u'Ł');
  EXPECT_EQ(GetPropValue(s, mark), Variant(u"Ł"));
  // An integer is taken as the character code.
  SetPropValue(s, mark, 0x20AC);
  EXPECT_EQ(s.mark, u'€');
  // Codes beyond 16 bits and two-character strings are refused, and the last accepted value stays.
  EXPECT_THROW(SetPropValue(s, mark, 0x10000), EPropertyConvertError);
  EXPECT_THROW(SetPropValue(s, mark, u"ab"), EPropertyConvertError);
  EXPECT_EQ(s.mark, u'€');
}

TEST(TypeInfo, ClassRegistryCreatesByName) {
  // Registration makes the class findable by name, and GetClass ignores letter case.
  RegisterClass(TSampleChild::StaticClassInfo());
  TComponent owner(nullptr);
  const TClassInfo& info = GetClass("tsamplechild");
  // Create goes through the factory in the class info and passes the owner on.
  TObject* made = info.Create(&owner);
  EXPECT_EQ(made->ClassName(), "TSampleChild");
  EXPECT_TRUE(made->InheritsFrom(TSample::StaticClassInfo()));
  EXPECT_FALSE(owner.InheritsFrom(TSample::StaticClassInfo()));
  EXPECT_EQ(owner.ComponentCount(), 1); // owned, freed with the owner
  // After unregistering, FindClass gives null and GetClass raises.
  UnregisterClass(TSampleChild::StaticClassInfo());
  EXPECT_EQ(FindClass("TSampleChild"), nullptr);
  EXPECT_THROW(GetClass("TSampleChild"), EClassNotFound);
}

TEST(TypeInfo, EnumerationAndSetNames) {
  const TTypeInfo& shape = EnumType<TShape>();
  EXPECT_EQ(GetEnumName(shape, 2), "shTriangle");
  // An ordinal past the last name gives an empty name, and an unknown name gives -1.
  EXPECT_EQ(GetEnumName(shape, 3), "");
  EXPECT_EQ(GetEnumValue(shape, "shsquare"), 1);
  EXPECT_EQ(GetEnumValue(shape, "x"), -1);
  const TTypeInfo& set = SetType<TShape>();
  // Bit i stands for ordinal i, so 0b101 is shCircle and shTriangle, and true asks for the
  // brackets.
  EXPECT_EQ(SetToString(set, 0b101, true), "[shCircle,shTriangle]");
  // Parsing accepts text without brackets, trims blanks and ignores the order of the names.
  EXPECT_EQ(StringToSet(set, " shTriangle ,shCircle"), 0b101u);
  // An empty item between commas is refused.
  EXPECT_THROW(StringToSet(set, "[shCircle,,shSquare]"), EPropertyConvertError);
}

} // namespace
