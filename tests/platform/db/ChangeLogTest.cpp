/*
 * Exercises the change log of a client data set: update status and old and new field values, undo
 * one change at a time, revert of one record, cancel of all updates, merge, the Delta data set,
 * and how posts, inserts, deletes and undos reposition rows under an index and a filter. Each test
 * starts from five merged records, ID 1 to 5 with Name n1 to n5 and Amount 1.5 times the ID, so
 * every logged change comes from the test itself. Helpers locate a record by ID and post edits,
 * and Rows lists the cursor as text with a comma decimal separator.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Five records made and merged, so the log starts empty.
class ChangeLogTest : public testing::Test {
 protected:
  void SetUp() override {
    data.SetName("Data");
    data.FieldDefs().Add("ID", ftInteger);
    data.FieldDefs().Add("Name", ftString, 20);
    data.FieldDefs().Add("Amount", ftFloat);
    data.CreateDataSet();
    for (int id = 1; id <= 5; ++id)
      Add(id, "n" + std::to_string(id), id * 1.5);
    // Merging makes the appends the base, so ChangeCount starts at 0 and CancelUpdates returns to
    // these five rows.
    data.MergeChangeLog();
    data.First();
  }

  void Add(int id, const std::string& name, double amount) {
    data.Append();
    Set(id, name, amount);
    data.Post();
  }
  void Set(int id, const std::string& name, double amount) {
    data.FieldByName("ID").SetAsInteger(id);
    data.FieldByName("Name").SetAsString(name);
    data.FieldByName("Amount").SetAsFloat(amount);
  }
  // ASSERT_TRUE in a helper ends only the helper, not the test, so after a failed Go the caller
  // carries on from wherever the cursor was.
  void Go(int id) { ASSERT_TRUE(data.Locate("ID", id, {})); }
  void EditName(int id, const std::string& name) {
    Go(id);
    data.Edit();
    data.FieldByName("Name").SetAsString(name);
    data.Post();
  }

  // Every record as "id:name:amount", in cursor order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (data.First(); !data.Eof(); data.Next())
      rows.push_back(data.FieldByName("ID").AsString() + ":" + data.FieldByName("Name").AsString() +
                     ":" + data.FieldByName("Amount").AsString());
    return rows;
  }

  TClientDataSet data{nullptr};
};

// Editing record 2 back to its old value removes its change, so the log compares with the base
// values rather than counting posts. Inserting 6 raises the count to 2 and deleting it brings it
// back to 1, leaving only record 3's change.
TEST_F(ChangeLogTest, StatusAndValuesFollowTheChanges) {
  EditName(2, "x");
  EXPECT_EQ(data.ChangeCount(), 1);
  EXPECT_EQ(data.UpdateStatus(), usModified);
  EXPECT_EQ(data.FieldByName("Name").OldValue(), Variant("n2"));
  EXPECT_EQ(data.FieldByName("Name").NewValue(), Variant("x"));
  EXPECT_TRUE(data.FieldByName("Amount").NewValue().IsEmpty()) << "unchanged: unassigned";
  EXPECT_EQ(data.FieldByName("Amount").OldValue(), Variant(3.0));

  EditName(2, "n2");
  EXPECT_EQ(data.UpdateStatus(), usUnmodified) << "edited back";
  EXPECT_EQ(data.ChangeCount(), 0);

  EditName(3, ""); // a change to Null counts
  EXPECT_EQ(data.UpdateStatus(), usModified);
  EXPECT_TRUE(data.FieldByName("Name").NewValue().IsNull());

  Add(6, "n6", 1);
  EXPECT_EQ(data.UpdateStatus(), usInserted);
  EXPECT_TRUE(data.FieldByName("ID").OldValue().IsNull());
  EXPECT_EQ(data.FieldByName("ID").NewValue(), Variant(6));
  data.Delete();
  EXPECT_EQ(data.ChangeCount(), 1) << "inserted then deleted leaves nothing";

  // Deleting a base record is a logged change, raising the count from 1 to 2.
  Go(1);
  data.Delete();
  EXPECT_EQ(data.ChangeCount(), 2);
  data.Close();
  data.CreateDataSet();
  EXPECT_EQ(data.ChangeCount(), 0) << "the close discards the log";
}

// Clear stores Null, the merge makes Null the base, and posting the empty text then changes
// nothing.
TEST_F(ChangeLogTest, EmptyTextAndNullAreTheSameValue) {
  Go(4);
  data.Edit();
  data.FieldByName("Name").Clear();
  data.Post();
  data.MergeChangeLog();
  EditName(4, "");
  EXPECT_EQ(data.ChangeCount(), 0);
}

// Four changes touch three records, so ChangeCount is 3 while undoing takes four steps: the
// insert, the delete, the edit to b and last the edit to a, each bringing back the matching row
// list; then nothing is left and UndoLastChange returns false.
TEST_F(ChangeLogTest, UndoTakesBackOneChangeAtATime) {
  const auto original = Rows();
  EditName(2, "a");
  EditName(2, "b");
  Go(4);
  data.Delete();
  Go(1);
  data.Insert();
  Set(9, "new", 0);
  data.Post();
  // states[k] is the row list after the first k changes; states[0] is the untouched data.
  std::vector<std::vector<std::string>> states{original};
  states.push_back({"1:n1:1,5", "2:a:3", "3:n3:4,5", "4:n4:6", "5:n5:7,5"});
  states.push_back({"1:n1:1,5", "2:b:3", "3:n3:4,5", "4:n4:6", "5:n5:7,5"});
  states.push_back({"1:n1:1,5", "2:b:3", "3:n3:4,5", "5:n5:7,5"});
  EXPECT_EQ(data.ChangeCount(), 3);

  for (int step = 3; step >= 1; --step) {
    ASSERT_TRUE(data.UndoLastChange(true));
    EXPECT_EQ(Rows(), states[static_cast<std::size_t>(step)]) << "after undoing step " << step;
  }
  ASSERT_TRUE(data.UndoLastChange(true));
  EXPECT_EQ(data.FieldByName("ID").AsInteger(), 2) << "the cursor follows the change";
  EXPECT_EQ(Rows(), original);
  EXPECT_EQ(data.ChangeCount(), 0);
  EXPECT_FALSE(data.UndoLastChange(true));
}

// RevertRecord takes back only the current record's change: the fresh insert of 7 goes and record
// 3 gets n3 back, and a reverted change leaves the log, so nothing remains to undo. CancelUpdates
// then drops an edit, a delete and an insert together. After a merge the edited value is the old
// value, so CancelUpdates keeps it; with logging off an edit is not counted.
TEST_F(ChangeLogTest, RevertCancelAndMerge) {
  const auto original = Rows();
  EditName(3, "x");
  Add(7, "n7", 7);
  data.RevertRecord();
  EXPECT_EQ(data.RecordCount(), 5) << "a reverted insert goes";
  Go(3);
  data.RevertRecord();
  EXPECT_EQ(data.FieldByName("Name").AsString(), "n3");
  EXPECT_EQ(data.ChangeCount(), 0);
  EXPECT_FALSE(data.UndoLastChange(false)) << "a reverted change cannot be undone again";

  EditName(3, "x");
  Go(5);
  data.Delete();
  Add(8, "n8", 8);
  data.CancelUpdates();
  EXPECT_EQ(Rows(), original);
  EXPECT_EQ(data.ChangeCount(), 0);

  EditName(3, "x");
  data.MergeChangeLog();
  EXPECT_EQ(data.ChangeCount(), 0);
  EXPECT_EQ(data.FieldByName("Name").OldValue(), Variant("x"));
  data.CancelUpdates();
  EXPECT_EQ(data.FieldByName("Name").AsString(), "x");

  data.SetLogChanges(false);
  EditName(1, "y");
  EXPECT_EQ(data.ChangeCount(), 0);
}

// Four changes on three records: record 3 edited twice, record 1 deleted and a record appended
// with ID 4, which record 4 also has, and no name. The delta is an open, read-only set whose
// fields copy the type, provider flags, tag and read-only setting of the source fields; its
// records follow the order of first change, and the second edit of 3 shows only as the newer new
// value.
TEST_F(ChangeLogTest, DeltaHoldsTheChangedRecordsInTheOrderFirstChanged) {
  TField& name = data.FieldByName("Name");
  name.SetProviderFlags({pfInUpdate, pfInKey});
  name.SetTag(1);
  data.FieldByName("Amount").SetReadOnly(true);
  EditName(3, "x");
  Go(1);
  data.Delete();
  data.Append();
  data.FieldByName("ID").SetAsInteger(4);
  data.Post();
  EditName(3, "y");

  const auto delta = data.Delta();
  EXPECT_TRUE(delta->Active());
  EXPECT_FALSE(delta->CanModify());
  ASSERT_EQ(delta->Fields().Count(), 3);
  // copy refers to the delta's own Name field, so its values follow the delta's cursor as the loop
  // moves it.
  const TField& copy = delta->FieldByName("Name");
  EXPECT_EQ(copy.DataType(), ftString);
  EXPECT_EQ(copy.ProviderFlags(), (TProviderFlags{pfInUpdate, pfInKey}));
  EXPECT_EQ(copy.Tag(), 1);
  EXPECT_TRUE(delta->FieldByName("Amount").ReadOnly());

  struct Expected {
    TUpdateStatus status;
    int id;
    Variant oldName, newName;
  };
  const Expected expected[] = {{usModified, 3, "n3", "y"},
                               {usDeleted, 1, "n1", Variant()},
                               {usInserted, 4, Variant::Null(), Variant()}};
  ASSERT_EQ(delta->RecordCount(), 3);
  EXPECT_TRUE(delta->FieldByName("Amount").NewValue().IsEmpty()) << "unchanged";
  delta->First();
  for (const Expected& e : expected) {
    EXPECT_EQ(delta->UpdateStatus(), e.status) << e.id;
    EXPECT_EQ(delta->FieldByName("ID").AsInteger(), e.id);
    EXPECT_EQ(copy.OldValue(), e.oldName) << e.id;
    EXPECT_EQ(copy.NewValue(), e.newName) << e.id;
    delta->Next();
  }
}

// Posts, inserts, deletes and undos under an order and a filter: the cursor, moved one row at a
// time, must equal what ordering and filtering all rows gives.
TEST_F(ChangeLogTest, TheCursorMovesOneRowAsAFullReorderWouldPlaceIt) {
  // The order takes Amount then Name, and the filter hides ID 3, so an edit that changes ID can
  // also hide or show a row.
  data.SetIndexFieldNames("Amount;Name");
  data.SetFilter("ID <> 3");
  data.SetFiltered(true);
  std::mt19937 random(7);
  const auto pick = [&](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  // Each step is an edit about half the time (Amount to 0 to 3, sometimes ID to 0 to 5), an insert
  // or a delete each one time in five, otherwise an undo; the small ranges make ties on Amount
  // common.
  for (int i = 0; i < 2000; ++i) {
    const int what = pick(10);
    if (what < 5 && !data.IsEmpty()) {
      data.SetRecNo(1 + pick(data.RecordCount()));
      data.Edit();
      data.FieldByName("Amount").SetAsFloat(pick(4));
      if (pick(2))
        data.FieldByName("ID").SetAsInteger(pick(6));
      data.Post();
    } else if (what < 7) {
      data.Insert();
      // Names that start others and differ only in letter case meet in one key run.
      const char* const names[] = {"a", "B", "ab", "Ab"};
      Set(pick(6), names[pick(4)], pick(4));
      data.Post();
    } else if (what < 9 && !data.IsEmpty()) {
      data.SetRecNo(1 + pick(data.RecordCount()));
      data.Delete();
    } else {
      data.UndoLastChange(true);
    }
    // CursorRows after the step is the order kept by moving single rows; Refresh rebuilds it from
    // all rows, and both lists of row ids must match.
    const std::vector<TRowId> moved = data.CursorRows().ToVector();
    data.Refresh();
    ASSERT_EQ(moved, data.CursorRows().ToVector()) << "step " << i;
  }
}

} // namespace
