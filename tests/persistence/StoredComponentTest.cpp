/*
 * Tests a settings component that writes chosen properties of its owner's components as an
 * INI-style profile text and applies such text back. Form builds an edit-like component, a
 * streamed memo and a grid with a column collection and nested options, then clears the log.
 * TFormSettings puts four of their properties on its stored list in PrepareStoreProps. TEventLog
 * sends the component's notify events to the shared Log, where property loads and fake-store calls
 * also land, so one vector shows the order of everything. The tests cover the profile text, event
 * order, the kept initial profile and its restore, identity fields as object text, published
 * property order, and exchange with an IProfileStore for both the component and a plain
 * TProfileStored.
 */
#include "../support/StreamedSample.h"
#include "persistence/JProps.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace streamed_sample;

// What happened, in order: events, property loads and store calls.
std::vector<AnsiString>& Log() {
  // A function-local static, so every class and test in the file appends to one vector. Tests
  // clear it right before the step they check.
  static std::vector<AnsiString> log;
  return log;
}

class TEditLike : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    using E = TEditLike;
    // The class info lists a single published property, Text, with both a getter and a setter, so
    // a profile can read it and load it back.
    static const TClassInfo info("TEditLike", &TComponent::StaticClassInfo(), nullptr,
                                 {Property<E>("Text", &E::Text, &E::SetText)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& text) {
    // The line is logged before the assignment so tests can see where a profile load falls among
    // the events. Form's constructor also calls this, which is why it clears the log afterwards.
    Log().push_back("load " + Name() + ".Text");
    text_ = text;
  }

 private:
  AnsiString text_;
};

class TColumn : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  static const TClassInfo& StaticClassInfo() {
    // ItemFactory lets the collection build TColumn items when Add is called or when a profile
    // recreates columns from a count. Width uses the same field as getter and setter.
    static const TClassInfo info("TColumn", &TCollectionItem::StaticClassInfo(),
                                 &ItemFactory<TColumn>,
                                 {Property<TColumn>("Width", &TColumn::width, &TColumn::width)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  int width = 64;
};

class TGridLike : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    using G = TGridLike;
    // Both properties have a null setter and return the objects the grid owns, so applying a
    // profile fills the existing collection and options object. Their keys appear in kFormProfile
    // as Grid1_Columns and Grid1_ExtOptions.
    static const TClassInfo info(
        "TGridLike", &TComponent::StaticClassInfo(), nullptr,
        {Property<G>(
             "Columns", [](const G& g) { return g.columns.get(); }, nullptr),
         Property<G>(
             "ExtOptions", [](const G& g) { return g.extOptions.get(); }, nullptr)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The grid is passed as the collection's owner.
  std::unique_ptr<TOwnedCollection> columns =
      std::make_unique<TOwnedCollection>(this, TColumn::StaticClassInfo());
  std::unique_ptr<TSampleOptions> extOptions = std::make_unique<TSampleOptions>();
};

// Keeps Edit1's text, Memo1's lines and Grid1's columns and options of its owner.
class TFormSettings : public TStoredComponent {
 public:
  explicit TFormSettings(TComponent* owner, bool keepInitial = false) : TStoredComponent(owner) {
    SetKeepInitial(keepInitial);
  }
  // The base list is prepared first and the four entries are added to it. If there is no owner or
  // a component is missing, the entry is skipped without error, which leaves the list empty for
  // TFormSettings(nullptr).
  TCustomStoreProps& PrepareStoreProps() override {
    TCustomStoreProps& props = TStoredComponent::PrepareStoreProps();
    // The component name is the first five characters of each entry, e.g. "Grid1.Columns" gives
    // "Grid1". This works because all three names here are exactly five characters long.
    for (const char* item : {"Edit1.Text", "Memo1.Lines", "Grid1.Columns", "Grid1.ExtOptions"})
      if (Owner())
        if (TComponent* component = Owner()->FindComponent(AnsiString(item).substr(0, 5)))
          props.StoredList().AddObject(item, component);
    return props;
  }
  using TStoredComponent::SetKeepsText;
};

// Records the stored component's events.
class TEventLog : public TObject {
 public:
  void BeforeGet(TObject*) { Log().push_back("OnBeforeGetProps"); }
  void AfterSet(TObject*) { Log().push_back("OnAfterSetProps"); }
  void AfterRestore(TObject*) { Log().push_back("OnAfterRestoreInitialProps"); }
  void BeforeEditor(TObject*) { Log().push_back("OnBeforeEditorProps"); }

  // This binds all four events to this object's handlers. Each handler only appends the event's
  // name to Log.
  void Watch(TStoredComponent& stored) {
    stored.OnBeforeGetProps = TNotifyEvent(this, &TEventLog::BeforeGet);
    stored.OnAfterSetProps = TNotifyEvent(this, &TEventLog::AfterSet);
    stored.OnAfterRestoreInitialProps = TNotifyEvent(this, &TEventLog::AfterRestore);
    stored.OnBeforeEditorProps = TNotifyEvent(this, &TEventLog::BeforeEditor);
  }
};

struct Form {
  // form is declared first so it exists before the members below use its address as their owner.
  // The three components are owned by it and are not deleted here.
  TComponent form{nullptr};
  TEditLike* edit = new TEditLike(&form);
  TStreamed* memo = new TStreamed(&form);
  TGridLike* grid = new TGridLike(&form);

  Form() {
    form.SetName("Form1");
    edit->SetName("Edit1");
    memo->SetName("Memo1");
    grid->SetName("Grid1");
    // These setup values are exactly what kFormProfile holds, so saving a fresh Form yields that
    // text. Text sits in [StoredSection], the two memo lines in a subsection, and the two column
    // widths plus Editing=True in the grid keys.
    edit->SetText("Zlecenie 7");
    memo->lines->SetText("pierwsza\r\ndruga\r\n");
    grid->extOptions->editing = true;
    for (int width : {80, 120})
      static_cast<TColumn*>(grid->columns->Add())->width = width;
    Log().clear();
  }
};

// Simple values go in [StoredSection] as Component_Property keys, with option fields appended to
// the property name. A collection writes its count there and its items in a subsection of their
// own. The memo's lines get only a subsection, with Count and ItemN. Limit is written although the
// setup never set it.
const AnsiString kFormProfile = "[StoredSection]\r\n"
                                "Edit1_Text=Zlecenie 7\r\n"
                                "Grid1_Columns.Count=2\r\n"
                                "Grid1_ExtOptionsEditing=True\r\n"
                                "Grid1_ExtOptionsLimit=0\r\n"
                                "[StoredSection.Memo1_Lines]\r\n"
                                "Count=2\r\n"
                                "Item0=pierwsza\r\n"
                                "Item1=druga\r\n"
                                "[StoredSection.Grid1_Columns]\r\n"
                                "Item0_Width=80\r\n"
                                "Item1_Width=120\r\n";

TEST(StoredComponent, ProfileIsTheIniTextOfTheListedProperties) {
  Form f;
  // The form owns the settings component, so the test never deletes it.
  auto* settings = new TFormSettings(&f.form);
  const IntfPtr<IProfileStored> profile = Supports<IProfileStored>(settings);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->GetStoredText(), AnsiToWide(kFormProfile));
  EXPECT_EQ(profile->GetStoredText(), AnsiToWide(kFormProfile)); // saving again changes nothing

  f.edit->SetText("inne");
  f.memo->lines->Clear();
  f.grid->columns->Clear();
  f.grid->extOptions->editing = false;
  // Applying the saved text restores all four properties after every one was changed. The two
  // columns are recreated from Count=2 and their subsection.
  profile->SetStoredText(AnsiToWide(kFormProfile));
  EXPECT_EQ(f.edit->Text(), "Zlecenie 7");
  EXPECT_EQ(f.memo->lines->Lines(), (std::vector<AnsiString>{"pierwsza", "druga"}));
  ASSERT_EQ(f.grid->columns->Count(), 2);
  EXPECT_EQ(static_cast<TColumn*>(f.grid->columns->Items(1))->width, 120);
  EXPECT_TRUE(f.grid->extOptions->editing);
}

TEST(StoredComponent, ReadsAndWritesRaiseTheirEventsInOrder) {
  Form f;
  TEventLog events;
  // With keepInitial true, the first SetStoredText first takes the current profile as the initial
  // one. That extra read is why OnBeforeGetProps appears again below.
  auto* settings = new TFormSettings(&f.form, true);
  events.Watch(*settings);
  // A plain read raises only OnBeforeGetProps and loads no property.
  settings->GetStoredText();
  EXPECT_EQ(Log(), std::vector<AnsiString>{"OnBeforeGetProps"});

  Log().clear();
  settings->SetStoredText(AnsiToWide("[StoredSection]\r\nEdit1_Text=nowy\r\n"));
  // the initial profile first (once), then the new document's properties, then the event
  EXPECT_EQ(Log(),
            (std::vector<AnsiString>{"OnBeforeGetProps", "load Edit1.Text", "OnAfterSetProps"}));
  EXPECT_EQ(f.edit->Text(), "nowy");

  Log().clear();
  // The initial profile has already been taken, so a second set raises no read event.
  settings->SetStoredText(AnsiToWide("[StoredSection]\r\nEdit1_Text=trzeci\r\n"));
  EXPECT_EQ(Log(), (std::vector<AnsiString>{"load Edit1.Text", "OnAfterSetProps"}));

  Log().clear();
  // Restoring applies the kept initial text like any set: it loads Edit1.Text and raises
  // OnAfterSetProps. It then raises OnAfterRestoreInitialProps and OnBeforeEditorProps, in that
  // order.
  settings->RestoreInitialProps();
  EXPECT_EQ(f.edit->Text(), "Zlecenie 7");
  EXPECT_EQ(Log(), (std::vector<AnsiString>{"load Edit1.Text", "OnAfterSetProps",
                                            "OnAfterRestoreInitialProps", "OnBeforeEditorProps"}));
}

TEST(StoredComponent, WithoutKeepInitialThereIsNothingToRestore) {
  Form f;
  TEventLog events;
  auto* settings = new TFormSettings(&f.form);
  events.Watch(*settings);
  // Without keepInitial no initial profile is taken, so the restore below loads nothing and raises
  // no event.
  settings->SetStoredText(u"[StoredSection]\r\nEdit1_Text=nowy\r\n");
  Log().clear();
  settings->RestoreInitialProps();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(f.edit->Text(), "nowy");
}

TEST(StoredComponent, KeptInitialProfileComesFromTheObjectTextAndIsRestored) {
  Form f;
  auto* settings = new TFormSettings(&f.form, true);
  settings->SetName("Settings");
  // read from its description, which ends in Loaded: the profile of that moment is the initial one
  TextToComponent("object Settings: TFormSettings\r\n"
                  "  Stored_Name = 'Uk'#322'ad zmiany'\r\n"
                  "  Stored_Type = 201\r\n"
                  "  Descryption = 'ustawienia formy'\r\n"
                  "end\r\n"_a,
                  "", settings);
  // The character-code parts of the quoted Stored_Name are read into the wide string. InitialText
  // equals kFormProfile because the initial profile is taken when loading ends, while the form
  // still holds its setup values.
  EXPECT_EQ(settings->Stored_Name(), u"Układ zmiany");
  EXPECT_EQ(settings->Stored_Type(), 201);
  EXPECT_EQ(settings->Descryption, "ustawienia formy");
  EXPECT_EQ(settings->InitialText(), AnsiToWide(kFormProfile));

  // Grid1_Columns.Count=0 empties the collection, so an applied text can remove items as well as
  // set values.
  settings->SetStoredText(u"[StoredSection]\r\nEdit1_Text=zmieniony\r\nGrid1_Columns.Count=0\r\n");
  EXPECT_EQ(f.grid->columns->Count(), 0);
  settings->RestoreInitialProps();
  EXPECT_EQ(f.edit->Text(), "Zlecenie 7");
  EXPECT_EQ(f.grid->columns->Count(), 2);
  // The restore does not replace the kept initial text.
  EXPECT_EQ(settings->InitialText(), AnsiToWide(kFormProfile)); // written once
}

TEST(StoredComponent, IdentityDefaultsAndTheirObjectText) {
  // A component with no owner and default identity fields.
  TStoredComponent stored(nullptr);
  stored.SetName("Stored");
  EXPECT_EQ(stored.Stored_Name(), u"<domyślny>");
  EXPECT_EQ(stored.Stored_Type(), 3000);
  EXPECT_EQ(stored.Stored_Version(), u"6.0");
  EXPECT_EQ(stored.Stored_IdStored(), u"");
  EXPECT_EQ(stored.GetStoredIdn(), u"{0}");
  EXPECT_TRUE(stored.SupportLastUsed());
  // An empty version reads back through GetStoredVersion as the default "6.0".
  stored.SetStored_Version(u"");
  EXPECT_EQ(stored.GetStoredVersion(), u"6.0");
  EXPECT_FALSE(stored.WantEditProfile());

  stored.SetStored_IdStored(u"{42}");
  stored.SetCoreID(u"core");
  // The object text includes Stored_Name, Stored_Type and Stored_Version at their default values,
  // but not CoreID, even though CoreID was set.
  const AnsiString text = ComponentToText(&stored, false, "", "");
  EXPECT_EQ(text, "object Stored: TStoredComponent\r\n"
                  "  Stored_IdStored = '{42}'\r\n"
                  "  Stored_Name = '<domy'#347'lny>'\r\n"
                  "  Stored_Type = 3000\r\n"
                  "  Stored_Version = '6.0'\r\n"
                  "end\r\n");
  // Type and Name are set first to show that reading overwrites them with the written defaults.
  // CoreID stays empty because it was never written.
  TStoredComponent read(nullptr);
  read.SetStored_Type(1);
  read.SetStored_Name(u"x");
  TextToComponent(text, "Stored", &read);
  EXPECT_EQ(read.Stored_Type(), 3000);
  EXPECT_EQ(read.Stored_Name(), u"<domyślny>");
  EXPECT_EQ(read.Stored_IdStored(), u"{42}");
  EXPECT_EQ(read.CoreID(), u"");
}

TEST(StoredComponent, PublishesItsPropertiesAndEventsInOrder) {
  std::vector<std::string_view> names;
  // Properties are listed in declaration order: TComponent's Name and Tag first, then this class's
  // properties and events interleaved.
  for (const TPropInfo* prop : TStoredComponent::StaticClassInfo().Properties())
    names.push_back(prop->Name);
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "Name", "Tag", "Stored_IdStored", "Stored_Name", "Stored_Type",
                       "Stored_Version", "CoreID", "Title", "OnAfterSetProps", "OnBeforeGetProps",
                       "Descryption", "OnGetStoredDataSet", "OnCheckDataSetProfile", "OnToVisual",
                       "OnFromVisual", "OnWantEditProfile", "OnWantChoiceProfile",
                       "OnAfterRestoreInitialProps", "OnBeforeEditorProps"}));
}

TEST(StoredComponent, KeptTextComesBackUnchangedAndForeignCharactersAreRefused) {
  // Without an owner the stored list is empty. SetKeepsText makes the component keep the set text
  // verbatim, as the EXPECT_EQ shows.
  TFormSettings kept(nullptr);
  kept.SetKeepsText(true);
  TEventLog events;
  events.Watch(kept);
  const WideString text = u"object X: TY\r\n  Caption = 'żółw'\r\nend";
  kept.SetStoredText(text);
  EXPECT_EQ(kept.GetStoredText(), text);

  Log().clear();
  // A character the conversion refuses throws EEncodingError before any event. The kept text stays
  // as it was.
  EXPECT_THROW(kept.SetStoredText(u"znak \u4E2D"), EEncodingError);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(kept.GetStoredText(), text);
}

TEST(StoredComponent, WithAnEmptyListTheDocumentIsReturnedAsSet) {
  TStoredComponent stored(nullptr);
  EXPECT_EQ(stored.GetStoredText(), u"");
  // With an empty list the text is re-rendered: the blank line and the comment are dropped, and
  // the spaces before "=" are trimmed while the one after it is kept. For example, " k = v" comes
  // back as "k= v".
  stored.SetStoredText(u"\r\n[A]\r\n k = v\r\n; comment\r\n");
  EXPECT_EQ(stored.GetStoredText(), u"[A]\r\nk= v\r\n");
}

TEST(StoredComponent, ChoiceHandlerMayChangeTheIdentifier) {
  struct TChooser : TObject {
    // The handler overwrites the identifier and accepts. Without a handler, WantChoiceProfile
    // returns false and leaves idn unchanged.
    void Choose(TObject*, AnsiString& idn, bool& accept) {
      idn = "{7}";
      accept = true;
    }
  } chooser;
  TStoredComponent stored(nullptr);
  AnsiString idn = "{1}";
  EXPECT_FALSE(stored.WantChoiceProfile(idn));
  stored.OnWantChoiceProfile = TStoredChoiceEvent(&chooser, &TChooser::Choose);
  EXPECT_TRUE(stored.WantChoiceProfile(idn));
  EXPECT_EQ(idn, "{7}");
}

// A store that logs each call. ReadText returns a fixed one-key document, and writeMode_ decides
// which direction an exchange takes.
class TFakeStore : public TInterfacedObject, public IProfileStore {
 public:
  explicit TFakeStore(bool writeMode) : writeMode_(writeMode) {}
  // The IProfileStore view is returned first; any other interface is looked up in the base class.
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TFakeStore, IProfileStore>(this, iid))
      return found;
    return TInterfacedObject::FindInterface(iid);
  }
  void Commit() override { Log().push_back("Commit"); }
  WideString ReadText() override {
    Log().push_back("ReadText");
    return u"[StoredSection]\r\nEdit1_Text=ze sklepu\r\n";
  }
  void WriteText(const WideString& text) override {
    // Only the text up to the first '\r' is logged, e.g. "[StoredSection]" or "[tekst]", so the
    // test can tell which profile was written.
    Log().push_back("WriteText " + WideToAnsi(text.substr(0, text.find(u'\r'))));
  }
  bool IsWriteMode() override { return writeMode_; }

 private:
  bool writeMode_;
};

TEST(ProfileStore, ExchangeWritesAndCommitsOrAppliesTheStoresText) {
  Form f;
  auto* settings = new TFormSettings(&f.form);
  auto plain = MakeIntf<TProfileStored>();
  plain->Text = u"[tekst]\r\n";
  const IntfPtr<IProfileStored> profiles[] = {Supports<IProfileStored>(settings),
                                              Supports<IProfileStored>(IntfPtr<IInterface>(plain))};
  for (const IntfPtr<IProfileStored>& profile : profiles) {
    ASSERT_TRUE(profile);
    // For each profile, the expected first line of its written text.
    const AnsiString first = profile.get() == profiles[0].get() ? "[StoredSection]" : "[tekst]";
    Log().clear();
    // With a write-mode store, an exchange writes and then commits, while PutIntoStore only
    // writes. With a read-mode store, the exchange reads and never commits.
    profile->ExchangeWithStore(MakeIntf<TFakeStore>(true).get());
    EXPECT_EQ(Log(), (std::vector<AnsiString>{"WriteText " + first, "Commit"}));
    Log().clear();
    profile->PutIntoStore(MakeIntf<TFakeStore>(true).get());
    EXPECT_EQ(Log(), (std::vector<AnsiString>{"WriteText " + first}));
    Log().clear();
    profile->ExchangeWithStore(MakeIntf<TFakeStore>(false).get());
    EXPECT_EQ(Log().front(), "ReadText");
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Commit"), 0);
  }
  // Both profiles applied the store's text: the component loaded it into Edit1.Text, and the plain
  // profile kept it verbatim.
  EXPECT_EQ(f.edit->Text(), "ze sklepu");
  EXPECT_EQ(plain->Text, u"[StoredSection]\r\nEdit1_Text=ze sklepu\r\n");
}

TEST(ProfileStored, FieldsAndDefaults) {
  // A plain TProfileStored starts with version "6.0" and type 0. RestoreInitialProps leaves the
  // fields set below unchanged.
  auto plain = MakeIntf<TProfileStored>();
  IntfPtr<IProfileStored> profile = Supports<IProfileStored>(IntfPtr<IInterface>(plain));
  EXPECT_EQ(profile->GetStoredVersion(), u"6.0");
  EXPECT_EQ(profile->GetStoredType(), 0);
  EXPECT_TRUE(profile->SupportLastUsed());
  profile->SetStoredVersion(u"7.1");
  profile->SetStoredName(u"n");
  profile->SetStoredType(5);
  profile->RestoreInitialProps();
  EXPECT_EQ(plain->Version, u"7.1");
  EXPECT_EQ(plain->Name, u"n");
  EXPECT_EQ(plain->Type, 5);
}

} // namespace
