/*
 * Tests a client data set end to end: navigation and its end flags, insert, append, cancel and
 * delete, the order of insert and post events, ordering by field names and named indexes under
 * Polish collation, exact decimals, numbers with nulls and ties, long tied text keys, filters,
 * single and repeated locates, constraints, default and persistent fields, a provider feeding a
 * client, native date storage, data links, definitions-only opens, nested definitions and
 * calculated fields. Most tests share a fixture of five people made through CreateDataSet, while
 * the ordering and locate tests build their own sets and check the engine against an order or
 * search computed in the test. Fixed random seeds make every loop repeat the same steps.
 */
#include "platform/db/CheckConstraints.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Expression.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The name is stored after conversion with Utf8ToAnsi.
struct Person {
  int id;
  const char* name; // UTF-8
  double amount;
};

// Amounts tie at 12.5 for IDs 1 and 3, and the names of IDs 2 and 4 begin alike but for letter
// case; the ordering and locate tests rely on both.
const Person kPeople[] = {
    {1, "Żółć Łukasz", 12.5}, {2, "Adamski Jan", 3},      {3, "Łęcki Ścibor", 12.5},
    {4, "adamska Ewa", 40},   {5, "Zieliński Piotr", -2},
};

// An in-memory data set of people, made through CreateDataSet and filled through its fields.
class DataSetTest : public testing::Test {
 protected:
  // The set is constructed with owner and filled through Append and Post; Day gets a date whose
  // day number equals the ID, and the cursor ends on the first record.
  void SetUp() override {
    people = new TClientDataSet(&owner);
    people->SetName("People");
    people->FieldDefs().Add("ID", ftInteger);
    people->FieldDefs().Add("Name", ftString, 40);
    people->FieldDefs().Add("Amount", ftFloat);
    people->FieldDefs().Add("Day", ftDate);
    people->CreateDataSet();
    for (const Person& p : kPeople) {
      people->Append();
      people->FieldByName("ID").SetAsInteger(p.id);
      people->FieldByName("Name").SetAsString(Utf8ToAnsi(p.name));
      people->FieldByName("Amount").SetAsFloat(p.amount);
      people->FieldByName("Day").SetAsDateTime(EncodeDate(2026, 12, p.id));
      people->Post();
    }
    people->First();
  }

  // Walks from the first record, so the cursor is left past the last one.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (people->First(); !people->Eof(); people->Next())
      ids.push_back(people->FieldByName("ID").AsInteger());
    return ids;
  }

  int CurrentId() { return people->FieldByName("ID").AsInteger(); }

  TComponent owner{nullptr};
  TClientDataSet* people = nullptr;
};

// MoveBy returns how many rows it actually moved: 3 from record 1 to 4, then only 1 of the 10
// asked, onto record 5, where Eof is true while the cursor stays on that record.
TEST_F(DataSetTest, NavigationWalksTheRecordsAndReportsTheEnds) {
  EXPECT_EQ(people->RecordCount(), 5);
  EXPECT_TRUE(people->Bof());
  EXPECT_EQ(people->RecNo(), 1);
  people->Prior();
  EXPECT_TRUE(people->Bof());
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(people->MoveBy(3), 3);
  EXPECT_EQ(CurrentId(), 4);
  EXPECT_EQ(people->MoveBy(10), 1); // stops on the last record
  EXPECT_TRUE(people->Eof());
  EXPECT_EQ(CurrentId(), 5);
  people->Last();
  EXPECT_TRUE(people->Eof());
  people->SetRecNo(2);
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_FALSE(people->Bof() || people->Eof());
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// Insert with record 2 current places the new ID 10 between 1 and 2 and the cursor stays on it
// after the post; Append adds 11 after 5.
TEST_F(DataSetTest, InsertGoesBeforeTheCurrentRecordAppendAtTheEnd) {
  people->SetRecNo(2);
  people->Insert();
  EXPECT_EQ(people->State(), dsInsert);
  EXPECT_TRUE(people->FieldByName("ID").IsNull());
  people->FieldByName("ID").SetAsInteger(10);
  people->Post();
  EXPECT_EQ(CurrentId(), 10);
  people->Append();
  people->FieldByName("ID").SetAsInteger(11);
  people->Post();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3, 4, 5, 11}));
}

// Deleting record 3 leaves the cursor on 4, deleting the last record, 5, moves it back to 4, and a
// cancelled insert is never counted.
TEST_F(DataSetTest, CancelAndDeleteKeepTheStoreConsistent) {
  people->SetRecNo(3);
  people->Edit();
  people->FieldByName("Name").SetAsString("zmiana");
  EXPECT_EQ(people->FieldByName("Name").AsString(), "zmiana"); // the edit shows at once
  people->Cancel();
  EXPECT_EQ(people->FieldByName("Name").AsString(), "Łęcki Ścibor"_a);

  people->Delete();
  EXPECT_EQ(CurrentId(), 4); // the next record takes its place
  people->Last();
  people->Delete();
  EXPECT_EQ(CurrentId(), 4); // deleting the last moves back
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 4}));

  people->Insert();
  people->Cancel();
  EXPECT_EQ(people->RecordCount(), 3);
}

// Records what a data set's events did, in order.
class TJournal : public TObject {
 public:
  std::vector<std::string> entries;
  // When set, BeforePost throws EAbort to stop the post.
  bool abortPost = false;
  void BeforeInsert(TDataSet*) { entries.push_back("BeforeInsert"); }
  void NewRecord(TDataSet* d) {
    entries.push_back("OnNewRecord");
    d->FieldByName("Amount").SetAsFloat(1); // defaults set here do not count as a change
  }
  void AfterInsert(TDataSet*) { entries.push_back("AfterInsert"); }
  void BeforePost(TDataSet*) {
    entries.push_back("BeforePost");
    if (abortPost)
      throw EAbort("");
  }
  void AfterPost(TDataSet*) { entries.push_back("AfterPost"); }
};

// Append runs BeforeInsert, OnNewRecord and AfterInsert in that order, and the value OnNewRecord
// sets shows while Modified stays false. An EAbort from BeforePost leaves the record unposted in
// insert state; the second Post runs BeforePost again, so it is logged twice and AfterPost once.
TEST_F(DataSetTest, InsertRunsItsStepsInOrderAndASilentAbortKeepsTheEdit) {
  TJournal journal;
  people->BeforeInsert = TDataSetNotifyEvent(&journal, &TJournal::BeforeInsert);
  people->OnNewRecord = TDataSetNotifyEvent(&journal, &TJournal::NewRecord);
  people->AfterInsert = TDataSetNotifyEvent(&journal, &TJournal::AfterInsert);
  people->BeforePost = TDataSetNotifyEvent(&journal, &TJournal::BeforePost);
  people->AfterPost = TDataSetNotifyEvent(&journal, &TJournal::AfterPost);
  people->Append();
  EXPECT_FALSE(people->Modified());
  EXPECT_EQ(people->FieldByName("Amount").AsFloat(), 1);
  journal.abortPost = true;
  EXPECT_THROW(people->Post(), EAbort);
  EXPECT_EQ(people->State(), dsInsert);
  EXPECT_EQ(people->RecordCount(), 5);
  journal.abortPost = false;
  people->Post();
  EXPECT_EQ(people->RecordCount(), 6);
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert",
                                                       "BeforePost", "BeforePost", "AfterPost"}));
}

// Under Amount;Name the 12.5 tie puts ID 3 before ID 1, since Ł sorts before Ż; ID gives the
// natural order.
TEST_F(DataSetTest, IndexesOrderTheRecordsAndFollowEdits) {
  const struct {
    const char* fieldNames;
    std::vector<int> ids;
  } cases[] = {
      {"Name", {4, 2, 3, 5, 1}}, // Polish order: adamska < Adamski < Łęcki < Zieliński < Żółć
      {"Amount;Name", {5, 2, 3, 1, 4}},
      {"ID", {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    people->SetIndexFieldNames(c.fieldNames);
    EXPECT_EQ(Ids(), c.ids) << c.fieldNames;
  }

  // The named index sorts Amount descending, so 40 comes first and -2 last, while the 12.5 tie
  // keeps ID 3 ahead of ID 1, Name still ascending; selecting it clears IndexFieldNames.
  people->AddIndex("byAmountDesc", "Amount;Name", {}, "Amount", "Name");
  people->SetIndexName("byAmountDesc");
  EXPECT_EQ(people->IndexFieldNames(), "");
  EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 1, 2, 5}));

  // Raising ID 2's Amount to 100 makes it the highest, and the cursor moves with it to record
  // number 1.
  people->Locate("ID", 2, {});
  people->Edit();
  people->FieldByName("Amount").SetAsFloat(100);
  people->Post();
  EXPECT_EQ(CurrentId(), 2); // the cursor follows the record to its new place
  EXPECT_EQ(people->RecNo(), 1);

  // A failed selection keeps the current index; deleting the active index falls back to natural
  // order with no index name.
  EXPECT_THROW(people->SetIndexName("missing"), EDatabaseError);
  EXPECT_EQ(people->IndexName(), "byAmountDesc");
  people->DeleteIndex("byAmountDesc");
  EXPECT_EQ(people->IndexName(), "");
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A post moves one row to its place; the order it leaves must be the one a fresh sort of the
// same records gives (ties in natural order), under each order and with a filter, and the cursor
// must stay on the posted row.
TEST_F(DataSetTest, PostsPlaceOneRowAsAFreshSortWould) {
  // Each order starts from a fresh five-person set, rebuilt by deleting people and running SetUp
  // again; the filter Amount < 30 hides ID 4 from the start.
  const char* orders[] = {"", "Amount", "Amount;Name"};
  for (const char* order : orders) {
    delete people;
    SetUp();
    SCOPED_TRACE(order);
    people->SetIndexFieldNames(order);
    people->SetFilter("Amount < 30");
    people->SetFiltered(true);
    std::mt19937 random(11);
    for (int step = 0; step < 300; ++step) {
      const int count = people->RecordCount();
      // IDs from 100 upward keep new records apart from the five original IDs.
      const int id = 100 + step;
      // choice 3 deletes, 2 edits, 1 appends and 0 inserts; on an empty view a choice of 2 or 3
      // falls through to Insert.
      const int choice = static_cast<int>(random() % 4);
      if (count > 0)
        people->SetRecNo(1 + static_cast<int>(random() % static_cast<unsigned>(count)));
      if (choice == 3 && count > 0) {
        people->Delete();
        continue;
      }
      if (choice == 2 && count > 0)
        people->Edit();
      else if (choice == 1)
        people->Append();
      else
        people->Insert();
      const double amount = static_cast<double>(random() % 8) * 5; // ties, and some filtered out
      // Amounts run 0 to 35 in steps of 5, so 30 and 35 hide the row. posted is the new ID for an
      // insert or append and the current ID for an edit.
      if (people->State() == dsInsert)
        people->FieldByName("ID").SetAsInteger(id);
      const int posted = CurrentId();
      people->FieldByName("Amount").SetAsFloat(amount);
      people->Post();
      if (amount < 30) {
        ASSERT_EQ(CurrentId(), posted) << "step " << step;
      }
      // Clearing the order and setting it again forces a full resort, which must give the order
      // the single-row placement left.
      const std::vector<int> placed = Ids();
      people->SetIndexFieldNames("");
      people->SetIndexFieldNames(order);
      ASSERT_EQ(Ids(), placed) << "step " << step;
    }
  }
}

// Exact decimals (how the server's DECIMAL and BIGINT UNSIGNED arrive) order by value, not as text.
TEST(DataSetOrderTest, ExactDecimalsSortByValue) {
  // Amount is an exact decimal of precision 25, written through SetAsString with a comma
  // separator.
  TClientDataSet amounts(nullptr);
  amounts.FieldDefs().Add("ID", ftInteger);
  TFieldDef* amount = amounts.FieldDefs().Add("Amount", ftFMTBcd, 3);
  amount->SetPrecision(25);
  amounts.CreateDataSet();
  const struct {
    int id;
    const char* amount; // Polish separator; null for none
  } rows[] = {
      {1, "10"},
      {2, "9"},
      {3, "-1,5"},
      {4, nullptr},
      {5, "-10"},
      {6, "0"},
      {7, "0,05"},
      {8, "9,5"},
      {9, "100"},
      {10, "-0,001"},
      {11, "18446744073709551615"},
      {12, "9"},
      {13, "0,5"},
      {14, "-0,01"},
  };
  for (const auto& row : rows) {
    amounts.Append();
    amounts.FieldByName("ID").SetAsInteger(row.id);
    if (row.amount)
      amounts.FieldByName("Amount").SetAsString(row.amount);
    amounts.Post();
  }
  const auto ids = [&] {
    std::vector<int> order;
    for (amounts.First(); !amounts.Eof(); amounts.Next())
      order.push_back(amounts.FieldByName("ID").AsInteger());
    return order;
  };
  amounts.SetIndexFieldNames("Amount");
  // Null sorts first and values go by size: as text 100 and 10 would come before 9, but here 9
  // precedes 9,5, 10 and 100 and the twenty-digit value comes last; the tie of IDs 2 and 12 on 9
  // keeps record order.
  EXPECT_EQ(ids(), (std::vector<int>{4, 5, 3, 14, 10, 6, 7, 13, 2, 12, 8, 1, 9, 11}));
  amounts.AddIndex("byAmountDesc", "Amount;ID", {}, "Amount");
  amounts.SetIndexName("byAmountDesc");
  // Descending on Amount only, with ID ascending after it, reverses the values, puts the null last
  // and keeps 2 before 12.
  EXPECT_EQ(ids(), (std::vector<int>{11, 9, 1, 8, 2, 12, 13, 7, 6, 10, 14, 3, 5, 4}));
}

// A single number column orders through its own path: nulls first, negative zero as zero, equal
// values in record order, and all of it turned round when descending but the ties.
TEST(DataSetOrderTest, OneNumberColumnOrdersNullsSignsAndTies) {
  // Row i holds amounts[i] and counts[i] with ID i + 1, so ID 2 is null in both, ID 7 has a null
  // count and -1e300, and ID 5 pairs negative zero with INT64_MIN.
  const std::optional<double> amounts[] = {2.5, std::nullopt, -1, 0, -0.0, 2.5, -1e300, 1e300};
  const std::optional<std::int64_t> counts[] = {7, std::nullopt, -1,       0, INT64_MIN,
                                                7, std::nullopt, INT64_MAX};
  TClientDataSet numbers(nullptr);
  numbers.FieldDefs().Add("ID", ftInteger);
  numbers.FieldDefs().Add("Amount", ftFloat);
  numbers.FieldDefs().Add("Count", ftLargeint);
  numbers.CreateDataSet();
  for (int i = 0; i < 8; ++i) {
    numbers.Append();
    numbers.FieldByName("ID").SetAsInteger(i + 1);
    if (amounts[i])
      numbers.FieldByName("Amount").SetAsFloat(*amounts[i]);
    if (counts[i])
      numbers.FieldByName("Count").SetAsLargeInt(*counts[i]);
    numbers.Post();
  }
  // Two ways to descend: AmountDown lists Amount among its descending fields, while CountDown uses
  // the ixDescending option.
  numbers.AddIndex("AmountDown", "Amount", {}, "Amount");
  numbers.AddIndex("CountDown", "Count", {ixDescending});
  // In both descending cases ties keep record order, 1 before 6 and 4 before 5 or 3, and the nulls
  // move to the end; the extreme values must still order by value.
  const struct {
    const char* fieldNames;
    const char* indexName;
    std::vector<int> ids;
  } cases[] = {
      {"Amount", "", {2, 7, 3, 4, 5, 1, 6, 8}},
      {"", "AmountDown", {8, 1, 6, 4, 5, 3, 7, 2}},
      {"Count", "", {2, 7, 5, 3, 4, 1, 6, 8}},
      {"", "CountDown", {8, 1, 6, 4, 3, 5, 2, 7}},
  };
  for (const auto& c : cases) {
    numbers.SetIndexFieldNames(c.fieldNames);
    if (*c.indexName)
      numbers.SetIndexName(c.indexName);
    std::vector<int> ids;
    for (numbers.First(); !numbers.Eof(); numbers.Next())
      ids.push_back(numbers.FieldByName("ID").AsInteger());
    EXPECT_EQ(ids, c.ids) << c.fieldNames << c.indexName;
  }
}

// Texts sharing long beginnings, prefixes of one another and equal but for letter case, with
// nulls and few amounts: the order every index gives is the order of the values compared field by
// field (collation, then letter case, then the record order), whatever depth the keys tie to.
TEST(DataSetOrderTest, LongTiedKeysOrderAsTheirValuesCompare) {
  struct Row {
    int id;
    std::optional<AnsiString> name;
    std::optional<int> amount;
  };
  // Stems are prefixes of one another and one differs only in letter case, and the tails add
  // nothing, case variants of a letter or a space, so keys tie over long stretches.
  const AnsiString stems[] = {"Zakład produkcyjny nr 1"_a, "Zakład produkcyjny nr 12"_a,
                              "ZAKŁAD PRODUKCYJNY NR 1"_a, "Zakład produkcyjny"_a, "Zakład"_a};
  const AnsiString tails[] = {""_a, "a"_a, "A"_a, "ą"_a, " b"_a, "Ą"_a};
  std::mt19937 random(5);
  std::vector<Row> rows;
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("ID", ftInteger);
  data.FieldDefs().Add("Name", ftString, 40);
  data.FieldDefs().Add("Amount", ftInteger);
  data.CreateDataSet();
  // About one name in ten and one amount in eight stay null; amounts run from -1 to 2.
  for (int id = 1; id <= 3000; ++id) {
    Row row{id, {}, {}};
    if (random() % 10 != 0)
      row.name = stems[random() % 5] + tails[random() % 6];
    if (random() % 8 != 0)
      row.amount = static_cast<int>(random() % 4) - 1;
    data.Append();
    data.FieldByName("ID").SetAsInteger(id);
    if (row.name)
      data.FieldByName("Name").SetAsString(*row.name);
    if (row.amount)
      data.FieldByName("Amount").SetAsInteger(*row.amount);
    data.Post();
    rows.push_back(row);
  }

  // The collation key of a text as AppendCollationKey builds it; comparing keys gives the
  // collation order, with letter case left to a later tiebreak.
  const auto collation = [](const AnsiString& text) {
    AnsiString key;
    AppendCollationKey(key, text);
    return key;
  };
  // Negative when a goes first in the field's ascending order.
  const auto compareName = [&](const Row& a, const Row& b, bool byCase) {
    // A missing name compares below a present one, 0 - 1 = -1, so nulls go first ascending and
    // last when the sign is flipped.
    if (!a.name || !b.name)
      return static_cast<int>(a.name.has_value()) - static_cast<int>(b.name.has_value());
    return byCase ? AnsiCompareStr(*a.name, *b.name)
                  : collation(*a.name).compare(collation(*b.name));
  };
  const auto compareAmount = [](const Row& a, const Row& b) {
    if (!a.amount || !b.amount)
      return static_cast<int>(a.amount.has_value()) - static_cast<int>(b.amount.has_value());
    // Amounts only run from -1 to 2, so their difference gives the sign.
    return *a.amount - *b.amount;
  };
  // Each case names the index fields and its one descending field, if any.
  const struct {
    const char* fields;
    const char* descending;
  } cases[] = {{"Name", ""}, {"Amount;Name", "Name"}, {"Name;Amount", "Amount"}};
  for (const auto& c : cases) {
    data.AddIndex("order", c.fields, {}, c.descending);
    data.SetIndexName("order");
    const bool nameFirst = std::string_view(c.fields).starts_with("Name");
    const bool nameDown = std::string_view(c.descending) == "Name";
    const bool amountDown = std::string_view(c.descending) == "Amount";
    std::vector<Row> expected = rows;
    // Rows were collected in ID order, so stable_sort leaves full ties in record order; the
    // case-sensitive name comparison decides only keys equal by collation and amount, and it flips
    // with the name's direction.
    std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
      const int name = compareName(a, b, false) * (nameDown ? -1 : 1);
      const int amount = std::string_view(c.fields).find("Amount") == std::string_view::npos
                             ? 0
                             : compareAmount(a, b) * (amountDown ? -1 : 1);
      if (const int byKey = nameFirst ? (name != 0 ? name : amount) : (amount != 0 ? amount : name);
          byKey != 0)
        return byKey < 0;
      return compareName(a, b, true) * (nameDown ? -1 : 1) < 0;
    });
    std::vector<int> expectedIds, ids;
    for (const Row& row : expected)
      expectedIds.push_back(row.id);
    for (data.First(); !data.Eof(); data.Next())
      ids.push_back(data.FieldByName("ID").AsInteger());
    EXPECT_EQ(ids, expectedIds) << c.fields;
    // The index is deselected and deleted so the next case can add one under the same name.
    data.SetIndexName("");
    data.DeleteIndex("order");
  }
}

// Amount above 10 leaves IDs 1, 3 and 4 and the name condition drops 4. An empty filter shows
// everything while Filtered stays set, and a filter text that fails to parse throws, keeping the
// previous text and its rows.
TEST_F(DataSetTest, FiltersShowMatchingRecordsOnly) {
  people->SetFilter("Amount > 10 AND Name <> 'adamska Ewa'");
  EXPECT_EQ(people->RecordCount(), 5) << "a filter waits for Filtered";
  people->SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  people->SetFilter("");
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  people->SetFilter("ID = 2 OR ID = 5");
  EXPECT_EQ(Ids(), (std::vector<int>{2, 5}));
  // The parenthesis is never closed, so the text cannot parse.
  EXPECT_ANY_THROW(people->SetFilter("ID = (2"));
  EXPECT_EQ(people->Filter(), "ID = 2 OR ID = 5");
  EXPECT_EQ(Ids(), (std::vector<int>{2, 5}));
}

// Locate matches letter case unless loCaseInsensitive is given, and a failed one leaves the
// cursor; loPartialKey matches the beginning of the value, and the field name is found whatever
// its case. Several fields take a variant array of values in field order, and a single value for
// two fields is refused.
TEST_F(DataSetTest, LocateFindsByOneOrSeveralKeys) {
  EXPECT_TRUE(people->Locate("Name", "Łęcki Ścibor"_a, {}));
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_FALSE(people->Locate("Name", "łęcki ścibor"_a, {}));
  EXPECT_EQ(CurrentId(), 3) << "a failed locate stays put";
  EXPECT_TRUE(people->Locate("Name", "ŁĘCKI ŚCIBOR"_a, {loCaseInsensitive}));
  EXPECT_TRUE(people->Locate("name", "Adam", {loPartialKey}));
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_TRUE(people->Locate("Amount;Name",
                             Variant::Array({Variant(12.5), Variant("Łęcki Ścibor"_a)}), {}));
  EXPECT_EQ(CurrentId(), 3);
  // FieldValues returns the named fields' values as one array in the order named.
  EXPECT_EQ(people->FieldValues("ID;Amount"), Variant::Array({Variant(3), Variant(12.5)}));
  EXPECT_THROW(people->Locate("ID;Name", 3, {}), EDatabaseError);
}

// Locates on the same keys use a kept lookup: it must give what a scan of the current rows gives,
// the first match in the cursor's order, after every change of those rows.
TEST_F(DataSetTest, RepeatedLocatesFollowEveryChangeOfTheRows) {
  // Returns the found ID, or 0 when Locate fails, so a failure cannot pass for the record the
  // cursor stayed on.
  const auto locate = [&](const char* utf8, TLocateOptions options = {}) {
    return people->Locate("Name", Utf8ToAnsi(utf8), options) ? CurrentId() : 0;
  };
  // Repeating a locate and switching case-insensitivity on must each give what a scan gives.
  EXPECT_EQ(locate("Adamski Jan"), 2);
  EXPECT_EQ(locate("Adamski Jan"), 2);
  EXPECT_EQ(locate("ADAMSKA EWA"), 0);
  EXPECT_EQ(locate("ADAMSKA EWA", {loCaseInsensitive}), 4);

  ASSERT_EQ(locate("Adamski Jan"), 2);
  people->Edit();
  people->FieldByName("Name").SetAsString("Nowak Jan");
  people->Post();
  EXPECT_EQ(locate("Adamski Jan"), 0);
  EXPECT_EQ(locate("Nowak Jan"), 2);

  // A cancelled edit must leave no trace in the kept lookup.
  people->Edit();
  people->FieldByName("Name").SetAsString("Porzucony");
  people->Cancel();
  EXPECT_EQ(locate("Porzucony"), 0);

  people->Append(); // not posted: the locate posts it first
  people->FieldByName("ID").SetAsInteger(6);
  people->FieldByName("Name").SetAsString(Utf8ToAnsi("Łęcki Ścibor"));
  // ID 3 matches as well and comes first in natural order, so the locate lands on 3 and the posted
  // record makes six.
  EXPECT_EQ(locate("Łęcki Ścibor"), 3);
  EXPECT_EQ(people->RecordCount(), 6);

  // Under the descending ID index the new ID 6 comes first.
  people->AddIndex("ByIdDown", "ID", {ixDescending});
  people->SetIndexName("ByIdDown");
  EXPECT_EQ(locate("Łęcki Ścibor"), 6);
  EXPECT_EQ(locate("łęcki ścibor", {loCaseInsensitive}), 6);

  people->SetFilter("ID <> 6");
  people->SetFiltered(true);
  EXPECT_EQ(locate("Łęcki Ścibor"), 3);
  EXPECT_EQ(locate("łęcki ścibor", {loCaseInsensitive}), 3);
  // The last locate left the cursor on ID 3, so this deletes 3, the only shown match.
  people->Delete();
  EXPECT_EQ(locate("Łęcki Ścibor"), 0);
  people->SetFiltered(false);
  EXPECT_EQ(locate("Łęcki Ścibor"), 6);

  // Reopening gives an empty set, so nothing is found until a new record is posted.
  people->Close();
  people->CreateDataSet();
  EXPECT_EQ(locate("Łęcki Ścibor"), 0);
  people->Append();
  people->FieldByName("ID").SetAsInteger(7);
  people->FieldByName("Name").SetAsString(Utf8ToAnsi("Łęcki Ścibor"));
  people->Post();
  EXPECT_EQ(locate("Łęcki Ścibor"), 7);
}

// A text field stores "" as null; a person searching for an empty text means both.
// When the sought fields lead the index, Locate searches the ordered rows; the record it finds is
// the first one a walk from the top finds, through ties, letter case, nulls, descending keys,
// filters and edits.
TEST(DataSetLocate, AnOrderedSearchFindsWhatTheWalkFinds) {
  // The walk is the reference: for each of four orders, unfiltered and filtered, and after edits
  // move rows, Locate must agree on whether a match exists and on which ID it lands. Searches
  // include values no row holds, such as ages 6 and 7 and a Rate of 2, and integer Rate values
  // sought in a float field.
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("ID", ftInteger);
  data.FieldDefs().Add("Name", ftString, 20);
  data.FieldDefs().Add("Age", ftInteger);
  data.FieldDefs().Add("Rate", ftFloat);
  data.CreateDataSet();
  // Names that are the start of others too, so a key may end where another goes on.
  const AnsiString names[] = {"Łukasz"_a, "łukasz"_a, "Anna"_a, "anna"_a,
                              "Żaneta"_a, "Zenon"_a,  "Ann"_a,  "Annabel"_a};
  constexpr std::size_t kNames = std::size(names);
  std::mt19937 random(3);
  // 400 rows: Name null about one in seven, Age null one in five and otherwise 0 to 5, Rate 0,
  // 0.5, 1 or 1.5.
  for (int id = 1; id <= 400; ++id) {
    data.Append();
    data.FieldByName("ID").SetAsInteger(id);
    if (random() % 7 != 0)
      data.FieldByName("Name").SetAsString(names[random() % kNames]);
    if (random() % 5 != 0)
      data.FieldByName("Age").SetAsInteger(static_cast<int>(random() % 6));
    data.FieldByName("Rate").SetAsFloat(static_cast<double>(random() % 4) / 2);
    data.Post();
  }
  // The ID of the first record in cursor order whose fields equal the values, by a walk.
  const auto walk = [&](const std::vector<std::string>& fields,
                        const std::vector<Variant>& values) {
    for (data.First(); !data.Eof(); data.Next()) {
      bool match = true;
      for (std::size_t k = 0; k < fields.size() && match; ++k) {
        const Variant value = data.FieldByName(fields[k]).Value();
        // A sought Null matches only a null field; any other value must be non-null and compare
        // equal, so the integer 1 matches a Rate of 1.0.
        match = values[k].IsNull() ? value.IsNull()
                                   : !value.IsNull() && VarCompareValue(value, values[k]) ==
                                                            TVariantRelationship::vrEqual;
      }
      if (match)
        return data.FieldByName("ID").AsInteger();
    }
    return 0;
  };
  const struct {
    const char* index;
    const char* descending;
  } orders[] = {{"Name;Age", ""}, {"Name;Age", "Name"}, {"Age;Name", "Age"}, {"Rate;ID", ""}};
  for (const auto& order : orders) {
    data.AddIndex("order", order.index, {}, order.descending);
    data.SetIndexName("order");
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 60; ++i) {
        const Variant name = i % 7 == 0 ? Variant::Null() : Variant(names[i % kNames]);
        const Variant age = i % 5 == 0 ? Variant::Null() : Variant(i % 8);
        // The searches cover a name field that leads some indexes, both fields, an age that leads
        // only one, and Rate with float and integer values.
        const std::vector<std::pair<std::vector<std::string>, std::vector<Variant>>> searches = {
            {{"Name"}, {name}},
            {{"Name", "Age"}, {name, age}},
            {{"Age"}, {age}},
            {{"Rate"}, {Variant(static_cast<double>(i % 5) / 2)}},
            {{"Rate"}, {Variant(i % 3)}},
        };
        for (const auto& [fields, values] : searches) {
          const int expected = walk(fields, values);
          AnsiString keyFields;
          for (const std::string& field : fields)
            keyFields += (keyFields.empty() ? "" : ";") + field;
          const bool found =
              data.Locate(keyFields, values.size() == 1 ? values[0] : Variant::Array(values), {});
          EXPECT_EQ(found, expected != 0) << order.index << " " << keyFields << " " << i;
          if (found) {
            EXPECT_EQ(data.FieldByName("ID").AsInteger(), expected)
                << order.index << " " << keyFields << " " << i;
          }
        }
      }
      // Edits and a filter move rows about; the search follows.
      for (data.First(); !data.Eof(); data.Next())
        if (data.FieldByName("ID").AsInteger() % 3 == 0) {
          data.Edit();
          data.FieldByName("Age").SetAsInteger(data.FieldByName("ID").AsInteger() % 4);
          data.Post();
        }
      data.SetFilter("ID > 100");
      data.SetFiltered(round == 0);
    }
    data.SetFiltered(false);
    data.SetIndexName("");
    data.DeleteIndex("order");
  }
}

// Record 2 leaves both text fields unset; searching either field for the empty text or for Null
// finds it, with or without case-insensitivity, starting each time from the first record.
TEST(DataSetLocate, AnEmptyTextAndNullAreTheSameForStringAndMemoFields) {
  TClientDataSet notes(nullptr);
  notes.FieldDefs().Add("ID", ftInteger);
  notes.FieldDefs().Add("Context", ftString, 20);
  notes.FieldDefs().Add("Body", ftMemo);
  notes.CreateDataSet();
  for (int id : {1, 2}) {
    notes.Append();
    notes.FieldByName("ID").SetAsInteger(id);
    if (id == 1) {
      notes.FieldByName("Context").SetAsString("grid");
      notes.FieldByName("Body").SetAsString("tekst");
    }
    notes.Post();
  }
  for (const char* keys : {"Context", "Body"})
    for (const Variant& key : {Variant(""), Variant::Null()}) {
      notes.First();
      EXPECT_TRUE(notes.Locate(keys, key, {})) << keys;
      EXPECT_EQ(notes.FieldByName("ID").AsInteger(), 2) << keys;
      notes.First();
      EXPECT_TRUE(notes.Locate(keys, key, {loCaseInsensitive})) << keys;
      EXPECT_EQ(notes.FieldByName("ID").AsInteger(), 2) << keys;
    }
  EXPECT_FALSE(notes.Locate("ID", Variant::Null(), {})); // a number has no empty text
}

// Record 1 is current with Amount 12.5; a refused post leaves the edit open, so Cancel restores
// 12.5. Disabling nests: two disables need two enables before the engine checks again, and a post
// between them stores -1 unchecked.
TEST_F(DataSetTest, ConstraintsCheckPostsUnlessDisabled) {
  TCheckConstraint* rule = people->Constraints().Add();
  rule->SetCustomConstraint("Amount >= 0");
  rule->SetErrorMessage("Kwota nie może być ujemna.");
  people->Edit();
  people->FieldByName("Amount").SetAsFloat(-1);
  EXPECT_THROW(people->Post(), EDatabaseError);
  EXPECT_EQ(people->State(), dsEdit);
  people->Cancel();
  EXPECT_EQ(people->FieldByName("Amount").AsFloat(), 12.5);

  people->DisableConstraints();
  people->DisableConstraints();
  EXPECT_FALSE(people->EngineChecksConstraints());
  people->EnableConstraints();
  EXPECT_FALSE(people->EngineChecksConstraints()) << "still disabled once";
  people->Edit();
  people->FieldByName("Amount").SetAsFloat(-1);
  people->Post();
  EXPECT_EQ(people->FieldByName("Amount").AsFloat(), -1);
  people->EnableConstraints();
  EXPECT_TRUE(people->EngineChecksConstraints());
}

// Default fields built from the definitions go with the close. A persistent field replaces them:
// only it is created though four columns are defined, it stays after the close, and an open fails
// and leaves the set closed when it names no column or a column of another type.
TEST_F(DataSetTest, DefaultFieldsGoWithTheClosePersistentFieldsStay) {
  EXPECT_TRUE(people->DefaultFields());
  people->Close();
  EXPECT_EQ(people->Fields().Count(), 0);

  auto* name = new TStringField(&owner);
  name->SetFieldName("Name");
  name->SetSize(40);
  name->SetDataSet(people);
  people->CreateDataSet();
  EXPECT_FALSE(people->DefaultFields());
  EXPECT_EQ(people->Fields().Count(), 1) << "extra columns get no field";
  people->Close();
  EXPECT_EQ(people->Fields().Count(), 1);

  name->SetFieldName("Missing");
  EXPECT_THROW(people->CreateDataSet(), EDatabaseError);
  EXPECT_FALSE(people->Active());
  name->SetFieldName("Amount"); // a string field cannot hold a float column
  EXPECT_THROW(people->CreateDataSet(), EDatabaseError);
  name->SetFieldName("Name");
  people->CreateDataSet();
  EXPECT_TRUE(people->Active());
}

// A source that remembers the statement its provider handed it.
class TRecordingSource : public TClientDataSet {
 public:
  using TClientDataSet::TClientDataSet;
  AnsiString received;
  void PSSetCommandText(std::string_view text) override { received = AnsiString(text); }
};

// The client opens through the provider with all five rows and four fields in the source's current
// Name order, so its first record is ID 4, Day included. With command text set, an open without
// poAllowCommandText fails before the text reaches the source; with it the source receives the
// exact text. Deleting the provider clears the client's reference to it.
TEST_F(DataSetTest, ProviderHandsAllRecordsAndTheCommandTextToTheClient) {
  auto* provider = new TDataSetProvider(&owner);
  provider->SetDataSet(people);
  auto* client = new TClientDataSet(&owner);
  client->SetProvider(provider);
  people->SetIndexFieldNames("Name");
  client->Open();
  ASSERT_EQ(client->RecordCount(), 5);
  EXPECT_EQ(client->Fields().Count(), 4);
  EXPECT_EQ(client->FieldByName("Name").AsString(), "adamska Ewa") << "the source's order";
  EXPECT_EQ(client->FieldByName("Day").AsDateTime(), EncodeDate(2026, 12, 4));
  client->Close();

  auto* source = new TRecordingSource(&owner);
  source->FieldDefs().Add("X", ftInteger);
  source->CreateDataSet();
  provider->SetDataSet(source);
  client->SetCommandText("CALL x('DLG.Select.view.n', '', '', '')");
  EXPECT_THROW(client->Open(), EDatabaseError) << "command text needs poAllowCommandText";
  EXPECT_FALSE(client->Active());
  EXPECT_EQ(source->received, "");
  provider->SetOptions({poAllowCommandText, poRetainServerOrder});
  // the text reaches the source; this source has no provider of its own, so its open fails and
  // the client stays closed
  EXPECT_THROW(client->Open(), EDatabaseError);
  EXPECT_FALSE(client->Active());
  EXPECT_EQ(source->received, "CALL x('DLG.Select.view.n', '', '', '')");

  delete provider;
  EXPECT_EQ(client->Provider(), nullptr);
}

// The cursor is on the first record; column 3 is Day after ID, Name and Amount, and its stored
// integer is the date part of the time stamp of the value SetUp wrote.
TEST_F(DataSetTest, DatesTravelInTheirNativeForms) {
  TRowId row;
  ASSERT_TRUE(people->CurrentRow(row));
  TFieldData native;
  ASSERT_TRUE(people->Records().Get(row, 3, native));
  EXPECT_EQ(native.Int, DateTimeToTimeStamp(EncodeDate(2026, 12, 1)).Date);
  EXPECT_EQ(native.Int, 739951); // days since 0001-01-01, that day counted as day 1
}

// A data link that counts what it is told.
class TCountingLink : public TDataLink {
 public:
  int changes = 0, activeChanges = 0;

 protected:
  void ActiveChanged() override { ++activeChanges; }
  void DataSetChanged() override { ++changes; }
};

// The link joins the source before the source gets the set, so assigning the set activates it.
// While controls are disabled the two moves are not reported, and enabling sends a single change;
// activeChanges counts the activation and the close.
TEST_F(DataSetTest, ControlsFollowThroughADataSourceUnlessDisabled) {
  TDataSource source(nullptr);
  TCountingLink link;
  link.SetDataSource(&source);
  source.SetDataSet(people);
  EXPECT_TRUE(link.Active());
  people->DisableControls();
  people->Next();
  people->Next();
  EXPECT_EQ(link.changes, 0);
  people->EnableControls();
  EXPECT_EQ(link.changes, 1) << "one refresh for everything that happened meanwhile";
  people->Close();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.activeChanges, 2);
}

} // namespace

namespace {

// Exposes the definitions-only open that a descendant uses before it builds its fields.
class TDefinitionsClient : public TClientDataSet {
 public:
  using TClientDataSet::TClientDataSet;
  // OpenCursor(true) asks for definitions only.
  void FetchDefinitions() { OpenCursor(true); }
};

// A provider asked for definitions only returns the four column definitions with their names and
// sizes and no records, leaving its closed source closed; a client fetching definitions gets four
// field definitions but stays closed with no fields.
TEST_F(DataSetTest, DefinitionsOnlyRequestLeavesEverythingClosed) {
  people->Close();
  auto* provider = new TDataSetProvider(&owner);
  provider->SetDataSet(people);
  const TDataPacket packet = provider->GetRecords(true, "");
  ASSERT_EQ(packet.Columns.size(), 4u);
  EXPECT_EQ(packet.Columns[1].Name, "Name");
  EXPECT_EQ(packet.Columns[1].Size, 40);
  EXPECT_EQ(packet.Records.RecordCount(), 0u);
  EXPECT_FALSE(people->Active());

  TDefinitionsClient client(nullptr);
  client.SetProvider(provider);
  client.FetchDefinitions();
  EXPECT_FALSE(client.Active());
  EXPECT_EQ(client.FieldDefs().Count(), 4);
  EXPECT_EQ(client.Fields().Count(), 0);
}

// FieldDefList lists every definition by full name, a child after its parent joined by a dot. The
// default fields made at open include Address.City but neither the ADT parent nor the hidden
// column; after SetHiddenFields(true) a reopen creates the hidden field too, found here by a
// lower-case name.
TEST(FieldDefs, NestedDefinitionsHaveFullNamesAndHiddenOnesNoDefaultField) {
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("ID", ftInteger);
  TFieldDef* address = data.FieldDefs().Add("Address", ftADT);
  address->ChildDefs().Add("City", ftString, 30);
  TFieldDef* secret = data.FieldDefs().Add("Secret", ftString, 10);
  secret->SetAttributes({faHiddenCol});

  std::vector<AnsiString> names;
  for (const TFieldDef* def : data.FieldDefList())
    names.push_back(def->FullName());
  EXPECT_EQ(names, (std::vector<AnsiString>{"ID", "Address", "Address.City", "Secret"}));

  data.CreateDataSet();
  std::vector<AnsiString> fields;
  for (const TField* field : data.Fields())
    fields.push_back(field->FieldName());
  EXPECT_EQ(fields, (std::vector<AnsiString>{"ID", "Address.City"}));
  data.Close();
  data.FieldDefs().SetHiddenFields(true);
  data.CreateDataSet();
  EXPECT_NE(data.FindField("secret"), nullptr);
}

// While a data set calculates its fields, a calculated field of another data set has no slot in it:
// writing one through it is refused instead of landing outside its calculated values.
class ForeignCalcWriter : public TComponent {
 public:
  using TComponent::TComponent;
  TField* foreign = nullptr;
  bool refused = false;
  // Writes a value through the other set's calculated field and records an EDatabaseError as the
  // refusal.
  void OnCalc(TDataSet* dataSet) {
    const TFieldValue value{false, 7, 0, {}};
    try {
      dataSet->SetFieldData(*foreign, &value);
    } catch (const EDatabaseError&) {
      refused = true;
    }
  }
};

// calc has a data field ID and its own calculated field Own, while Foreign belongs to other;
// posting an appended record runs OnCalcFields, and its write through Foreign must be refused.
TEST(DataSetCalcTest, CalculatedFieldOfAnotherDataSetIsRefused) {
  TComponent owner(nullptr);
  TClientDataSet other(&owner), calc(&owner);
  auto* foreign = new TIntegerField(&owner);
  foreign->SetFieldName("Foreign");
  foreign->SetFieldKind(fkCalculated);
  foreign->SetDataSet(&other);
  auto* id = new TIntegerField(&owner);
  id->SetFieldName("ID");
  id->SetDataSet(&calc);
  auto* own = new TIntegerField(&owner);
  own->SetFieldName("Own");
  own->SetFieldKind(fkCalculated);
  own->SetDataSet(&calc);
  ForeignCalcWriter writer(&owner);
  writer.foreign = foreign;
  calc.OnCalcFields = TDataSetNotifyEvent(&writer, &ForeignCalcWriter::OnCalc);
  calc.FieldDefs().Add("ID", ftInteger);
  calc.CreateDataSet();
  calc.Append();
  id->SetAsInteger(1);
  calc.Post();
  EXPECT_TRUE(writer.refused);
}

} // namespace
