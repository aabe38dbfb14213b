/*
 * Tests the collection classes: lists of items created from a class description, with unique IDs,
 * index moves, bracketed updates, notifications, assignment and name paths. TColumn is the item
 * class, with a factory, two published properties and its own Assign. TJournal overrides the
 * Update and Notify hooks to record every call so tests can count them. TGrid holds one published
 * collection and one unpublished one for the name-path cases. Fill, Titles and Ids build and read
 * collections through one-character titles.
 */
#include "platform/classes/Collection.h"

#include "platform/classes/Component.h"
#include "platform/classes/TypeInfo.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class TColumn : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;

  static const TClassInfo& StaticClassInfo() {
    // ItemFactory is what lets Add and Assign create TColumn items. Width declares a default of
    // 64, the same as the field's initial value.
    static const TClassInfo info(
        "TColumn", &TCollectionItem::StaticClassInfo(), &ItemFactory<TColumn>,
        {
            Property<TColumn>("Title", &TColumn::title, &TColumn::title),
            Property<TColumn>("Width", &TColumn::width, &TColumn::width, {.Default = 64}),
        });
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The display name is the title. SetDisplayName also calls the base, and that call is what
  // reports Update with the item in the bracket test.
  AnsiString GetDisplayName() const override { return title; }
  void SetDisplayName(std::string_view name) override {
    title = AnsiString(name);
    TCollectionItem::SetDisplayName(name);
  }
  void Assign(const TPersistent* source) override {
    // Only another TColumn is copied here. Any other source goes to the base, which in
    // FailedAssign throws EConvertError for a plain item.
    if (const auto* column = dynamic_cast<const TColumn*>(source)) {
      title = column->title;
      width = column->width;
      return;
    }
    TCollectionItem::Assign(source);
  }

  AnsiString title;
  int width = 64;
};

using TNote = std::pair<TCollectionNotification, int>; // what happened to the item of that ID

// A collection of columns that records its hooks.
class TJournal : public TOwnedCollection {
 public:
  explicit TJournal(TPersistent* owner = nullptr)
      : TOwnedCollection(owner, TColumn::StaticClassInfo()) {}

  std::vector<TCollectionItem*> updates;
  std::vector<TNote> notes;

 protected:
  // Receives the changed item, or nullptr for a change to the collection as a whole, such as add,
  // delete, move or assign, as the tests expect.
  void Update(TCollectionItem* item) override { updates.push_back(item); }
  void Notify(TCollectionItem* item, TCollectionNotification action) override {
    // The ID is stored instead of the item because a deleted item is gone by the time tests read
    // the notes.
    notes.emplace_back(action, item->ID());
  }
};

class TGrid : public TComponent {
 public:
  explicit TGrid(TComponent* owner) : TComponent(owner) {}

  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info("TGrid", &TComponent::StaticClassInfo(), nullptr,
                                 {Property<TGrid>("Columns", &TGrid::Columns, nullptr)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Publishing this getter is what gives columns the name path "Form1.Columns". unpublished has no
  // property naming it.
  const TOwnedCollection* Columns() const { return &columns; }

  TJournal columns{this};
  TJournal unpublished{this};
};

TColumn* Column(const TCollection& collection, int index) {
  return static_cast<TColumn*>(collection.Items(index));
}

void Fill(TCollection& collection, std::string_view titles) {
  // Each character makes one column. In a fresh collection "ABC" gives titles A, B, C with IDs 0,
  // 1, 2.
  for (char title : titles)
    static_cast<TColumn*>(collection.Add())->title = AnsiString(1, title);
}

std::string Titles(const TCollection& collection) {
  std::string titles;
  for (int i = 0; i < collection.Count(); ++i)
    titles += Column(collection, i)->title;
  return titles;
}

std::vector<int> Ids(const TCollection& collection) {
  std::vector<int> ids;
  for (int i = 0; i < collection.Count(); ++i)
    ids.push_back(collection.Items(i)->ID());
  return ids;
}

constexpr auto cnAdded = TCollectionNotification::cnAdded;
constexpr auto cnExtracting = TCollectionNotification::cnExtracting;
constexpr auto cnDeleting = TCollectionNotification::cnDeleting;

TEST(Collection, AddMakesTheItemClassAndIdsAreNeverReused) {
  TJournal columns;
  Fill(columns, "ABC");
  EXPECT_EQ(columns.Items(2)->ClassName(), "TColumn");
  EXPECT_EQ(columns.Items(2)->Collection(), &columns);
  columns.Delete(0);
  EXPECT_EQ(Titles(columns), "BC");
  // IDs keep counting past the highest one handed out. After ID 0 is deleted, the new item gets 3,
  // and ID 0 can no longer be found.
  EXPECT_EQ(columns.Add()->ID(), 3);
  EXPECT_EQ(Ids(columns), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(columns.FindItemID(0), nullptr);
  EXPECT_EQ(columns.FindItemID(2), columns.Items(1));
  EXPECT_EQ(columns.notes,
            (std::vector<TNote>{
                {cnAdded, 0}, {cnAdded, 1}, {cnAdded, 2}, {cnDeleting, 0}, {cnAdded, 3}}));
  columns.Clear();
  EXPECT_EQ(columns.Count(), 0);
}

TEST(Collection, InsertPlacesOneNewItemWithOneUpdate) {
  const struct {
    int index;
    const char* expected;
  } rows[] = {{0, "DABC"}, {1, "ADBC"}, {3, "ABCD"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    TJournal columns;
    Fill(columns, "ABC");
    columns.updates.clear();
    // The new item gets the next ID, 3, at any position. One Update(nullptr) covers the whole
    // insertion.
    auto* inserted = static_cast<TColumn*>(columns.Insert(row.index));
    inserted->title = "D";
    EXPECT_EQ(Titles(columns), row.expected);
    EXPECT_EQ(inserted->Index(), row.index);
    EXPECT_EQ(inserted->ID(), 3);
    EXPECT_EQ(columns.updates, (std::vector<TCollectionItem*>{nullptr}));
  }
}

TEST(Collection, WritingIndexMovesTheItem) {
  const struct {
    int from, to;
    const char* expected; // null: EListError, nothing moves
  } rows[] = {{0, 3, "BCDA"}, {3, 0, "DABC"},   {1, 2, "ACBD"},
              {2, 2, "ABCD"}, {1, -1, nullptr}, {1, 4, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
    TJournal columns;
    Fill(columns, "ABCD");
    TCollectionItem* item = columns.Items(row.from);
    if (row.expected) {
      item->SetIndex(row.to);
      EXPECT_EQ(Titles(columns), row.expected);
      EXPECT_EQ(item->Index(), row.to);
    } else {
      EXPECT_THROW(item->SetIndex(row.to), EListError);
      EXPECT_EQ(Titles(columns), "ABCD");
    }
  }
}

TEST(Collection, OutOfRangeRaisesNamingTheIndexAndChangesNothing) {
  using Op = std::function<void(TJournal&, int)>;
  const Op items = [](TJournal& c, int i) {
    c.Items(i);
  };
  const Op remove = [](TJournal& c, int i) {
    c.Delete(i);
  };
  const Op insert = [](TJournal& c, int i) {
    c.Insert(i);
  };
  const Op setItem = [](TJournal& c, int i) {
    c.SetItem(i, c.Items(0));
  };
  const Op setIndex = [](TJournal& c, int i) {
    c.Items(0)->SetIndex(i);
  };
  // With three items, Items, Delete, SetItem and SetIndex accept 0 to 2, but Insert also accepts 3
  // (append). That is why 4 and -1 are the failing cases for insert and 3 for the rest.
  const std::pair<Op, int> rows[] = {{items, 3},   {items, -1},  {remove, 3},  {insert, 4},
                                     {insert, -1}, {setItem, 3}, {setIndex, 3}};
  for (const auto& [op, index] : rows) {
    SCOPED_TRACE(index);
    TJournal columns;
    Fill(columns, "ABC");
    columns.updates.clear();
    columns.notes.clear();
    try {
      op(columns, index);
      ADD_FAILURE() << "no error";
    } catch (const EListError& error) {
      // The message must contain the bad index in parentheses, e.g. "(3)" or "(-1)".
      EXPECT_NE(error.Message().find("(" + std::to_string(index) + ")"), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(Titles(columns), "ABC");
    EXPECT_EQ(Ids(columns), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(columns.updates.empty());
    EXPECT_TRUE(columns.notes.empty());
    // UpdateCount back at 0 shows that a failed call leaves no update bracket open.
    EXPECT_EQ(columns.UpdateCount(), 0);
  }
}

TEST(Collection, FreeingOrMovingAnItemTakesItOut) {
  TJournal first, second;
  Fill(first, "ABC");
  Fill(second, "X");
  first.updates.clear();

  // Deleting an item directly removes it from its collection with cnDeleting and one
  // collection-wide update.
  delete first.Items(1);
  EXPECT_EQ(Titles(first), "AC");
  EXPECT_EQ(first.notes.back(), TNote(cnDeleting, 1));
  EXPECT_EQ(first.updates, (std::vector<TCollectionItem*>{nullptr}));

  TCollectionItem* moved = first.Items(1);
  // Moving an item reports cnExtracting with its old ID 2 to the old collection. The new
  // collection reports cnAdded with ID 1, because X already holds ID 0 there.
  moved->SetCollection(&second);
  EXPECT_EQ(Titles(first), "A");
  EXPECT_EQ(Titles(second), "XC");
  EXPECT_EQ(first.notes.back(), TNote(cnExtracting, 2));
  EXPECT_EQ(second.notes.back(), TNote(cnAdded, 1)); // the next ID of its new collection
  EXPECT_EQ(moved->GetOwner(), &second);

  // Once it has no collection the item has no owner, so the test takes ownership with a unique_ptr
  // to free it.
  moved->SetCollection(nullptr);
  const std::unique_ptr<TCollectionItem> loose(moved);
  EXPECT_EQ(Titles(second), "X");
  EXPECT_EQ(loose->Index(), -1);
  EXPECT_EQ(loose->GetOwner(), nullptr);
}

TEST(Collection, UpdateRunsPerChangeOrOnceForAWholeBracket) {
  TJournal columns;
  Fill(columns, "AB");
  columns.updates.clear();
  TCollectionItem* a = columns.Items(0);

  // Renaming reports the item itself, while moving it reports nullptr.
  a->SetDisplayName("Z");
  a->SetIndex(1);
  EXPECT_EQ(a->GetDisplayName(), "Z");
  EXPECT_EQ(columns.updates, (std::vector<TCollectionItem*>{a, nullptr}));

  columns.updates.clear();
  // Inside nested brackets nothing is reported. Only the outermost EndUpdate reports, once, with
  // nullptr, however many changes were made.
  columns.BeginUpdate();
  columns.BeginUpdate();
  columns.Add();
  a->SetDisplayName("Y");
  columns.Delete(0);
  columns.EndUpdate();
  EXPECT_TRUE(columns.updates.empty());
  columns.EndUpdate();
  EXPECT_EQ(columns.updates, (std::vector<TCollectionItem*>{nullptr}));

  // Neither a bracket without changes nor an unmatched EndUpdate says anything, and the latter
  // does not swallow the next change.
  columns.BeginUpdate();
  columns.EndUpdate();
  // This EndUpdate has no matching BeginUpdate.
  columns.EndUpdate();
  a->SetDisplayName("X");
  EXPECT_EQ(columns.updates, (std::vector<TCollectionItem*>{nullptr, a}));
}

TEST(Collection, AssignCopiesEveryItemInOneUpdate) {
  const struct {
    const char* source;
    const char* target;
  } rows[] = {{"ABC", "X"}, {"A", "XYZ"}, {"", "XY"}, {"AB", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.source) + " onto " + row.target);
    TJournal source, target;
    Fill(source, row.source);
    Fill(target, row.target);
    // Widths 10, 20, 30 and so on, checked on the copies below.
    for (int i = 0; i < source.Count(); ++i)
      SetPropValue(*source.Items(i), "Width", 10 * (i + 1));
    target.updates.clear();

    target.Assign(&source);
    EXPECT_EQ(Titles(target), row.source);
    for (int i = 0; i < target.Count(); ++i)
      EXPECT_EQ(GetPropValue(*target.Items(i), "Width").AsInteger(), 10 * (i + 1));
    // Growing, shrinking, emptying and filling an empty target each report exactly one
    // Update(nullptr).
    EXPECT_EQ(target.updates, (std::vector<TCollectionItem*>{nullptr}));
    EXPECT_EQ(Titles(source), row.source);
  }

  TJournal itself;
  Fill(itself, "AB");
  // Assigning a collection to itself keeps its items.
  itself.Assign(&itself);
  EXPECT_EQ(Titles(itself), "AB");
}

TEST(Collection, FailedAssignKeepsTheItemsItHad) {
  TJournal source, target;
  Fill(source, "AB");
  Fill(target, "XYZ");
  // A column cannot copy a plain item; it comes after two it can copy.
  TCollection plain(TCollectionItem::StaticClassInfo());
  // The plain item is moved into source after A and B, so source ends with an item that a TColumn
  // cannot copy.
  plain.Add()->SetCollection(&source);
  // The failed Assign leaves the target's titles and IDs as they were, with no update bracket left
  // open.
  EXPECT_THROW(target.Assign(&source), EConvertError);
  EXPECT_EQ(Titles(target), "XYZ");
  EXPECT_EQ(Ids(target), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(target.UpdateCount(), 0);

  TColumn loose(nullptr);
  // A single item is not accepted as a source for a whole collection.
  EXPECT_THROW(target.Assign(&loose), EConvertError);
  EXPECT_EQ(Titles(target), "XYZ");
}

TEST(Collection, NamePathsFollowTheOwnersPublishedProperty) {
  TGrid form(nullptr);
  EXPECT_EQ(form.columns.GetNamePath(), "TOwnedCollection"); // an unnamed owner has no path
  form.SetName("Form1");
  Fill(form.columns, "AB");
  TCollection plain(TCollectionItem::StaticClassInfo());
  plain.Add();
  plain.Add();
  TColumn loose(nullptr);

  const std::pair<const TPersistent*, const char*> rows[] = {
      {&form.columns, "Form1.Columns"},        {form.columns.Items(1), "Form1.Columns[1]"},
      {&form.unpublished, "TOwnedCollection"}, {&plain, "TCollection"},
      {plain.Items(1), "TCollection[1]"},      {&loose, "TColumn"},
  };
  for (const auto& [object, expected] : rows)
    EXPECT_EQ(object->GetNamePath(), expected);

  // SetPropName gives the unpublished collection a path under its owner.
  form.unpublished.SetPropName("Hidden");
  EXPECT_EQ(form.unpublished.GetNamePath(), "Form1.Hidden");
  // A plain item's display name is its class name.
  EXPECT_EQ(plain.Items(0)->GetDisplayName(), "TCollectionItem");
}

TEST(Collection, RefusesAClassThatMakesNoItems) {
  // Classes that have no item factory are refused when the collection is constructed.
  EXPECT_THROW(TCollection{TComponent::StaticClassInfo()}, ECollectionError);
  EXPECT_THROW(TCollection{TPersistent::StaticClassInfo()}, ECollectionError);
}

} // namespace
