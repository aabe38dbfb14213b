/*
 * Checks that TPropsStorage saves a root's chosen properties to an INI document and loads them
 * back through read, write and clear-section hooks. IniStorage binds the storage hooks to an
 * in-memory INI file, and StoredList builds the "Component.Property" lines with each component
 * attached as the line's object. SavedText and LoadText run one walk on a fresh storage, so each
 * result holds only that walk's keys. Simple values are written as "Component_Property" keys in
 * the main section, while string lists and collection items go to "Section.Component_Property"
 * subsections. The file also covers splitting and rebinding stored item lines, and TPropInfoList.
 */
#include "persistence/JPropsEx.h"

#include "../support/StreamedSample.h"
#include "persistence/JClasses.h"
#include "platform/classes/IniFiles.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TextRoutines.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

using namespace streamed_sample;

// The owner frees the new component, so tests never delete it themselves.
template <class C> C* Named(TComponent* owner, const char* name) {
  auto* component = new C(owner);
  component->SetName(name);
  return component;
}

// A storage bound to an INI document, as stored components bind it.
struct IniStorage {
  TMemIniFile ini;
  TPropsStorage storage;

  // The hooks capture this, so a copy of an IniStorage would still read and write the original's
  // INI file. Each storage is used only where it was built.
  IniStorage() {
    storage.SetSectionName("StoredSection");
    storage.SetReadHook(
        [this](std::string_view section, std::string_view key, std::string_view defaultValue) {
          return ini.ReadString(section, key, defaultValue);
        });
    storage.SetWriteHook([this](std::string_view section, std::string_view key,
                                std::string_view value) { ini.WriteString(section, key, value); });
    storage.SetClearSectionHook([this](std::string_view section) { ini.EraseSection(section); });
  }
};

// Lines "component.property", each carrying its component.
std::unique_ptr<TStringList>
StoredList(std::initializer_list<std::pair<TComponent*, const char*>> items) {
  // The line names the property, but the attached object is what the walk uses to pick the
  // component, as the same-name test further down relies on.
  auto list = std::make_unique<TStringList>();
  for (const auto& [component, property] : items)
    list->AddObject(component->Name() + "." + property, component);
  return list;
}

AnsiString SavedText(TComponent* root,
                     std::initializer_list<std::pair<TComponent*, const char*>> items) {
  IniStorage ini;
  ini.storage.SaveStoredProperties(root, StoredList(items).get());
  return ini.ini.Text();
}

void LoadText(TComponent* root, std::initializer_list<std::pair<TComponent*, const char*>> items,
              std::string_view text) {
  IniStorage ini;
  ini.ini.SetText(text);
  ini.storage.LoadStoredProperties(root, StoredList(items).get());
}

TEST(PropsStorage, SavesEachKindAsTheKeysOfItsComponent) {
  // The decimal separator is ',', yet the floating-point values below are written with '.'.
  ScopedFormatSettings locale;
  FormatSettings().DecimalSeparator = ',';
  TStreamed s(nullptr);
  s.SetName("S");
  s.width = 5;
  s.kinds = {skNone, skLarge};
  s.active = true;
  s.ratio = 1.5;
  s.fraction = 0.1f;
  s.precise = 1.0L / 3;
  s.price = Currency::FromExtended(1.5);
  s.stamp = 46000.5;
  s.caption = "  padded\t ";
  s.separator = ' ';
  s.mark = u'Ł';
  s.value = Variant(7);
  s.hint = u"not kept";
  s.big = 9;
  s.options->editing = true;
  s.lines->SetText("a\r\n b\r\n");
  auto* item = static_cast<TSampleItem*>(s.items->Add());
  item->text = "x";
  item->amount = 0.25;
  // Hint, Big, the OnChange event and the unknown Missing write nothing. Caption is trimmed, and
  // the space separator is written as empty. Options is written as nested keys, Lines gets a Count
  // and Item lines, and the collection writes only its count in the main section. Each item's
  // properties are written in name order in its subsection.
  const AnsiString expected = "[StoredSection]\r\n"
                              "S_Width=5\r\n"
                              "S_Kind=skNone\r\n"
                              "S_Kinds=[skNone,skLarge]\r\n"
                              "S_Active=True\r\n"
                              "S_Ratio=1.5\r\n"
                              "S_Fraction=0.1\r\n"
                              "S_Precise=0.333333333333333333\r\n"
                              "S_Price=1.5\r\n"
                              "S_Stamp=46000.5\r\n"
                              "S_Caption=padded\r\n"
                              "S_Separator=\r\n"
                              "S_Mark=Ł\r\n"
                              "S_Value=7\r\n"
                              "S_OptionsEditing=True\r\n"
                              "S_OptionsLimit=0\r\n"
                              "S_Items.Count=1\r\n"
                              "[StoredSection.S_Lines]\r\n"
                              "Count=2\r\n"
                              "Item0=a\r\n"
                              "Item1= b\r\n"
                              "[StoredSection.S_Items]\r\n"
                              "Item0_Amount=0.25\r\n"
                              "Item0_Count=0\r\n"
                              "Item0_Done=False\r\n"
                              "Item0_Kind=skNone\r\n"
                              "Item0_Text=x\r\n"_a;
  EXPECT_EQ(SavedText(&s, {{&s, "Width"},   {&s, "Kind"},     {&s, "Kinds"},     {&s, "Active"},
                           {&s, "Ratio"},   {&s, "Fraction"}, {&s, "Precise"},   {&s, "Price"},
                           {&s, "Stamp"},   {&s, "Caption"},  {&s, "Separator"}, {&s, "Mark"},
                           {&s, "Value"},   {&s, "Hint"},     {&s, "Big"},       {&s, "OnChange"},
                           {&s, "Options"}, {&s, "Lines"},    {&s, "Items"},     {&s, "Missing"}}),
            expected);
}

TEST(PropsStorage, AWideCharacterGoesThroughTheCodePage) {
  TStreamed s(nullptr);
  s.SetName("S");
  s.mark = u'Ł';
  EXPECT_EQ(SavedText(&s, {{&s, "Mark"}}), "[StoredSection]\r\nS_Mark=Ł\r\n"_a);
  s.mark = u'\u4E2D'; // outside Windows-1250: an empty value, never a stand-in
  EXPECT_EQ(SavedText(&s, {{&s, "Mark"}}), "[StoredSection]\r\nS_Mark=\r\n");
  // Loading converts the stored byte back through the same code page.
  LoadText(&s, {{&s, "Mark"}}, "[StoredSection]\r\nS_Mark=Ś\r\n"_a);
  EXPECT_EQ(s.mark, u'Ś');
}

struct LoadCase {
  const char* property;
  const char* stored; // the value line's text, or null for no key
  // Optional; sets up state before the load so the check can tell a kept value from a loaded one.
  std::function<void(TStreamed&)> before;
  std::function<void(const TStreamed&)> check;
};

TEST(PropsStorage, LoadsEachKindOrKeepsWhatDoesNotRead) {
  ScopedFormatSettings locale;
  FormatSettings().DecimalSeparator = ',';
  // A non-numeric integer gives 0, while a missing key keeps the starting width of 10. Enum names
  // match without regard to case, an unknown name gives skNone, and unknown set members are
  // dropped. Floats read with either '.' or the local ','. Unreadable floats and missing keys keep
  // the old value exactly, even 1/3. Captions are trimmed, an empty separator gives ';', only the
  // first character of a longer separator is kept, and Hint is never loaded.
  const LoadCase cases[] = {
      {"Width",
       "42",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.width, 42);
       }},
      {"Width",
       "forty",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.width, 0);
       }},
      {"Width",
       nullptr,
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.width, 10);
       }},
      {"Kind",
       "sklarge",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.kind, skLarge);
       }},
      {"Kind",
       "skHuge",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.kind, skNone);
       }},
      {"Kinds", "[]", [](TStreamed& s) { s.kinds = {skSmall}; },
       [](const TStreamed& s) {
         EXPECT_TRUE(s.kinds.Empty());
       }},
      {"Kinds",
       "[skLarge, bogus]",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.kinds, TSet<TSampleKind>{skLarge});
       }},
      {"Ratio",
       "1.5",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.ratio, 1.5);
       }},
      {"Ratio",
       "2,5", // edited by hand with the local separator
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.ratio, 2.5);
       }},
      {"Ratio", "one", [](TStreamed& s) { s.ratio = 2; },
       [](const TStreamed& s) {
         EXPECT_EQ(s.ratio, 2);
       }},
      {"Ratio", nullptr, [](TStreamed& s) { s.ratio = 1.0 / 3; },
       [](const TStreamed& s) {
         EXPECT_EQ(s.ratio, 1.0 / 3) << "not even through a text of 15 digits";
       }},
      {"Price",
       "2.25",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.price, Currency::FromExtended(2.25));
       }},
      {"Caption",
       "  trimmed\t",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.caption, "trimmed");
       }},
      {"Caption", "", [](TStreamed& s) { s.caption = "x"; },
       [](const TStreamed& s) {
         EXPECT_EQ(s.caption, "");
       }},
      {"Separator",
       "",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.separator, ';');
       }},
      {"Separator",
       "|x",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.separator, '|');
       }},
      {"Active",
       "TRUE",
       {},
       [](const TStreamed& s) {
         EXPECT_TRUE(s.active);
       }},
      // A variant comes back as text, an empty one too, and one without a key stays as it was.
      {"Value", "12", [](TStreamed& s) { s.value = Variant(3); },
       [](const TStreamed& s) {
         EXPECT_EQ(s.value, Variant("12"));
       }},
      {"Value", "x", [](TStreamed& s) { s.value = Variant::Null(); },
       [](const TStreamed& s) {
         EXPECT_EQ(s.value, Variant("x"));
       }},
      {"Value", nullptr, [](TStreamed& s) { s.value = Variant::Null(); },
       [](const TStreamed& s) {
         EXPECT_TRUE(s.value.IsNull());
       }},
      {"Hint",
       "ignored",
       {},
       [](const TStreamed& s) {
         EXPECT_EQ(s.hint, u"");
       }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.property) + "=" + (c.stored ? c.stored : "(no key)"));
    TStreamed s(nullptr);
    s.SetName("S");
    if (c.before)
      c.before(s);
    // "Other=1" keeps the section present when the case stores no key, so these cases test a
    // missing key rather than a missing section.
    AnsiString text = "[StoredSection]\r\nOther=1\r\n";
    if (c.stored)
      text += "S_" + AnsiString(c.property) + "=" + c.stored + "\r\n";
    LoadText(&s, {{&s, c.property}}, text);
    c.check(s);
  }
}

TEST(PropsStorage, StringListsLoadOnlyAPlausibleCount) {
  // Only a positive count within reach loads; missing items become empty lines. A count that is
  // zero, missing, non-numeric, negative or huge leaves the list as it was.
  const std::pair<const char*, std::vector<AnsiString>> cases[] = {
      {"Count=2\r\nItem0=a\r\nItem1= b", {"a", " b"}},
      {"Count=3\r\nItem0=a", {"a", "", ""}},
      {"Count=0", {"keep"}},
      {"Item0=a", {"keep"}},
      {"Count=x\r\nItem0=a", {"keep"}},
      {"Count=-1", {"keep"}},
      {"Count=1000000000\r\nItem0=a", {"keep"}},
  };
  for (const auto& [section, lines] : cases) {
    SCOPED_TRACE(section);
    TStreamed s(nullptr);
    s.SetName("S");
    s.lines->Add("keep");
    LoadText(&s, {{&s, "Lines"}}, "[StoredSection.S_Lines]\r\n" + AnsiString(section) + "\r\n");
    EXPECT_EQ(s.lines->Lines(), lines);
  }
}

TEST(PropsStorage, CollectionsAreRebuiltForAnotherCountAndUpdatedInPlaceOtherwise) {
  const AnsiString items = "[StoredSection.S_Items]\r\nItem0_Text=a\r\nItem1_Text=b\r\n"
                           "Item2_Text=c\r\nItem1_Count=x\r\n";
  // A count other than the current 2 rebuilds the collection. An unreadable count keeps 2 and
  // updates the existing items in place, and a negative or huge count leaves the old items
  // untouched. The unreadable Item1_Count is ignored in every case.
  const std::pair<const char*, std::vector<AnsiString>> cases[] = {
      {"3", {"a", "b", "c"}},
      {"2", {"a", "b"}},
      {"0", {}},
      {"garbage", {"a", "b"}}, // the current count stands
      {"-1", {"old0", "old1"}},
      {"1000000001", {"old0", "old1"}},
  };
  for (const auto& [count, texts] : cases) {
    SCOPED_TRACE(count);
    TStreamed s(nullptr);
    s.SetName("S");
    for (const char* text : {"old0", "old1"})
      static_cast<TSampleItem*>(s.items->Add())->text = text;
    TCollectionItem* first = s.items->Items(0);
    LoadText(&s, {{&s, "Items"}},
             "[StoredSection]\r\nS_Items.Count=" + AnsiString(count) + "\r\n" + items);
    ASSERT_EQ(s.items->Count(), static_cast<int>(texts.size()));
    for (int i = 0; i < s.items->Count(); ++i)
      EXPECT_EQ(Item(s, i).text, texts[static_cast<std::size_t>(i)]);
    // In the two-item cases the first item must be the same object as before, which shows an
    // in-place update rather than a rebuild.
    if (texts.size() == 2) {
      EXPECT_EQ(s.items->Items(0), first);
    }
  }
}

class TFakeHost : public TInterfacedObject, public IApplicationHost {
 public:
  explicit TFakeHost(TComponent* root) : root_(root) {}
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TFakeHost, IApplicationHost>(this, iid))
      return found;
    return TInterfacedObject::FindInterface(iid);
  }
  // Knows a single root and matches it by name without regard to case; any other name yields null.
  TComponent* FindRootComponent(const AnsiString& name) override {
    return SameText(name, root_->Name()) ? root_ : nullptr;
  }
  void NotifyUser(const AnsiString&) override {}

 private:
  TComponent* root_;
};

// Form1 owns the walk's root Holder and its sibling Button1; Holder owns Inner and a Button2 of
// its own; OtherForm owns another Button2; an unnamed TStreamed owns Loose.
struct ReferenceForms {
  TComponent form1{nullptr};
  TComponent otherForm{nullptr};
  TStreamed unnamed{nullptr};
  TStreamed* holder = Named<TStreamed>(&form1, "Holder");
  TStreamed* button1 = Named<TStreamed>(&form1, "Button1");
  TStreamed* inner = Named<TStreamed>(holder, "Inner");
  TStreamed* ownButton2 = Named<TStreamed>(holder, "Button2");
  TStreamed* otherButton2 = Named<TStreamed>(&otherForm, "Button2");
  TStreamed* loose = Named<TStreamed>(&unnamed, "Loose");

  // The members are built in declaration order, so each owner exists before Named hands it a
  // child. The forms get their names only afterwards, in this body.
  ReferenceForms() {
    form1.SetName("Form1");
    otherForm.SetName("OtherForm");
  }
};

// Holder's Buddy after loading the text, starting from Inner.
TStreamed* LoadedBuddy(ReferenceForms& forms, const char* text) {
  // Starts from Inner, so a load that leaves the reference alone returns Inner.
  forms.holder->buddy = forms.inner;
  LoadText(forms.holder, {{forms.holder, "Buddy"}},
           "[StoredSection]\r\nHolder_Buddy=" + AnsiString(text) + "\r\n");
  return forms.holder->buddy;
}

TEST(PropsStorage, ReferencesAreWrittenByOwnerAndResolvedFromTheWalksRoot) {
  ReferenceForms forms;
  // The saved text names a part of the walk's root by its bare name and any other component as
  // "Owner.Name". Without a host, OtherForm's Button2 loads back as the root's own Button2, and
  // the ownerless Loose loads back as null.
  const std::tuple<TStreamed*, const char*, TStreamed*> cases[] = {
      {forms.inner, "Inner", forms.inner},
      {forms.button1, "Form1.Button1", forms.button1}, // a sibling of the stored component
      {forms.otherButton2, "OtherForm.Button2", forms.ownButton2},
      {forms.loose, "Streamed.Loose", nullptr},
      {nullptr, "(null)", nullptr},
  };
  for (const auto& [buddy, text, loaded] : cases) {
    SCOPED_TRACE(text);
    forms.holder->buddy = buddy;
    EXPECT_EQ(SavedText(forms.holder, {{forms.holder, "Buddy"}}),
              "[StoredSection]\r\nHolder_Buddy=" + AnsiString(text) + "\r\n");
    EXPECT_EQ(LoadedBuddy(forms, text), loaded);
  }
}

TEST(PropsStorage, ReferenceTextsLoadAsTheyName) {
  ReferenceForms forms;
  // "(NULL)" matches without regard to case, and an empty text leaves the reference unchanged.
  // Spaces and case around the point are ignored, and a bare name that is not one of the root's
  // parts gives null.
  const std::pair<const char*, TStreamed*> cases[] = {
      {"(NULL)", nullptr},  {"Form1.Missing", nullptr},
      {"", forms.inner},    {" holder . button2 ", forms.ownButton2},
      {"button1", nullptr},
  };
  for (const auto& [text, loaded] : cases)
    EXPECT_EQ(LoadedBuddy(forms, text), loaded) << text;
}

TEST(PropsStorage, TheHostResolvesQualifiedReferences) {
  ReferenceForms forms;
  // The host slot is global, so the test clears it again before it ends.
  ApplicationHost() = MakeIntf<TFakeHost>(&forms.otherForm);
  EXPECT_EQ(LoadedBuddy(forms, "OtherForm.Button2"), forms.otherButton2);
  // the host knows no Form1: without a root nothing changes
  EXPECT_EQ(LoadedBuddy(forms, "Form1.Button1"), forms.inner);
  ApplicationHost() = nullptr;
}

// A class whose Caption lies elsewhere than TStreamed's.
class TLabelLike : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info(
        "TLabelLike", &TComponent::StaticClassInfo(), nullptr,
        {Property<TLabelLike>("Caption", &TLabelLike::caption, &TLabelLike::caption)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Moves caption to an offset other than TStreamed's, so loading one class's property into the
  // other would hit the wrong field.
  double padding[8] = {};
  AnsiString caption;
};

TEST(PropsStorage, ComponentsOfOneNameKeepTheirOwnProperties) {
  TComponent form(nullptr), frame(nullptr);
  auto* streamed = Named<TStreamed>(&form, "Edit1");
  auto* label = Named<TLabelLike>(&frame, "Edit1");
  // Both components are named Edit1, and each line's attached object picks the component, so the
  // single key fills each one through its own class's property.
  LoadText(&form, {{streamed, "Caption"}, {label, "Caption"}},
           "[StoredSection]\r\nEdit1_Caption=both\r\n");
  EXPECT_EQ(streamed->caption, "both");
  EXPECT_EQ(label->caption, "both");
}

TEST(StoredItems, SplitJoinRenameAndBind) {
  // Only the first point splits the text, both parts are trimmed, and an empty part on either side
  // gives no split.
  const std::pair<const char*, const char*> splits[] = {
      {"Edit1.Text", "Edit1|Text"},
      {" Edit1 . Text.More ", "Edit1|Text.More"},
      {"Edit1.", nullptr},
      {".Text", nullptr},
      {"Edit1Text", nullptr},
      {"", nullptr},
      {" . ", nullptr},
  };
  for (const auto& [item, expected] : splits) {
    const auto split = SplitStoredItem(item);
    EXPECT_EQ(split ? split->ComponentName + "|" + split->PropertyName : "(none)",
              expected ? expected : "(none)")
        << item;
  }
  EXPECT_EQ(JoinStoredItem("A", "B"), "A.B");
  EXPECT_EQ(JoinStoredItem("", "B"), "");
  EXPECT_EQ(RenameStoredItem("Old.Prop", "New"), "New.Prop");
  EXPECT_EQ(RenameStoredItem("Broken", "New"), "");

  TComponent root(nullptr);
  auto* edit = Named<TComponent>(&root, "Edit1");
  TStringList fromRoot;
  for (const char* line : {"edit1.Text", "Missing.Text", "NoPoint", "Edit1.", "Edit1.Tag"})
    fromRoot.Add(line);
  // With true, each line is resolved by name without regard to case and its component attached,
  // and the line's text is kept as written. Lines that do not split or name no part of the root
  // are dropped.
  BindStoredList(&root, &fromRoot, true);
  EXPECT_EQ(fromRoot.Lines(), (std::vector<AnsiString>{"edit1.Text", "Edit1.Tag"}));
  EXPECT_EQ(fromRoot.Objects(0), edit);

  edit->SetName("Renamed");
  fromRoot.Add("Loose.Text");
  // With false, each attached line is rewritten with its component's current name, and the
  // unattached "Loose.Text" is dropped.
  BindStoredList(&root, &fromRoot, false);
  EXPECT_EQ(fromRoot.Lines(), (std::vector<AnsiString>{"Renamed.Text", "Renamed.Tag"}));
  // A null root leaves the list as it is.
  BindStoredList(nullptr, &fromRoot, false);
  EXPECT_EQ(fromRoot.Count(), 2);

  // A line attached to a component reads as that component's name and the trimmed property.
  const std::pair<const char*, const char*> attached[] = {
      {"Renamed.Text", "Renamed.Text"},
      {"renamed.Text", "Renamed.Text"},
      {" Renamed . Text ", "Renamed.Text"},
      {"Renamed.Text ", "Renamed.Text"},
      {"Renamed. Text", "Renamed.Text"},
      {"Renamed.Text.More", "Renamed.Text.More"},
      {"Renamed2.Text", "Renamed.Text"},
      {"Rename.Text", "Renamed.Text"},
      {"Other.Renamed.Text", "Renamed.Renamed.Text"},
      {"Renamed.", nullptr},
      {"Renamed. ", nullptr},
      {"Renamed", nullptr},
      {".Text", nullptr},
  };
  for (const auto& [line, expected] : attached) {
    TStringList list;
    list.AddObject(line, edit);
    BindStoredList(&root, &list, false);
    EXPECT_EQ(list.Count() == 1 ? list.Strings(0) : "(dropped)", expected ? expected : "(dropped)")
        << line;
  }
}

TEST(PropInfoList, ListsEveryKindButEventsByNameAndFindsTheFirstMatch) {
  TStreamed s(nullptr);
  const TPropInfoList list(&s, TPropInfoList::kStoredKinds);
  ASSERT_GT(list.Count(), 0);
  // The items are sorted by name without regard to case. FindByName matches whole names only, an
  // event has no entry, a null object gives an empty list, and an index past the end throws
  // EListError.
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LE(CompareText(list.Items(i - 1)->Name, list.Items(i)->Name), 0);
  EXPECT_EQ(list.FindByName("OnChange"), nullptr);
  EXPECT_EQ(list.FindByName("wIDTH"), &GetPropInfo(s, "Width"));
  EXPECT_EQ(list.FindByName("Widt"), nullptr);
  EXPECT_EQ(list.FindByName("Zzz"), nullptr);
  EXPECT_EQ(TPropInfoList(nullptr, TPropInfoList::kStoredKinds).Count(), 0);
  EXPECT_THROW(list.Items(list.Count()), EListError);
}

TEST(PropsStorage, DamagedTextNeverStopsTheWalk) {
  TStreamed s(nullptr);
  s.SetName("S");
  // Text before the first section, unknown keys and unreadable values are all skipped. The walk
  // still reaches Lines, whose Count=1 without an Item0 gives one empty line, and the collection
  // takes its count of 2 despite the damaged item values.
  LoadText(
      &s,
      {{&s, "Width"}, {&s, "Items"}, {&s, "Lines"}, {&s, "Ratio"}, {&s, "Kinds"}, {&s, "Buddy"}},
      "garbage before\r\n[StoredSection]\r\nS_Width=\x01\x02\r\nS_Ratio=1e99999\r\n"
      "S_Kinds=[[,,]]\r\nS_Buddy=.\r\nS_Items.Count=2\r\nUnknown=1\r\n"
      "[StoredSection.S_Items]\r\nItem0_Kind=?\r\nItem1_Amount=--\r\nItem9_Text=z\r\n"
      "[StoredSection.S_Lines]\r\nCount=1\r\n");
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.ratio, 0);
  EXPECT_TRUE(s.kinds.Empty());
  EXPECT_EQ(s.items->Count(), 2);
  EXPECT_EQ(s.lines->Lines(), std::vector<AnsiString>{""});
}

} // namespace
