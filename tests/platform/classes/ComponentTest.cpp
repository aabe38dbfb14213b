/*
 * Tests component ownership and freeing order, removal and insertion notices to siblings, name
 * rules, free notification across owners, the loading state and the published Name and Tag.
 * TWatcher records every Notification it receives and clears its watched pointer when that
 * component is removed. It also counts Loaded calls and writes to an optional journal when it is
 * destroyed.
 */
#include "platform/classes/Component.h"

#include "platform/classes/TypeInfo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keeps a reference to another component and drops it when told the other is going away.
class TWatcher : public TComponent {
 public:
  TWatcher(TComponent* owner, std::vector<std::string>* journal)
      : TComponent(owner), journal_(journal) {}
  ~TWatcher() override {
    if (journal_)
      journal_->push_back("free " + Name());
  }
  TComponent* watched = nullptr;
  std::vector<std::string> heard;

  void Notification(TComponent* component, TOperation operation) override {
    // The base call comes first. The watched pointer is cleared only on opRemove for that same
    // component.
    TComponent::Notification(component, operation);
    heard.push_back((operation == TOperation::opInsert ? "insert " : "remove ") +
                    component->Name());
    if (operation == TOperation::opRemove && component == watched)
      watched = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    loadedCalls++;
  }
  int loadedCalls = 0;

 private:
  std::vector<std::string>* journal_;
};

TEST(Component, OwnerFreesItsComponentsLastCreatedFirst) {
  std::vector<std::string> journal;
  {
    TComponent form(nullptr);
    // The watchers are owned by form and never deleted here; they are freed when form leaves the
    // block.
    for (const char* name : {"A", "B", "C"})
      (new TWatcher(&form, &journal))->SetName(name);
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(form.Components(1)->Name(), "B");
    EXPECT_EQ(form.Components(2)->ComponentIndex(), 2);
    EXPECT_THROW(form.Components(3), EListError);
  }
  // Components are freed in reverse order of creation.
  EXPECT_EQ(journal, (std::vector<std::string>{"free C", "free B", "free A"}));
}

TEST(Component, FreeingOneComponentRemovesItAndTellsItsSiblings) {
  TComponent form(nullptr);
  auto* watcher = new TWatcher(&form, nullptr);
  auto* connection = new TComponent(&form);
  connection->SetName("MConnect");
  watcher->watched = connection;
  // Deleting one owned component takes it out of the owner's list and tells the other components,
  // so the watcher drops its pointer.
  delete connection;
  EXPECT_EQ(watcher->watched, nullptr);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.FindComponent("MConnect"), nullptr);
}

TEST(Component, SiblingsHearOfInsertions) {
  TComponent form(nullptr);
  auto* watcher = new TWatcher(&form, nullptr);
  auto* timer = new TComponent(&form);
  timer->SetName("Timer");
  // the watcher's own insertion happened before its class was constructed
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"insert "}));
  delete timer;
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"insert ", "remove Timer"}));
}

TEST(Component, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
  TComponent form(nullptr);
  auto* a = new TComponent(&form);
  auto* b = new TComponent(&form);
  a->SetName("cdsNg");
  EXPECT_EQ(form.FindComponent("CDSNG"), a);
  // Names are compared without regard to case, so "cdsng" clashes with "cdsNg". The other strings
  // are not identifiers. A refused name leaves the name empty.
  for (const char* bad : {"1abc", "a b", "a-b", "Żółw", "cdsng"}) {
    EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
    EXPECT_EQ(b->Name(), "") << bad;
  }
  a->SetName("CdsNg"); // a new spelling of its own name
  EXPECT_EQ(a->Name(), "CdsNg");
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  c->SetName("cdsNg"); // another owner, no clash
  // c's name clashes with a's in form, so the insert is refused and c stays with its first owner.
  EXPECT_THROW(form.InsertComponent(c), EComponentError);
  EXPECT_EQ(c->Owner(), &other);
  EXPECT_EQ(a->GetNamePath(), "CdsNg");
}

TEST(Component, FreeNotificationAcrossOwnersWorksWhicheverGoesFirst) {
  TComponent formA(nullptr), formB(nullptr);
  auto* watcher = new TWatcher(&formA, nullptr);
  auto* target = new TComponent(&formB);
  watcher->watched = target;
  // target belongs to a different owner, so the watcher hears of its removal only because it
  // registered here.
  watcher->FreeNotification(target);
  delete target;
  EXPECT_EQ(watcher->watched, nullptr);

  auto* second = new TComponent(&formB);
  watcher->FreeNotification(second);
  delete watcher; // the target must not call back into a freed watcher
  delete second;
}

TEST(Component, LoadingStateLastsUntilLoaded) {
  TWatcher w(nullptr, nullptr);
  w.Loading();
  EXPECT_TRUE(w.ComponentState().Contains(TComponentStateFlag::csLoading));
  w.Loaded();
  EXPECT_FALSE(w.ComponentState().Contains(TComponentStateFlag::csLoading));
  EXPECT_EQ(w.loadedCalls, 1);
}

TEST(Component, PublishesNameAndTag) {
  TComponent c(nullptr);
  SetPropValue(c, "Tag", 11);
  SetPropValue(c, "Name", "Timer");
  EXPECT_EQ(c.Tag(), 11);
  EXPECT_EQ(GetPropValue(c, "Name"), Variant("Timer"));
  EXPECT_ANY_THROW(SetPropValue(c, "Name", "bad name"));
  EXPECT_EQ(c.Name(), "Timer");
  const auto props = TComponent::StaticClassInfo().Properties();
  // TComponent publishes exactly two properties, Name and Tag, and Tag's default is 0.
  ASSERT_EQ(props.size(), 2u);
  EXPECT_FALSE(props[0]->IsStored(c)); // the name goes into the object header
  EXPECT_EQ(props[1]->Default, 0);
}

} // namespace
