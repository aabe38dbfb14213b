/*
 * Checks when a TJmInterfacedComponent is destroyed under each lifetime rule. An owned component
 * is freed by its owner, a counted one on its last release, and an unowned, uncounted one ignores
 * references. A counted part adds its references to its owner's count. The file also covers which
 * objects ObjectSupports answers for, the service slots that start-up fills, and how
 * TAppLanguagesPersist falls back or looks up translations. TProbeComponent reports its
 * destruction through a flag pointer so each test can tell exactly when an object went.
 */
#include "persistence/JClasses.h"

#include "platform/rtl/Process.h"
#include "util/JStrUtils.h"

#include <gtest/gtest.h>

namespace {

// The interface each probe answers; the tests query it by its IID through ObjectSupports.
struct IProbe : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{1D6F3C2A-77B1-4E0C-A2B5-93C1D4E5F601}");
  virtual int Answer() = 0;
};

// Reports its own destruction, so each test sees exactly when the object went.
class TProbeComponent : public TJmInterfacedComponent, public IProbe {
 public:
  explicit TProbeComponent(TComponent* owner, bool* freed = nullptr)
      : TJmInterfacedComponent(owner), freed_(freed) {}
  ~TProbeComponent() override {
    if (freed_)
      *freed_ = true;
  }
  // Answers IProbe itself and leaves every other interface to the base class, so the interfaces
  // the base class provides still resolve.
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TProbeComponent, IProbe>(this, iid))
      return found;
    return TJmInterfacedComponent::FindInterface(iid);
  }
  int Answer() override { return 42; }
  // CreateRefCounted is given only the owner, so tests set the destruction flag after construction
  // through this method.
  void Watch(bool* freed) { freed_ = freed; }

 private:
  // Null means that no one is watching; the destructor writes through this pointer only when it is
  // set.
  bool* freed_;
};

// The reference is dropped at the end of the inner block, yet the part survives until its owner is
// deleted.
TEST(JmInterfacedComponent, OwnedComponentIsFreedByItsOwnerNotByReferences) {
  bool freed = false;
  auto* form = new TComponent(nullptr);
  auto* part = new TProbeComponent(form, &freed);
  {
    IntfPtr<IProbe> ref = ObjectSupports<IProbe>(part);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Answer(), 42);
  }
  EXPECT_FALSE(freed);
  delete form;
  EXPECT_TRUE(freed);
}

TEST(JmInterfacedComponent, CountedComponentIsFreedOnTheLastRelease) {
  bool freed = false;
  // A counted component starts with a count of 0; the first _AddRef makes it 1.
  auto* counted = TJmInterfacedComponent::CreateRefCounted<TProbeComponent>(nullptr);
  counted->Watch(&freed);
  EXPECT_TRUE(counted->RefCounted());
  EXPECT_EQ(counted->RefCount(), 0);
  IProbe* probe = counted; // not a reference yet
  EXPECT_EQ(probe->_AddRef(), 1);
  EXPECT_EQ(probe->_AddRef(), 2);
  EXPECT_EQ(probe->_Release(), 1);
  EXPECT_FALSE(freed);
  EXPECT_EQ(probe->_Release(), 0);
  EXPECT_TRUE(freed);
}

// Takes and drops a reference to itself while it is destroyed, as clean-up code may.
class TSelfReferencing : public TProbeComponent {
 public:
  using TProbeComponent::TProbeComponent;
  // The reference taken here goes back to zero when it is dropped, and this must not start a
  // second destruction. The test expects exactly one destruction and the csDestroying flag already
  // set.
  ~TSelfReferencing() override {
    ++destroyed;
    markedDestroying = ComponentState().Contains(TComponentStateFlag::csDestroying);
    IntfPtr<IProbe> self(static_cast<IProbe*>(this));
  }

  static inline int destroyed = 0;
  static inline bool markedDestroying = false;
};

TEST(JmInterfacedComponent, CountedComponentIsDestroyedOnceWhenReferencedWhileDestroyed) {
  TSelfReferencing::destroyed = 0;
  // Wrapping the raw pointer takes the only reference, so reset releases it to zero and destroys
  // the object.
  IntfPtr<IProbe> ref(TJmInterfacedComponent::CreateRefCounted<TSelfReferencing>(nullptr));
  ref.reset();
  EXPECT_EQ(TSelfReferencing::destroyed, 1);
  EXPECT_TRUE(TSelfReferencing::markedDestroying);
}

TEST(JmInterfacedComponent, UnownedUncountedComponentOutlivesItsReferences) {
  bool freed = false;
  auto* loose = new TProbeComponent(nullptr, &freed);
  {
    IntfPtr<IProbe> ref = ObjectSupports<IProbe>(loose);
    // An uncounted component answers -1 to both calls, and its lifetime stays with whoever deletes
    // it.
    EXPECT_EQ(ref->_AddRef(), -1);
    EXPECT_EQ(ref->_Release(), -1);
  }
  EXPECT_FALSE(freed);
  delete loose;
  EXPECT_TRUE(freed);
}

TEST(JmInterfacedComponent, CountedOwnerCountsForItsParts) {
  bool ownerFreed = false, partFreed = false;
  auto* owner = TJmInterfacedComponent::CreateRefCounted<TProbeComponent>(nullptr);
  owner->Watch(&ownerFreed);
  IntfPtr<IProbe> ownerRef(static_cast<IProbe*>(owner));
  // made counted, but with an owner the owner's rule wins
  auto* part = TJmInterfacedComponent::CreateRefCounted<TProbeComponent>(owner);
  part->Watch(&partFreed);
  // The part's count goes to its owner, and "before" already includes the owner reference the part
  // holds, as the drop by one after deleting the part shows.
  const int before = owner->RefCount();
  {
    IntfPtr<IProbe> partRef = ObjectSupports<IProbe>(part);
    EXPECT_EQ(owner->RefCount(), before + 1);
  }
  EXPECT_EQ(owner->RefCount(), before);
  EXPECT_FALSE(partFreed);
  // The part is counted, but because it has an owner it is freed by an explicit delete rather than
  // by its references.
  delete part; // the part held its owner's interface; it lets go of it here
  EXPECT_EQ(owner->RefCount(), before - 1);
  ownerRef.reset();
  EXPECT_TRUE(ownerFreed);
}

// A component answers only the interfaces it implements. A plain reference-counted service answers
// nothing, even an interface it has, and null answers nothing.
TEST(ObjectSupports, OnlyComponentsAndInterfacedPersistentsAnswer) {
  TProbeComponent component(nullptr);
  EXPECT_TRUE(ObjectSupports<IProbe>(&component));
  EXPECT_FALSE(ObjectSupports<IAppLanguages>(&component));
  auto service = MakeIntf<TAppLanguagesPersist>();
  // a plain reference-counted object is neither, so it answers nothing
  EXPECT_FALSE(ObjectSupports<IAppLanguages>(service.get()));
  EXPECT_FALSE(ObjectSupports<IProbe>(nullptr));
}

// Expects the values that the test main's start-up leaves in the slots; the host slot stays empty.
TEST(ApplicationServices, StartUpFillsTheSlotsButTheHost) {
  ASSERT_TRUE(ApplicationSupport());
  ASSERT_TRUE(KeysSupport());
  ASSERT_TRUE(AppLanguages());
  EXPECT_FALSE(ApplicationHost());
  EXPECT_EQ(ApplicationSupport()->InfoText(2), "");
  EXPECT_EQ(ApplicationSupport()->Operation7(), 800);
  EXPECT_TRUE(KeysSupport()->Operation7().IsNull());
  EXPECT_EQ(KeysSupport()->Operation11(), -1);
  EXPECT_EQ(AppLanguages()->GetLanguage(), "pl");
  EXPECT_EQ(AppLanguages()->GetSourceLanguage(), "pl");

  // The stop undoes only this extra start, so the slots that the test main filled stay filled.
  StartApplicationClasses(); // a second start-up changes nothing
  StopApplicationClasses();
  EXPECT_TRUE(ApplicationSupport());
}

TEST(ApplicationServices, DebuggerPresentAsksTheOperatingSystemThroughTheProbe) {
  EXPECT_EQ(ApplicationSupport()->DebuggerPresent(), IsDebuggerPresent());
  // For the rest of its scope the probe replaces the operating system's answer.
  ScopedDebuggerProbe attached([] { return true; });
  EXPECT_TRUE(ApplicationSupport()->DebuggerPresent());
}

// The result starts as "stale" to show that each call overwrites it. Translate returns the source
// text, and TranslateDefault returns the default unless it is empty, in which case it returns the
// source. TranslateValue leaves the value alone, and SetTranslation and FindTranslation both
// report failure.
TEST(AppLanguagesPersist, WithoutDictionaryEverythingFallsBack) {
  auto service = MakeIntf<TAppLanguagesPersist>();
  WideString result = u"stale";
  service->Translate(u"Osoba", u"en", u"", result);
  EXPECT_EQ(result, u"Osoba");
  service->TranslateDefault(u"Osoba", u"Person", u"grid", result);
  EXPECT_EQ(result, u"Person");
  service->TranslateDefault(u"Osoba", u"", u"grid", result);
  EXPECT_EQ(result, u"Osoba");
  Variant value("wartość"_a);
  service->TranslateValue("Osoba", value, "en", u"");
  EXPECT_EQ(value, Variant("wartość"_a));
  EXPECT_FALSE(service->SetTranslation(u"Osoba", u"en", u"Person", u""));
  EXPECT_FALSE(service->FindTranslation(u"Osoba", u"", result, u""));
  EXPECT_EQ(service->GetDataSet(), nullptr);
}

// A one-entry dictionary that records what it was asked.
class TOneWordLanguages : public TAppLanguagesPersist {
 public:
  std::vector<std::u16string> asked;

 protected:
  bool TranslationExists(const WideString& text, const WideString& language,
                         const WideString& context) override {
    asked.push_back(language + u"/" + context);
    return text == u"Osoba" && language == u"pl" && context.empty();
  }
  bool ReadTranslation(const WideString&, const WideString&, WideString& result,
                       const WideString&) override {
    result = u"Pracownik";
    return true;
  }
  bool UpdateTranslation(const WideString&, const WideString&, const WideString&,
                         const WideString&) override {
    asked.push_back(u"update");
    return true;
  }
  bool AddTranslation(const WideString&, const WideString& language, const WideString&,
                      const WideString&) override {
    asked.push_back(u"add " + language);
    return true;
  }
};

// An empty language means the current language, "pl". The lookup tries the given context "grid"
// first and then no context, so asked records "pl/grid" then "pl/".
TEST(AppLanguagesPersist, FindTranslationUsesTheCurrentLanguageAndRetriesWithoutContext) {
  auto service = MakeIntf<TOneWordLanguages>();
  WideString result;
  EXPECT_TRUE(service->FindTranslation(u"Osoba", u"", result, u"grid"));
  EXPECT_EQ(result, u"Pracownik");
  EXPECT_EQ(service->asked, (std::vector<std::u16string>{u"pl/grid", u"pl/"}));

  // A null value is replaced by the translated text of the key, stored as a WideString.
  Variant value = Variant::Null();
  service->TranslateValue("Osoba", value, "", u"grid");
  EXPECT_EQ(value, Variant(WideString(u"Pracownik")));

  service->asked.clear();
  // SetTranslation first checks for an existing entry. A known text becomes an update, and an
  // unknown one an add in the current language.
  EXPECT_TRUE(service->SetTranslation(u"Osoba", u"", u"x", u""));
  EXPECT_TRUE(service->SetTranslation(u"Inne", u"", u"y", u""));
  EXPECT_EQ(service->asked, (std::vector<std::u16string>{u"pl/", u"update", u"pl/", u"add pl"}));
}

} // namespace
