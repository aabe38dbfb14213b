/*
 * Unit tests for TDBSortAgent and its free helpers, run on an in-memory client data set of six
 * goods. The data set's persistent fields include a lookup field and a calculated field. The tests
 * cover how the agent names its CURRENT_SORT_n indexes and drops old ones, and how sort text such
 * as "NAZWA=0;ILOSC=1" becomes an index definition. They also check that ReadSortState turns that
 * definition back into the agent's three lists. Further tests cover toggling, a failed sort,
 * lookup ignoring case, closed data sets and data sets whose class info publishes fewer index
 * properties. The last tests cover EnsureFieldIndexes and starting and stopping the system agent.
 */
#include "sorting/JIndex.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<int>;
using Names = std::vector<AnsiString>;

struct Good {
  int id;
  const char* name; // UTF-8
  double quantity;
  const char* registry;
  int customer;
};

// Natural order is by ID. NAZWA in Polish order: Łożysko 6, Nakrętka 2 and 5, Śruba 1 and 3,
// Zawór 4.
const Good kGoods[] = {
    {1, "Śruba", 10, "B-2", 3},  {2, "Nakrętka", 9, "A-1", 1},  {3, "Śruba", 12, "C-3", 2},
    {4, "Zawór", 2.5, "A-1", 3}, {5, "Nakrętka", 11, "B-1", 1}, {6, "Łożysko", 10, "C-1", 2},
};

// A client data set of goods with persistent fields: NAZWA first (the field a missing name sorts
// by), a lookup field KLIENT over KLIENT_ID and a calculated OPIS that no index can hold.
class SortAgentTest : public testing::Test {
 protected:
  // Field components are created from FieldDefs in declaration order, so NAZWA is the first field.
  // The lookup and calculated fields are added by hand before CreateDataSet, and only then are the
  // rows appended.
  void SetUp() override {
    goods = new TClientDataSet(&owner);
    goods->SetName("Goods");
    const struct {
      const char* name;
      TFieldType type;
    } columns[] = {{"NAZWA", ftString},
                   {"ID", ftInteger},
                   {"ILOSC", ftFloat},
                   {"Nr ewid.", ftString},
                   {"KLIENT_ID", ftInteger}};
    // String fields get size 30; other types get size 0.
    for (const auto& c : columns)
      goods->FieldDefs().Add(c.name, c.type, c.type == ftString ? 30 : 0);
    for (int i = 0; i < goods->FieldDefs().Count(); ++i)
      goods->FieldDefs().Items(i)->CreateField(&owner);
    // KLIENT has key fields but no lookup data set. The tests use it only for the way the agent
    // maps a lookup to KLIENT_ID.
    auto* customer = new TStringField(&owner);
    customer->SetFieldName("KLIENT");
    customer->SetFieldKind(fkLookup);
    customer->SetKeyFields("KLIENT_ID");
    customer->SetDataSet(goods);
    auto* description = new TStringField(&owner);
    description->SetFieldName("OPIS");
    description->SetFieldKind(fkCalculated);
    description->SetDataSet(goods);
    // Rows are appended in kGoods order, which is also ID order, so with no index the rows read 1
    // to 6.
    goods->CreateDataSet();
    for (const Good& g : kGoods) {
      goods->Append();
      goods->FieldByName("ID").SetAsInteger(g.id);
      goods->FieldByName("NAZWA").SetAsString(Utf8ToAnsi(g.name));
      goods->FieldByName("ILOSC").SetAsFloat(g.quantity);
      goods->FieldByName("Nr ewid.").SetAsString(g.registry);
      goods->FieldByName("KLIENT_ID").SetAsInteger(g.customer);
      goods->Post();
    }
    // The agent is attached last, when the data set is open and filled.
    agent.SetDataSet(goods);
  }

  // RowIds is static so that it can also read a data set other than goods, such as a client fed
  // through a provider.
  static Ids RowIds(TDataSet* dataSet) {
    Ids ids;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
      ids.push_back(dataSet->FieldByName("ID").AsInteger());
    return ids;
  }
  Ids RowIds() { return RowIds(goods); }

  Names IndexNames() const {
    Names names;
    for (int i = 0; i < goods->IndexDefs().Count(); ++i)
      names.push_back(goods->IndexDefs().Items(i)->Name());
    return names;
  }

  // Current throws when IndexName names no definition, so a sort that failed to set an index fails
  // the test. It does not dereference null.
  const TIndexDef& Current() const {
    const TIndexDef* def = goods->IndexDefs().Find(goods->IndexName());
    if (!def)
      throw std::runtime_error("no current index");
    return *def;
  }

  // Each index added here is over ID. Such indexes only take up names, so that the numbering and
  // dropping of CURRENT_SORT_n can be tested.
  void AddSortIndexes(const Names& names) {
    for (const AnsiString& name : names)
      goods->IndexDefs().Add(name, "ID", {});
  }

  // owner owns goods, its fields and any provider a test adds.
  TComponent owner{nullptr};
  TClientDataSet* goods = nullptr;
  TDBSortAgent agent;
};

// A client data set that publishes only the properties its class info lists.
template <const char* Name> class TPublishingDataSet : public TClientDataSet {
 public:
  using TClientDataSet::TClientDataSet;
  // The class info decides which index properties the agent can reach through this data set.
  const TClassInfo& ClassInfo() const override;
};

// The names have static storage so that they can serve as template arguments. Each is also the
// class info name that the tests compare against.
constexpr char kNothing[] = "TNothingPublished";
constexpr char kFieldNamesOnly[] = "TFieldNamesOnly";
constexpr char kRaisingDefs[] = "TRaisingIndexDefs";

// This class info lists no properties, so neither IndexDefs, IndexName nor IndexFieldNames is
// published.
template <> const TClassInfo& TPublishingDataSet<kNothing>::ClassInfo() const {
  static const TClassInfo info(kNothing, &TDataSet::StaticClassInfo(), nullptr);
  return info;
}

// Only IndexFieldNames is published.
template <> const TClassInfo& TPublishingDataSet<kFieldNamesOnly>::ClassInfo() const {
  using C = TPublishingDataSet<kFieldNamesOnly>;
  static const TClassInfo info(
      kFieldNamesOnly, &TDataSet::StaticClassInfo(), nullptr,
      {Property<C>("IndexFieldNames", &C::IndexFieldNames, &C::SetIndexFieldNames)});
  return info;
}

// All three properties are published, but reading IndexDefs throws EDatabaseError.
template <> const TClassInfo& TPublishingDataSet<kRaisingDefs>::ClassInfo() const {
  using C = TPublishingDataSet<kRaisingDefs>;
  static const TClassInfo info(
      kRaisingDefs, &TDataSet::StaticClassInfo(), nullptr,
      {
          Property<C>(
              "IndexDefs",
              [](const C&) -> TIndexDefs* { throw EDatabaseError("Definicje niedostępne."_a); },
              nullptr),
          Property<C>("IndexFieldNames", &C::IndexFieldNames, &C::SetIndexFieldNames),
          Property<C>("IndexName", &C::IndexName, &C::SetIndexName),
      });
  return info;
}

// Each sort adds the next CURRENT_SORT_n. Ties keep ID order in both directions: ILOSC 10 holds
// rows 1 and 6, and they read 1, 6 ascending and also 1, 6 descending. After the fifth sort,
// CURRENT_SORT_0 is gone and four indexes remain.
TEST_F(SortAgentTest, FiveSortsKeepTheFourNewestIndexes) {
  const struct {
    const char* field;
    int direction;
    const char* index;
    Ids ids;
  } sorts[] = {
      {"NAZWA", 0, "CURRENT_SORT_0", {6, 2, 5, 1, 3, 4}},
      {"ILOSC", 0, "CURRENT_SORT_1", {4, 2, 1, 6, 5, 3}},
      {"ILOSC", 1, "CURRENT_SORT_2", {3, 5, 1, 6, 2, 4}},
      {"ID", 1, "CURRENT_SORT_3", {6, 5, 4, 3, 2, 1}},
      {"NAZWA", 1, "CURRENT_SORT_4", {4, 1, 3, 2, 5, 6}},
  };
  for (const auto& sort : sorts) {
    agent.SortByFields(sort.field, sort.direction, false);
    EXPECT_EQ(goods->IndexName(), sort.index);
    EXPECT_EQ(Current().Fields(), sort.field);
    // A descending single-field sort repeats its field in DescFields; an ascending one leaves
    // DescFields empty.
    EXPECT_EQ(Current().DescFields(), sort.direction == 1 ? sort.field : "");
    EXPECT_EQ(RowIds(), sort.ids) << sort.index;
  }
  EXPECT_EQ(IndexNames(),
            (Names{"CURRENT_SORT_1", "CURRENT_SORT_2", "CURRENT_SORT_3", "CURRENT_SORT_4"}));
}

TEST_F(SortAgentTest, SortTextSortsAndReadsBack) {
  // Entries are separated by ";", and each is name=direction. The trailing ";" adds no entry.
  agent.ApplySortState("NAZWA=0;ILOSC=1;");
  // The sort is NAZWA ascending with ties broken by ILOSC descending. Nakrętka 5 (11) comes before
  // 2 (9), and Śruba 3 (12) comes before 1 (10).
  EXPECT_EQ(RowIds(), (Ids{6, 5, 2, 3, 1, 4}));
  EXPECT_EQ(Current().Fields(), "NAZWA;ILOSC");
  EXPECT_EQ(Current().DescFields(), "ILOSC");

  // ReadSortState rebuilds SortList, AscList and DescList from the current index definition and
  // returns whether there is a sort.
  ASSERT_TRUE(agent.ReadSortState());
  EXPECT_EQ(agent.SortList().Lines(), (Names{"NAZWA=0", "ILOSC=1"}));
  EXPECT_EQ(agent.AscList().Lines(), (Names{"NAZWA"}));
  EXPECT_EQ(agent.DescList().Lines(), (Names{"ILOSC"}));
  // SortDirection compares names ignoring case. It returns -1 for a field that is not in the sort.
  EXPECT_EQ(agent.SortDirection("ilosc", false), 1);
  EXPECT_EQ(agent.SortDirection("Nazwa", false), 0);
  EXPECT_EQ(agent.SortDirection("ID", false), -1);

  // Empty text clears the index name, so rows return to ID order and every list is emptied.
  agent.ApplySortState("");
  EXPECT_EQ(goods->IndexName(), "");
  EXPECT_EQ(RowIds(), (Ids{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(agent.ReadSortState());
  EXPECT_EQ(agent.SortList().Count(), 0);
}

TEST_F(SortAgentTest, EntriesResolveToTheFieldsTheIndexHolds) {
  const struct {
    const char* text;
    const char* fields;
    const char* descFields;
    Ids ids;
  } cases[] = {
      {"BRAK=1", "NAZWA", "NAZWA", {4, 1, 3, 2, 5, 6}},          // a missing name: the first field
      {";ILOSC=1;", "NAZWA;ILOSC", "ILOSC", {6, 5, 2, 3, 1, 4}}, // an empty entry likewise
      {"1", "NAZWA", "NAZWA", {4, 1, 3, 2, 5, 6}}, // no "=": the entry is its own direction
      {"ILOSC", "ILOSC", "", {4, 2, 1, 6, 5, 3}},
      {"ILOSC=1;ilosc=0", "ILOSC;ilosc", "ILOSC;ilosc", {3, 5, 1, 6, 2, 4}}, // the first counts
      {"ILOSC=x", "ILOSC", "", {4, 2, 1, 6, 5, 3}}, // a direction that is no number: ascending
      {"Nr ewid.=1;ID=0", "Nr ewid.;ID", "Nr ewid.", {3, 6, 1, 5, 2, 4}},
      {"KLIENT=1;ID=1", "KLIENT_ID;ID", "KLIENT_ID;ID", {4, 1, 6, 3, 5, 2}}, // lookup: its keys
  };
  // Each ApplySortState replaces the previous sort with a new index. Where one name appears twice
  // ignoring case, both spellings are kept in Fields and both take the first entry's direction.
  for (const auto& c : cases) {
    agent.ApplySortState(c.text);
    EXPECT_EQ(Current().Fields(), c.fields) << c.text;
    EXPECT_EQ(Current().DescFields(), c.descFields) << c.text;
    EXPECT_EQ(RowIds(), c.ids) << c.text;
  }
}

TEST_F(SortAgentTest, GetSortEntryReadsNameAndDirection) {
  TStringList list;
  // The entries cover a name with no "=", a bare number, a repeat of A in another case, a
  // direction that is not a number, and an empty name.
  list.SetLines(Names{"A=1", "B", "1", "a=0", "C=x", "=1"});
  const struct {
    int index;
    const char* name;
    int direction;
  } cases[] = {{0, "A", 1}, {1, "B", 0}, {2, "1", 1}, {3, "a", 1}, {4, "C", -1}, {5, "", 1}};
  // GetSortEntry reads one entry. With no "=", the text is both the name and the direction, so "B"
  // is ascending (0) and "1" is descending. "a=0" reports 1, as the earlier "A=1" does. "C=x"
  // reports -1, which ApplySortState treats as ascending.
  for (const auto& c : cases) {
    const auto entry = TDBSortAgent::GetSortEntry(list, c.index);
    ASSERT_TRUE(entry) << c.index;
    EXPECT_EQ(entry->Name, c.name) << c.index;
    EXPECT_EQ(entry->Direction, c.direction) << c.index;
  }
  // An index outside 0..Count-1 gives no entry.
  EXPECT_FALSE(TDBSortAgent::GetSortEntry(list, -1));
  EXPECT_FALSE(TDBSortAgent::GetSortEntry(list, 6));
}

TEST_F(SortAgentTest, ToggleFlipsOneFieldStartingAscending) {
  const struct {
    const char* descFields;
    Ids ids;
  } clicks[] = {
      {"", {4, 2, 1, 6, 5, 3}},
      {"ILOSC", {3, 5, 1, 6, 2, 4}},
      {"", {4, 2, 1, 6, 5, 3}},
  };
  // With toggle set, the first click is ascending and each later click flips the field. Each click
  // builds a new index, hence three names.
  for (const auto& click : clicks) {
    agent.SortByFields("ILOSC", 1, true); // a toggle's first click is ascending whatever is asked
    EXPECT_EQ(Current().Fields(), "ILOSC");
    EXPECT_EQ(Current().DescFields(), click.descFields);
    EXPECT_EQ(RowIds(), click.ids);
  }
  EXPECT_EQ(IndexNames(), (Names{"CURRENT_SORT_0", "CURRENT_SORT_1", "CURRENT_SORT_2"}));
}

TEST_F(SortAgentTest, ToggleFlipsALookupFieldThroughItsKeys) {
  // Sorting on a lookup orders by its key. Customers 1, 2 and 3 hold rows {2, 5}, {3, 6} and {1,
  // 4}, giving 2, 5, 3, 6, 1, 4.
  agent.SortByFields("KLIENT", 0, true);
  EXPECT_EQ(Current().Fields(), "KLIENT_ID");
  EXPECT_EQ(Current().DescFields(), "");
  EXPECT_EQ(RowIds(), (Ids{2, 5, 3, 6, 1, 4}));
  agent.SortByFields("KLIENT", 0, true);
  EXPECT_EQ(Current().DescFields(), "KLIENT_ID");
  EXPECT_EQ(RowIds(), (Ids{1, 4, 3, 6, 2, 5}));
  // Without toggle, asking for the direction the field already has builds nothing, so the index
  // stays CURRENT_SORT_1.
  agent.SortByFields("KLIENT", 1, false);
  EXPECT_EQ(goods->IndexName(), "CURRENT_SORT_1") << "already descending: nothing to do";
}

TEST_F(SortAgentTest, WithoutToggleTheRequestedDirectionStands) {
  agent.SortByFields("ILOSC", 1, false); // not in the sort yet
  EXPECT_EQ(Current().DescFields(), "ILOSC");
  EXPECT_EQ(RowIds(), (Ids{3, 5, 1, 6, 2, 4}));

  // The name is matched ignoring case against the current sort.
  agent.SortByFields("ilosc", 1, false);
  EXPECT_EQ(IndexNames(), (Names{"CURRENT_SORT_0"})) << "already sorted so: no new index";

  // Changing a field's direction needs a new index, so one is built.
  agent.SortByFields("ILOSC", 0, false);
  EXPECT_EQ(goods->IndexName(), "CURRENT_SORT_1");
  EXPECT_EQ(Current().DescFields(), "");

  agent.ApplySortState("NAZWA=0;ILOSC=0");
  // ApplySortState built CURRENT_SORT_2. ILOSC is already ascending inside that two-field sort, so
  // no new index follows.
  agent.SortByFields("ILOSC", 0, false);
  EXPECT_EQ(goods->IndexName(), "CURRENT_SORT_2") << "a name anywhere in the sort is sorted";
}

TEST_F(SortAgentTest, SeveralFieldsTakeTheRequestedDirectionAndIgnoreToggle) {
  // With several fields the toggle flag has no effect. Every field takes the asked direction, here
  // descending.
  for (bool toggle : {false, true}) {
    agent.SortByFields("NAZWA;ILOSC", 1, toggle);
    EXPECT_EQ(Current().Fields(), "NAZWA;ILOSC");
    EXPECT_EQ(Current().DescFields(), "NAZWA;ILOSC");
    EXPECT_EQ(RowIds(), (Ids{4, 3, 1, 5, 2, 6}));
  }
  // Ascending on both fields reverses the previous order exactly.
  agent.SortByFields("NAZWA;ILOSC", 0, true);
  EXPECT_EQ(Current().DescFields(), "");
  EXPECT_EQ(RowIds(), (Ids{6, 2, 5, 1, 3, 4}));
  // Three indexes exist in all, and the empty text adds none.
  agent.SortByFields("", 1, true);
  EXPECT_EQ(IndexNames().size(), 3u) << "an empty text sorts nothing";
}

TEST_F(SortAgentTest, NewIndexNumberFollowsTheLastFoundAndIsFree) {
  const struct {
    Names existing;
    const char* next;
  } cases[] = {
      {{}, "CURRENT_SORT_0"},
      {{"CURRENT_SORT_9", "CURRENT_SORT_7"}, "CURRENT_SORT_8"}, // the last found, not the highest
      {{"CURRENT_SORT_4", "CURRENT_SORT_3"}, "CURRENT_SORT_5"}, // 4 is taken
      {{"CURRENT_SORT_1", "CURRENT_SORT_2", "CURRENT_SORT_x"}, "CURRENT_SORT_3"}, // x counts 0
      {{"CURRENT_SORT_05", "current_sort_4"}, "CURRENT_SORT_6"},
      {{"MY_INDEX", "CURRENT_SORT_2147483647"}, "CURRENT_SORT_2147483648"},
  };
  // The next number comes from the last CURRENT_SORT_n found, not the highest. The name prefix is
  // matched ignoring case, and digits are read as a number, so "05" counts as 5. Taken numbers are
  // skipped. For example, with 4 and 3 the last found is 3, 4 is taken, so the result is 5. A
  // suffix that is no number counts as 0. 2147483647 goes on to 2147483648, past the int range.
  for (const auto& c : cases) {
    // The index name is cleared before the definitions, so the data set never names a removed
    // index.
    goods->SetIndexName("");
    goods->IndexDefs().Clear();
    AddSortIndexes(c.existing);
    agent.SortByFields("ILOSC", 0, false);
    EXPECT_EQ(goods->IndexName(), c.next);
    EXPECT_EQ(RowIds(), (Ids{4, 2, 1, 6, 5, 3})) << c.next;
  }
}

TEST_F(SortAgentTest, EachSortRemovesOneOldIndex) {
  goods->IndexDefs().Add("BY_NAME", "NAZWA", {});
  AddSortIndexes({"CURRENT_SORT_10", "CURRENT_SORT_11", "CURRENT_SORT_12", "CURRENT_SORT_13",
                  "CURRENT_SORT_14", "CURRENT_SORT_15"});
  // The current index is CURRENT_SORT_10, the first sort index. It is the one dropped, while
  // BY_NAME, which is not a sort index, stays.
  goods->SetIndexName("CURRENT_SORT_10");
  agent.SortByFields("ILOSC", 0, false);
  EXPECT_EQ(IndexNames(), (Names{"BY_NAME", "CURRENT_SORT_11", "CURRENT_SORT_12", "CURRENT_SORT_13",
                                 "CURRENT_SORT_14", "CURRENT_SORT_15", "CURRENT_SORT_16"}));
  EXPECT_EQ(goods->IndexName(), "CURRENT_SORT_16");
}

TEST_F(SortAgentTest, AnIndexTheDataSetCannotUseLeavesTheOrderAsItWas) {
  // Three sort indexes already exist, so the next number is 3 and the sort keeps four.
  AddSortIndexes({"CURRENT_SORT_0", "CURRENT_SORT_1", "CURRENT_SORT_2"});
  agent.SortByFields("ILOSC", 1, false);
  ASSERT_EQ(goods->IndexName(), "CURRENT_SORT_3");
  const Names before = IndexNames();

  // OPIS is calculated, so the data set rejects an index on it. The agent must leave the current
  // index and the list of definitions as they were, neither adding the new one nor dropping the
  // oldest.
  EXPECT_THROW(agent.SortByFields("OPIS", 0, false), EDatabaseError);
  EXPECT_EQ(goods->IndexName(), "CURRENT_SORT_3");
  EXPECT_EQ(IndexNames(), before) << "neither the new index nor the loss of the oldest";
  EXPECT_EQ(RowIds(), (Ids{3, 5, 1, 6, 2, 4}));

  // This sort takes number 4 and drops CURRENT_SORT_0, the step the failed sort did not make.
  agent.SortByFields("ID", 1, false); // the next sort numbers on as if nothing had happened
  EXPECT_EQ(goods->IndexName(), "CURRENT_SORT_4");
  EXPECT_EQ(IndexNames(),
            (Names{"CURRENT_SORT_1", "CURRENT_SORT_2", "CURRENT_SORT_3", "CURRENT_SORT_4"}));
}

TEST_F(SortAgentTest, ReadSortStateReadsEachKindOfDefinition) {
  const struct {
    const char* fields;
    const char* descFields;
    TIndexOptions options;
    bool sorted;
    Names entries, ascending, descending;
  } cases[] = {
      {"NAZWA;ILOSC", "ilosc", {}, true, {"NAZWA=0", "ILOSC=1"}, {"NAZWA"}, {"ILOSC"}},
      {"NAZWA;ILOSC", "", {ixDescending}, true, {"NAZWA=1", "ILOSC=1"}, {}, {"NAZWA", "ILOSC"}},
      {"", "ILOSC;ID", {}, true, {"ILOSC=1", "ID=1"}, {}, {"ILOSC", "ID"}},
      {"", "", {}, false, {}, {}, {}},
  };
  // Descending fields are found in three ways. DescFields is matched ignoring case, so "ilosc"
  // marks ILOSC. ixDescending marks every field. When Fields is empty, the DescFields list alone
  // gives the entries. With both empty there is no sort.
  for (const auto& c : cases) {
    goods->SetIndexName("");
    goods->IndexDefs().Clear();
    TIndexDef* def = goods->IndexDefs().Add("I", c.fields, c.options);
    def->SetDescFields(c.descFields);
    goods->SetIndexName("I");
    EXPECT_EQ(agent.ReadSortState(), c.sorted) << c.fields << "/" << c.descFields;
    EXPECT_EQ(agent.SortList().Lines(), c.entries) << c.fields << "/" << c.descFields;
    EXPECT_EQ(agent.AscList().Lines(), c.ascending) << c.fields << "/" << c.descFields;
    EXPECT_EQ(agent.DescList().Lines(), c.descending) << c.fields << "/" << c.descFields;
  }

  // Ordering by IndexFieldNames clears IndexName. With no index definition, the fields are not in
  // the sort.
  goods->SetIndexFieldNames("ILOSC");
  EXPECT_FALSE(agent.ReadSortState()) << "an order by IndexFieldNames has no definition";
  EXPECT_EQ(agent.SortDirection("ILOSC", true), -1);

  // Without a data set there is nothing to read, so ReadSortState gives false.
  agent.SetDataSet(nullptr);
  EXPECT_FALSE(agent.ReadSortState());
}

TEST_F(SortAgentTest, IndexDefinitionsAreFoundIgnoringCase) {
  goods->IndexDefs().Add("ByName", "NAZWA", {});
  goods->IndexDefs().Add("ByNameDesc", "nazwa", {ixDescending});
  // Index names are found ignoring case. CurrentIndexDef is null while IndexName is empty.
  EXPECT_EQ(agent.GetIndexDefs(), &goods->IndexDefs());
  EXPECT_EQ(agent.FindIndexDef("BYNAME"), goods->IndexDefs().Items(0));
  EXPECT_EQ(agent.FindIndexDef("missing"), nullptr);
  EXPECT_EQ(agent.CurrentIndexDef(), nullptr);
  agent.SetIndexName("bynamedesc");
  EXPECT_EQ(agent.GetIndexName(), "bynamedesc");
  EXPECT_EQ(agent.CurrentIndexDef(), goods->IndexDefs().Items(1));

  const TIndexDefs& defs = goods->IndexDefs();
  // FindIndexByFields matches field lists ignoring case. ikmAscending and ikmDescending choose by
  // the ixDescending option. A list that no index holds gives null, and null definitions give
  // null.
  EXPECT_EQ(FindIndexByFields(&defs, "Nazwa", ikmAny), defs.Items(0));
  EXPECT_EQ(FindIndexByFields(&defs, "Nazwa", ikmAscending), defs.Items(0));
  EXPECT_EQ(FindIndexByFields(&defs, "Nazwa", ikmDescending), defs.Items(1));
  EXPECT_EQ(FindIndexByFields(&defs, "NAZWA;ID", ikmAny), nullptr);
  EXPECT_EQ(FindIndexByFields(nullptr, "NAZWA", ikmAny), nullptr);
}

TEST_F(SortAgentTest, DeleteSortIndexLeavesTheCurrentOrderFirst) {
  agent.SortByFields("ILOSC", 1, false);
  // The name matches ignoring case. Because the index is current, the index name is cleared first,
  // so rows return to ID order.
  EXPECT_TRUE(agent.DeleteSortIndex("current_sort_0"));
  EXPECT_EQ(goods->IndexName(), "");
  EXPECT_EQ(goods->IndexDefs().Count(), 0);
  EXPECT_EQ(RowIds(), (Ids{1, 2, 3, 4, 5, 6}));
  // A second delete finds nothing and returns false.
  EXPECT_FALSE(agent.DeleteSortIndex("CURRENT_SORT_0"));

  // other definitions than the data set's own: the data set's index of that name goes too
  goods->IndexDefs().Add("X", "ID", {});
  TIndexDefs copy;
  copy.Add("X", "ID", {});
  // Deleting from the separate definitions also removes the data set's own index of that name.
  EXPECT_TRUE(agent.DeleteSortIndex("X", &copy));
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(goods->IndexDefs().Count(), 0);
}

// ResolveSortField returns a known field name as given, case included. A lookup becomes its key
// fields. An unknown or empty name becomes the first field, NAZWA, and with no fields at all the
// name passes through.
TEST_F(SortAgentTest, ResolveSortFieldGivesWhatTheIndexHolds) {
  EXPECT_EQ(agent.ResolveSortField("ilosc"), "ilosc");
  EXPECT_EQ(agent.ResolveSortField("KLIENT"), "KLIENT_ID");
  EXPECT_EQ(agent.ResolveSortField("BRAK"), "NAZWA");
  EXPECT_EQ(agent.ResolveSortField(""), "NAZWA");
  // The empty data set has no fields, so nothing can stand in for BRAK.
  TClientDataSet empty(nullptr);
  agent.SetDataSet(&empty);
  EXPECT_EQ(agent.ResolveSortField("BRAK"), "BRAK");
}

// The client is closed. The agent still stores the definition and sets IndexName, and the order
// applies once Open fetches through the provider from goods.
TEST_F(SortAgentTest, AClosedDataSetIsSortedWhenItOpens) {
  auto* provider = new TDataSetProvider(&owner);
  provider->SetDataSet(goods);
  auto* client = new TClientDataSet(&owner);
  client->SetProvider(provider);
  agent.SetDataSet(client);
  agent.SortByFields("ILOSC", 1, false);
  EXPECT_EQ(client->IndexName(), "CURRENT_SORT_0");
  EXPECT_EQ(agent.SortDirection("ILOSC", true), 1);
  client->Open();
  EXPECT_EQ(RowIds(client), (Ids{3, 5, 1, 6, 2, 4}));
}

// Each data set starts ordered by IndexFieldNames "ID". None of the agent's calls may add a
// definition to any of them. Only on the one whose IndexDefs getter throws does IndexFieldNames
// end empty, with rows back in append order 2, 3, 1; the other two keep "ID" and the order 1, 2,
// 3.
TEST_F(SortAgentTest, DataSetsWithoutTheIndexPropertiesMakeItANoOp) {
  TPublishingDataSet<kNothing> nothing(nullptr);
  TPublishingDataSet<kFieldNamesOnly> fieldNamesOnly(nullptr);
  TPublishingDataSet<kRaisingDefs> raisingDefs(nullptr);
  for (TClientDataSet* dataSet :
       std::initializer_list<TClientDataSet*>{&nothing, &fieldNamesOnly, &raisingDefs}) {
    // kind is the class info name, compared below with the template's name arrays.
    const std::string kind(dataSet->ClassInfo().Name);
    dataSet->FieldDefs().Add("ID", ftInteger);
    dataSet->FieldDefs().Add("NAZWA", ftString, 20);
    dataSet->CreateDataSet();
    for (int id : {2, 3, 1}) {
      dataSet->Append();
      dataSet->FieldByName("ID").SetAsInteger(id);
      dataSet->Post();
    }
    dataSet->SetIndexFieldNames("ID");
    agent.SetDataSet(dataSet);

    EXPECT_EQ(agent.GetIndexDefs(), nullptr) << kind;
    EXPECT_EQ(agent.FindIndexDef("X"), nullptr) << kind;
    EXPECT_FALSE(agent.DeleteSortIndex("X")) << kind;
    agent.SortByFields("NAZWA", 1, true);
    agent.ApplySortState("NAZWA=1");
    agent.ApplySortState("");
    EXPECT_EQ(dataSet->IndexDefs().Count(), 0) << kind;
    EXPECT_EQ(dataSet->IndexFieldNames(), kind == kRaisingDefs ? "" : "ID") << kind;
    EXPECT_EQ(RowIds(dataSet), kind == kRaisingDefs ? (Ids{2, 3, 1}) : (Ids{1, 2, 3})) << kind;
  }

  agent.SetDataSet(&nothing);
  EXPECT_FALSE(agent.ReadSortState());
  EXPECT_EQ(agent.GetIndexName(), "");
  EXPECT_EQ(agent.GetIndexFieldNames(), "");

  agent.SetDataSet(&fieldNamesOnly);
  fieldNamesOnly.SetIndexFieldNames("NAZWA;ID");
  // With only IndexFieldNames published, the whole field list becomes one ascending entry,
  // "NAZWA;ID=0", and neither AscList nor DescList is filled.
  EXPECT_TRUE(agent.ReadSortState());
  EXPECT_EQ(agent.SortList().Lines(), (Names{"NAZWA;ID=0"}));
  EXPECT_EQ(agent.AscList().Count() + agent.DescList().Count(), 0);
  EXPECT_EQ(agent.SortDirection("NAZWA;ID", false), 0);

  // A getter that throws makes ReadSortState report no sort.
  agent.SetDataSet(&raisingDefs);
  EXPECT_FALSE(agent.ReadSortState());
}

// In this run the fields that get an index of their own are S, I, C, D, T, DT and TS. Each index
// is named IDX_ plus the component name and lists the field name.
TEST(EnsureFieldIndexes, GivesEachSortableFieldItsOwnIndex) {
  TComponent owner(nullptr);
  TClientDataSet dataSet(&owner);
  const struct {
    const char* name;
    TFieldType type;
  } columns[] = {
      {"S", ftString},   {"SI", ftSmallint},   {"I", ftInteger},    {"W", ftWord},
      {"L", ftLargeint}, {"B", ftBoolean},     {"F", ftFloat},      {"C", ftCurrency},
      {"BC", ftBCD},     {"D", ftDate},        {"T", ftTime},       {"DT", ftDateTime},
      {"M", ftMemo},     {"WS", ftWideString}, {"TS", ftTimeStamp}, {"FB", ftFMTBcd},
  };
  for (const auto& c : columns) {
    TField* field = dataSet.FieldDefs().Add(c.name, c.type)->CreateField(&owner);
    field->SetName(AnsiString("f") + c.name);
  }
  TIndexDefs defs;
  // The existing index over "f" matches field F ignoring case, so F gets no index of its own. That
  // index also loses its descending and unique options.
  defs.Add("ByFloat", "f", {ixDescending, ixUnique});
  EnsureFieldIndexes(&defs, &dataSet);

  Names names;
  for (int i = 0; i < defs.Count(); ++i)
    names.push_back(defs.Items(i)->Name() + ":" + defs.Items(i)->Fields());
  EXPECT_EQ(names, (Names{"ByFloat:f", "IDX_fS:S", "IDX_fI:I", "IDX_fC:C", "IDX_fD:D", "IDX_fT:T",
                          "IDX_fDT:DT", "IDX_fTS:TS"}));
  EXPECT_TRUE(defs.Items(0)->Options().Empty()) << "the existing index lost its options";
  EXPECT_TRUE(defs.Items(1)->Options().Empty());

  // A second run finds every field covered and adds nothing. Null definitions or a null data set
  // do nothing and do not throw.
  EnsureFieldIndexes(&defs, &dataSet);
  EXPECT_EQ(defs.Count(), 8) << "a second run adds nothing";
  EnsureFieldIndexes(nullptr, &dataSet);
  EnsureFieldIndexes(&defs, nullptr);
}

// Both fields have empty component names, so both would be named "IDX_". Only A, the first, gets
// the index.
TEST(EnsureFieldIndexes, OnlyTheFirstUnnamedFieldGetsAnIndex) {
  TComponent owner(nullptr);
  TClientDataSet dataSet(&owner);
  for (const char* name : {"A", "B"})
    dataSet.FieldDefs().Add(name, ftInteger)->CreateField(&owner);
  TIndexDefs defs;
  EnsureFieldIndexes(&defs, &dataSet);
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.Items(0)->Name(), "IDX_");
  EXPECT_EQ(defs.Items(0)->Fields(), "A");
}

TEST(SystemSortAgent, LivesBetweenItsStartAndStopSteps) {
  // The test main started the units this program links.
  ASSERT_NE(SystemSortAgent(), nullptr);
  TDBSortAgent* started = SystemSortAgent();
  // StartSortAgent does nothing while an agent exists, and StopSortAgent leaves none. The final
  // start leaves an agent in place, as the test main had it.
  StartSortAgent();
  EXPECT_EQ(SystemSortAgent(), started) << "a second start keeps the agent";
  StopSortAgent();
  EXPECT_EQ(SystemSortAgent(), nullptr);
  StartSortAgent();
  EXPECT_NE(SystemSortAgent(), nullptr);
}

} // namespace
