/*
 * Tests the locate-object factory and a subclass's SearchOrEdge. The first test checks two things
 * about the factory slot. Each call of its maker yields a distinct default object, and that object
 * has no dataset and finds nothing. Stopping the factory empties the slot, and starting it fills
 * it again. The fixture tests fill a client dataset with four names and put the cursor on the
 * second row. They then check where SearchOrEdge leaves the cursor after a hit, after a miss and
 * on a closed dataset.
 */
#include "sorting/JLocate.h"

#include "platform/db/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

TEST(LocateObjectFactory, StartUpInstallsTheDefaultObjectAndShutDownEmptiesTheSlot) {
  ASSERT_TRUE(LocateObjectFactory());
  IntfPtr<ILocateObject> first = LocateObjectFactory()();
  IntfPtr<ILocateObject> second = LocateObjectFactory()();
  ASSERT_TRUE(first);
  EXPECT_NE(first.get(), second.get()) << "every call makes a new object";
  EXPECT_TRUE(Supports<ILocateObject>(IntfPtr<IInterface>(first)));
  // The default object is bound to no dataset, so both searches below report nothing found;
  // Operation3 and Operation4 are only called to check that they complete.
  EXPECT_EQ(first->GetDataSet(), nullptr);
  EXPECT_TRUE(first->Operation2());
  first->Operation3();
  first->Operation4();
  EXPECT_FALSE(first->Search("Kowalski", false));
  EXPECT_FALSE(first->SearchOrEdge("Kowalski", true));

  // The slot ends filled again, so tests that run later still find the factory.
  StopLocateObjectFactory();
  EXPECT_FALSE(LocateObjectFactory());
  StartLocateObjectFactory();
  EXPECT_TRUE(LocateObjectFactory());
}

// A locate object over a list of names whose search goes to an exact name.
class TNameLocate : public TDBLocateObjectPersist {
 public:
  explicit TNameLocate(TDataSet* dataSet) : dataSet_(dataSet) {}
  TDataSet* GetDataSet() override { return dataSet_; }
  // Matches the Name field exactly, with no locate options, and ignores the second argument; a
  // closed dataset gives false before Locate is reached.
  bool Search(const Variant& value, bool) override {
    return dataSet_->Active() && dataSet_->Locate("Name", value, {});
  }

 private:
  TDataSet* dataSet_;
};

class SearchOrEdgeTest : public testing::Test {
 protected:
  void SetUp() override {
    names.FieldDefs().Add("Name", ftString, 20);
    names.CreateDataSet();
    for (const char* name : {"Adamski", "Borek", "Cichy", "Dudek"}) {
      names.Append();
      names.FieldByName("Name").SetAsString(name);
      names.Post();
    }
    // The cursor starts on Borek, so any later move comes from SearchOrEdge.
    names.SetRecNo(2);
  }
  AnsiString Current() { return names.FieldByName("Name").AsString(); }

  TClientDataSet names{nullptr};
  IntfPtr<ILocateObject> locate = MakeIntf<TNameLocate>(&names);
};

TEST_F(SearchOrEdgeTest, AFailedSearchGoesToTheEdgeItStartedFrom) {
  // A name absent from the list: with true the cursor ends on the last row, with false on the
  // first.
  EXPECT_FALSE(locate->SearchOrEdge("Zając"_a, true));
  EXPECT_EQ(Current(), "Dudek");
  EXPECT_FALSE(locate->SearchOrEdge("Zając"_a, false));
  EXPECT_EQ(Current(), "Adamski");
}

TEST_F(SearchOrEdgeTest, AFoundRowStaysAndAClosedDataSetIsLeftAlone) {
  EXPECT_TRUE(locate->SearchOrEdge("Cichy", true));
  EXPECT_EQ(Current(), "Cichy");
  // SearchOrEdge must report false here without reopening the dataset, as the next line checks.
  names.Close();
  EXPECT_FALSE(locate->SearchOrEdge("Zając"_a, true));
  EXPECT_FALSE(names.Active());
}

} // namespace
