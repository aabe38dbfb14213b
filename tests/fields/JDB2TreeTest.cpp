/*
 * Tests the tree controller that each client data set owns. On child and sibling inserts it fills
 * ParentID from the current record, and it remembers that parent once the data set is empty. It
 * works only while both the ID field and the ParentID field are named, and it can generate
 * 38-character braced IDs and copy listed fields. Refused inserts add no record and leave no child
 * mode behind, and the controller's settings are streamed with the data set. Each test builds its
 * own data set, so no state is shared between tests.
 */
#include "fields/JDB2Tree.h"

#include "dataset/JDBClient.h"
#include "persistence/JProps.h"

#include <gtest/gtest.h>

namespace {

// One of the system's client data sets, whose own hooks call its tree controller.
class TTreeData : public TJClientDataSet {
 public:
  // The default ID size of 38 fits a generated braced ID. The refusal test passes 10, so a
  // generated ID cannot fit and InsertChild must throw. The fields must be defined and the data
  // set created before the controller gets its field names and is activated.
  explicit TTreeData(int idSize = 38) : TJClientDataSet(nullptr), tree(*TreeController()) {
    FieldDefs().Add("ID", ftString, idSize);
    FieldDefs().Add("ParentID", ftString, idSize);
    FieldDefs().Add("Kind", ftString, 10);
    FieldDefs().Add("Owner", ftInteger);
    CreateDataSet();
    tree.SetIDField("ID");
    tree.SetParentIDField("ParentID");
    tree.SetActive(true);
  }

  // A null parent leaves ParentID null. The record is appended and posted at once, so the new
  // record becomes the current one for the next tree insert.
  void AddRecord(const char* id, const char* parent) {
    Append();
    FieldByName("ID").SetAsString(id);
    if (parent)
      FieldByName("ParentID").SetAsString(parent);
    Post();
  }
  AnsiString Parent() const { return FieldByName("ParentID").AsString(); }

  // Bound once to the controller owned by the data set. It stays valid only as long as the data
  // set does.
  TDBTreeController& tree;
};

// With the default auto-post, each tree insert ends in dsBrowse with the new record current.
TEST(TreeController, ChildrenAndSiblingsTakeTheirParentFromTheCurrentRecord) {
  TTreeData data;
  data.AddRecord("7", nullptr);
  data.tree.InsertChild(nullptr);
  EXPECT_EQ(data.State(), dsBrowse); // posted at once
  EXPECT_EQ(data.Parent(), "7");
  // The current record is now the child, so its sibling inherits the child's parent, "7".
  data.tree.InsertSibling(nullptr);
  EXPECT_EQ(data.Parent(), "7");

  data.tree.SetAutoPostAfterAppend(false);
  // With auto-post off, the insert stays pending in dsInsert. Cancelling it leaves 3 records: "7",
  // the child and the first sibling.
  data.tree.InsertSibling(&data);
  EXPECT_EQ(data.State(), dsInsert);
  EXPECT_EQ(data.Parent(), "7");
  data.Cancel();
  EXPECT_EQ(data.RecordCount(), 3);
}

TEST(TreeController, AnEmptyDataSetKeepsThePreviousParent) {
  TTreeData data;
  // An empty data set with no parent remembered yet leaves ParentID null.
  data.tree.InsertSibling(nullptr); // nothing pending yet: no parent
  EXPECT_TRUE(data.FieldByName("ParentID").IsNull());

  TTreeData other;
  other.AddRecord("A", "root");
  other.tree.InsertSibling(nullptr); // pending parent "root"
  // Deletes both "A" and its posted sibling, so the next insert has no current record to read a
  // parent from.
  while (!other.IsEmpty())
    other.Delete();
  // With no record left, the parent remembered from the earlier sibling insert, "root", is reused.
  other.tree.InsertSibling(nullptr);
  EXPECT_EQ(other.Parent(), "root");
}

TEST(TreeController, InactiveWithoutBothFieldsAndThenLeavesInsertsAlone) {
  TTreeData data;
  data.AddRecord("7", "1");
  // Clearing the ID field deactivates the controller. While inactive it reports
  // ID_is_AutoUniqueString as false even right after setting it true.
  data.tree.SetIDField("");
  data.tree.SetID_is_AutoUniqueString(true);
  EXPECT_FALSE(data.tree.Active());
  EXPECT_FALSE(data.tree.ID_is_AutoUniqueString());
  // An inactive controller leaves a plain Insert untouched, so neither field is filled.
  data.Insert();
  EXPECT_TRUE(data.FieldByName("ID").IsNull());
  EXPECT_TRUE(data.FieldByName("ParentID").IsNull());
  data.Cancel();
  // Naming the ID field again reactivates the controller, and the auto-unique setting made while
  // it was inactive shows up again.
  data.tree.SetIDField("ID");
  EXPECT_TRUE(data.tree.Active());
  EXPECT_TRUE(data.tree.ID_is_AutoUniqueString());
}

TEST(TreeController, GeneratesGuidsAndCarriesTheCopyingFields) {
  TTreeData data;
  data.AddRecord("{root}", nullptr);
  data.Edit();
  data.FieldByName("Kind").SetAsString("zlecenie");
  data.FieldByName("Owner").SetAsInteger(12);
  data.Post();
  data.tree.SetID_is_AutoUniqueString(true);
  data.tree.SetCopyingFields("Kind;Owner");
  // The child gets a fresh 38-character ID beginning with '{'. LastIDValue reports the same ID,
  // and Kind and Owner are copied from the "{root}" record.
  data.tree.InsertChild(nullptr);
  const AnsiString id = data.FieldByName("ID").AsString();
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(id.front(), '{');
  EXPECT_EQ(data.tree.LastIDValue().AsString(), id);
  EXPECT_EQ(data.Parent(), "{root}");
  EXPECT_EQ(data.FieldByName("Kind").AsString(), "zlecenie");
  EXPECT_EQ(data.FieldByName("Owner").AsInteger(), 12);

  data.tree.SetCopyingFields("Kind");
  // Sibling of the new child: it gets a different generated ID and the same parent, "{root}".
  data.tree.InsertSibling(nullptr);
  EXPECT_NE(data.FieldByName("ID").AsString(), id);
  EXPECT_EQ(data.Parent(), "{root}");
}

// A refused insert changes nothing and leaves no child mode behind for the next plain insert.
TEST(TreeController, RefusedInsertsAreClearErrorsAndEndChildMode) {
  TTreeData shortIds(10);
  shortIds.AddRecord("7", "1");
  shortIds.tree.SetID_is_AutoUniqueString(true);
  // The 38-character ID cannot fit the 10-character field, so the insert throws before any record
  // is added and the state stays dsBrowse.
  EXPECT_THROW(shortIds.tree.InsertChild(nullptr), EDatabaseError);
  EXPECT_EQ(shortIds.State(), dsBrowse);
  EXPECT_EQ(shortIds.RecordCount(), 1);

  TTreeData data;
  data.AddRecord("7", "1");
  data.tree.SetCopyingFields("Kind;Colour");
  // "Colour" is not a field, so the copying list is refused and no record is added.
  EXPECT_THROW(data.tree.InsertChild(nullptr), EDatabaseError);
  EXPECT_EQ(data.RecordCount(), 1);
  data.tree.SetCopyingFields("");
  // A parent of "1" shows the refused InsertChild left no child mode behind: the new record is a
  // sibling of "7".
  data.tree.InsertSibling(nullptr); // a sibling of "7", not a child
  EXPECT_EQ(data.Parent(), "1");

  data.tree.SetIDField("Colour");
  // An ID field that does not exist also makes InsertChild throw.
  EXPECT_THROW(data.tree.InsertChild(nullptr), EDatabaseError);
  data.tree.SetIDField("ID");
  data.Cancel();
  data.Last();
  // A plain Insert after the refused child insert still takes the sibling's parent, "1".
  data.Insert();
  EXPECT_EQ(data.Parent(), "1");
  data.Cancel();
}

// The system's client data sets own a controller, call it while it is active and stream its
// settings with their own.
TEST(TreeController, ClientDataSetsCallAndStreamTheirController) {
  TJClientDataSet data(nullptr);
  data.SetName("Tree");
  data.FieldDefs().Add("ID", ftString, 38);
  data.FieldDefs().Add("ParentID", ftString, 38);
  data.CreateDataSet();
  data.Append();
  data.FieldByName("ID").SetAsString("7");
  data.Post();
  // The controller is not active yet, so the platform's own insert runs and ParentID stays null.
  data.Insert(); // inactive: the platform's insert
  EXPECT_TRUE(data.FieldByName("ParentID").IsNull());
  data.Cancel();

  TDBTreeController& tree = *data.TreeController();
  tree.SetIDField("ID");
  tree.SetParentIDField("ParentID");
  tree.SetActive(true);
  tree.InsertChild(nullptr);
  EXPECT_EQ(data.FieldByName("ParentID").AsString(), "7");

  // The streamed text holds the controller's settings under a "TreeController." prefix. Active and
  // ID_is_AutoUniqueString are written, but AutoPostAfterAppend is left out.
  const AnsiString text = ComponentToText(&data, true, "", "");
  EXPECT_NE(text.find("TreeController.Active = True"), AnsiString::npos) << text;
  EXPECT_NE(text.find("TreeController.ID_is_AutoUniqueString = False"), AnsiString::npos);
  EXPECT_EQ(text.find("TreeController.AutoPostAfterAppend"), AnsiString::npos);
  TJClientDataSet copy(nullptr);
  copy.SetName("Tree");
  // Reading the text back into a data set of the same name restores the controller's active state
  // and field names.
  TextToComponent(text, "", &copy);
  EXPECT_TRUE(copy.TreeController()->Active());
  EXPECT_EQ(copy.TreeController()->ParentIDField(), "ParentID");
}

} // namespace
