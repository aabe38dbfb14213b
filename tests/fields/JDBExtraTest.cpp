/*
 * Tests that a TDataSetPropsContainer captures a data set's user view into its properties and
 * stored text, and restores that view onto another data set. The view covers field order, labels,
 * widths, visibility, display formats and sort. Goods() builds a fresh opened in-memory data set
 * with four fixed records. The fixture holds two such data sets and two unbound containers.
 * Arrange sets a view on one data set, and ExpectArranged checks that the same view arrived on
 * another after GetStoredText and SetStoredText.
 */
#include "fields/JDBExtra.h"

#include "fields/JDB2Collection.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"
#include "sorting/JIndex.h"

#include <gtest/gtest.h>
#include <vector>

// The data-set property container over in-memory data sets of goods.
namespace {

using Names = std::vector<AnsiString>;

struct Good {
  const char* name; // UTF-8
  int quantity;
};

// Two records share a name and two share a quantity, so a sort by name then quantity descending
// has to break the name tie: the two "Śruba" rows come out as 12 before 10.
const Good kGoods[] = {{"Śruba", 10}, {"Nakrętka", 9}, {"Śruba", 12}, {"Łożysko", 10}};

// Each call returns a new, independent data set, so source and target never share records; CENA is
// defined but left unset in every record.
std::unique_ptr<TClientDataSet> Goods() {
  auto goods = std::make_unique<TClientDataSet>(nullptr);
  goods->FieldDefs().Add("NAZWA", ftString, 30);
  goods->FieldDefs().Add("ILOSC", ftInteger);
  goods->FieldDefs().Add("CENA", ftFloat);
  goods->CreateDataSet();
  for (const Good& g : kGoods) {
    goods->Append();
    // Names are converted from UTF-8 before storing, so expected rows must go through the same
    // conversion (Utf8ToAnsi or the _a literal) to compare equal.
    goods->FieldByName("NAZWA").SetAsString(Utf8ToAnsi(g.name));
    goods->FieldByName("ILOSC").SetAsInteger(g.quantity);
    goods->Post();
  }
  // The cursor is put back on the first record, because appending leaves it on the last one.
  goods->First();
  return goods;
}

// Each record as "NAZWA/ILOSC" in cursor order.
Names Rows(TDataSet& data) {
  Names rows;
  // The walk runs from First to Eof, so it leaves the cursor past the last record, and the order
  // it reports is whatever sort is active at the time.
  for (data.First(); !data.Eof(); data.Next())
    rows.push_back(data.FieldByName("NAZWA").AsString() + "/" +
                   data.FieldByName("ILOSC").AsString());
  return rows;
}

// Names come out in the data set's current field order, so this shows the effect of SetIndex.
Names FieldNames(const TDataSet& data) {
  Names names;
  for (const TField* field : data.Fields())
    names.push_back(field->FieldName());
  return names;
}

// Each test gets its own source and target data sets and two containers created without an owner
// and not bound to any data set.
class PropsContainerTest : public testing::Test {
 protected:
  // The user's view: ILOSC first, NAZWA labelled and narrowed, CENA hidden with a format, and a
  // sort by name, then by quantity descending.
  void Arrange(TClientDataSet& data) {
    // Moving ILOSC to position 0 shifts NAZWA and CENA to 1 and 2, which gives the order ILOSC,
    // NAZWA, CENA that ExpectArranged checks.
    data.FieldByName("ILOSC").SetIndex(0);
    data.FieldByName("NAZWA").SetDisplayLabel("Nazwa towaru");
    data.FieldByName("NAZWA").SetDisplayWidth(12);
    data.FieldByName("CENA").SetVisible(false);
    // CENA was defined as ftFloat, so its field is a TFloatField, and DisplayFormat is set through
    // that type.
    dynamic_cast<TFloatField&>(data.FieldByName("CENA")).SetDisplayFormat("0.00 zł"_a);
    // The shared sort agent must be given the data set before ApplySortState can sort it.
    SystemSortAgent()->SetDataSet(&data);
    SystemSortAgent()->ApplySortState("NAZWA=0;ILOSC=1;");
  }

  void ExpectArranged(TClientDataSet& data) {
    EXPECT_EQ(FieldNames(data), (Names{"ILOSC", "NAZWA", "CENA"}));
    EXPECT_EQ(data.FieldByName("NAZWA").DisplayLabel(), "Nazwa towaru");
    EXPECT_EQ(data.FieldByName("NAZWA").DisplayWidth(), 12);
    EXPECT_FALSE(data.FieldByName("CENA").Visible());
    EXPECT_EQ(dynamic_cast<TFloatField&>(data.FieldByName("CENA")).DisplayFormat(), "0.00 zł"_a);
    // Traced: by name gives Łożysko, Nakrętka, then the two Śruba rows; ILOSC=1 orders that tie
    // descending, so 12 comes before 10.
    EXPECT_EQ(Rows(data), (Names{"Łożysko/10"_a, "Nakrętka/9"_a, "Śruba/12"_a, "Śruba/10"_a}));
  }

  // Both data sets come from Goods(), so before Arrange they hold the same records in the same
  // order.
  std::unique_ptr<TClientDataSet> source = Goods(), target = Goods();
  TDataSetPropsContainer sourceProps{nullptr}, targetProps{nullptr};
};

TEST_F(PropsContainerTest, StartsAsAProfileOfType201AndWritesItsPropertiesInOrder) {
  EXPECT_EQ(sourceProps.Stored_Type(), 201);
  EXPECT_EQ(sourceProps.Descryption, "Description");
  EXPECT_EQ(sourceProps.DataSet(), nullptr);
  EXPECT_EQ(FindClass("TDataSetPropsContainer"), &TDataSetPropsContainer::StaticClassInfo());
  // An index def and a field item are added, so the text can show that index defs are left out
  // while fields are written.
  sourceProps.IndexDefs()->Add("IDX_NAZWA", "NAZWA", {});
  sourceProps.Fields()->NewItem()->FieldName = "NAZWA";
  const AnsiString text = WideToAnsi(sourceProps.GetStoredText());
  EXPECT_EQ(text.find("IndexDefs"), AnsiString::npos);
  EXPECT_EQ(text.find("IDX_NAZWA"), AnsiString::npos);
  // always written, even at their initial values; FieldIndex 0 differs from its default 1048
  const char* written[] = {"Stored_Type = 201",
                           "Descryption = 'Description'",
                           "Fields = <",
                           "FieldIndex = 0",
                           "DisplayWidth = 0",
                           "AggFields = <>",
                           "Visual_LineHorizontal = False",
                           "Visual_LineVertical = False",
                           "Visual_Color = 0",
                           "Visual_ColorTag = 0"};
  // at holds where the previous line was found, and each next line must be found at or after it,
  // so the list also checks the writing order.
  std::size_t at = 0;
  for (const char* line : written) {
    const std::size_t found = text.find(line);
    EXPECT_NE(found, AnsiString::npos) << line << "\n" << text;
    EXPECT_GE(found, at) << line << " out of order";
    // A missing line leaves at unchanged, so a single miss is reported once and does not fail
    // every later order check.
    at = found == AnsiString::npos ? at : found;
  }
  EXPECT_EQ(text.find("Visible"), AnsiString::npos); // at its default
}

TEST_F(PropsContainerTest, TheSortTextHasOneEntryPerFieldEachEndedBySemicolon) {
  Arrange(*source);
  // Bind alone does not read the view; CollectProps below copies the current sort into IndexInfo
  // and one item per field into Fields().
  sourceProps.Bind(source.get());
  sourceProps.CollectProps();
  EXPECT_EQ(sourceProps.IndexInfo, "NAZWA=0;ILOSC=1;");
  EXPECT_EQ(sourceProps.IndexName, source->IndexName());
  // The sort is recorded in IndexInfo, so IndexFieldNames stays empty.
  EXPECT_EQ(sourceProps.IndexFieldNames, "");
  EXPECT_EQ(sourceProps.Fields()->Count(), 3);
  EXPECT_NE(sourceProps.IndexDefs()->Find(source->IndexName()), nullptr);
  // the shared agent hears nothing of a data set's end, so it must not be left pointing at one
  EXPECT_EQ(SystemSortAgent()->DataSet(), nullptr);
}

TEST_F(PropsContainerTest, AnUnnamedContainersTextRestoresTheViewOfAnotherDataSet) {
  Arrange(*source);
  sourceProps.Bind(source.get());
  const WideString text = sourceProps.GetStoredText();
  // rfind with start 0 is a starts-with check: the text must begin with the object header.
  EXPECT_EQ(WideToAnsi(text).rfind("object TDataSetPropsContainer", 0), 0u);
  targetProps.Bind(target.get());
  // FetchOnDemand is set before loading so the test can show that applying the text leaves it as
  // it was.
  target->SetFetchOnDemand(true);
  targetProps.SetStoredText(text);
  ExpectArranged(*target);
  EXPECT_TRUE(target->FetchOnDemand());

  // and a named one takes the same text under its own name
  auto third = Goods();
  // This second container gets a name before loading, to show that loading the unnamed container's
  // text does not replace that name.
  TDataSetPropsContainer named(nullptr);
  named.SetName("Widok");
  named.Bind(third.get());
  named.SetStoredText(text);
  ExpectArranged(*third);
  EXPECT_EQ(named.Name(), "Widok");
}

TEST_F(PropsContainerTest, TheSortComesFromIndexInfoElseFieldNamesElseAnIndexOrAFieldName) {
  // An index over ILOSC is defined, so the third case can pick the sort by index name.
  target->IndexDefs().Add("PO_ILOSCI", "ILOSC", {});
  const struct {
    const char* info;
    const char* fieldNames;
    const char* name;
    std::vector<const char*> rows; // UTF-8
  } cases[] = {
      {"ILOSC=1;", "NAZWA", "NAZWA", {"Śruba/12", "Śruba/10", "Łożysko/10", "Nakrętka/9"}},
      {"", "ILOSC", "NAZWA", {"Nakrętka/9", "Śruba/10", "Łożysko/10", "Śruba/12"}},
      {"", "", "PO_ILOSCI", {"Nakrętka/9", "Śruba/10", "Łożysko/10", "Śruba/12"}},
      {"", "", "nazwa", {"Łożysko/10", "Nakrętka/9", "Śruba/10", "Śruba/12"}},
      {"", "", "BRAK", {"Łożysko/10", "Nakrętka/9", "Śruba/10", "Śruba/12"}}, // unchanged
  };
  targetProps.Bind(target.get());
  // Cases run in turn on one target, so each case starts from the order the previous one left. By
  // the cases: a non-empty IndexInfo wins over the other two, then IndexFieldNames wins over
  // IndexName. An IndexName can select a defined index or match a field name without regard to
  // case ("nazwa"). An unknown name ("BRAK") keeps the fourth case's order.
  for (const auto& c : cases) {
    targetProps.IndexInfo = c.info;
    targetProps.IndexFieldNames = c.fieldNames;
    targetProps.IndexName = c.name;
    targetProps.ApplyProps();
    Names expected;
    for (const char* row : c.rows)
      expected.push_back(Utf8ToAnsi(row));
    EXPECT_EQ(Rows(*target), expected) << c.info << "|" << c.fieldNames << "|" << c.name;
    // Each ApplyProps leaves the shared sort agent detached again.
    EXPECT_EQ(SystemSortAgent()->DataSet(), nullptr);
  }
}

TEST_F(PropsContainerTest, LoadingATextEmptiesIndexNameAndFieldNamesSoIndexInfoDecides) {
  // sourceProps is unbound, so this IndexInfo goes straight into its text without reading any data
  // set.
  sourceProps.IndexInfo = "ILOSC=0;";
  const WideString text = sourceProps.GetStoredText();
  targetProps.Bind(target.get());
  targetProps.IndexName = "NAZWA";
  targetProps.IndexFieldNames = "NAZWA";
  // Loading clears IndexName and IndexFieldNames, so "ILOSC=0;" alone sorts by quantity ascending:
  // 9, 10, 10, 12, with the tied 10s keeping their record order.
  targetProps.SetStoredText(text);
  EXPECT_EQ(targetProps.IndexName, "");
  EXPECT_EQ(targetProps.IndexFieldNames, "");
  EXPECT_EQ(Rows(*target), (Names{"Nakrętka/9"_a, "Śruba/10"_a, "Łożysko/10"_a, "Śruba/12"_a}));
}

TEST_F(PropsContainerTest, ASortTheDataSetCannotUseRaisesAndFetchOnDemandComesBack) {
  // a calculated field holds no key
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("NAZWA", ftString, 30);
  // NAZWA is created as a persistent field so that the calculated OPIS field can stand beside it
  // before CreateDataSet.
  data.FieldDefs().Items(0)->CreateField(&data);
  // The field is owned by data, so it is freed with the data set.
  auto* description = new TStringField(&data);
  description->SetFieldName("OPIS");
  description->SetFieldKind(fkCalculated);
  description->SetDataSet(&data);
  data.CreateDataSet();
  for (const Good& g : kGoods) {
    data.Append();
    data.FieldByName("NAZWA").SetAsString(Utf8ToAnsi(g.name));
    data.Post();
  }
  targetProps.Bind(&data);
  data.SetFetchOnDemand(true);
  targetProps.IndexInfo = "OPIS=0;";
  // A sort over the calculated field raises EDatabaseError, yet FetchOnDemand is still true
  // afterwards.
  EXPECT_THROW(targetProps.ApplyProps(), EDatabaseError);
  EXPECT_TRUE(data.FetchOnDemand());

  // such a text reads, then fails to apply: neither the container nor the view keeps any of it
  TFieldPropsItem* name = targetProps.Fields()->NewItem();
  name->FieldName = "NAZWA";
  name->SetDisplayLabel("Nowa etykieta");
  // The text holds the failing "OPIS=0;" sort and a label item. Container state is then reset, so
  // the failed load below can be seen to leave that state untouched.
  const AnsiString text = ComponentToText(&targetProps, false, "", "");
  targetProps.Fields()->Clear();
  targetProps.IndexInfo.clear();
  targetProps.IndexName = "NAZWA";
  // The text parses, but applying its sort fails, and the field label, IndexInfo, IndexName and
  // Fields all keep their values from before the load.
  EXPECT_THROW(targetProps.SetStoredText(AnsiToWide(text)), EDatabaseError);
  EXPECT_EQ(data.FieldByName("NAZWA").DisplayLabel(), "NAZWA");
  EXPECT_EQ(targetProps.IndexInfo, "");
  EXPECT_EQ(targetProps.IndexName, "NAZWA");
  EXPECT_EQ(targetProps.Fields()->Count(), 0);
  EXPECT_TRUE(data.FetchOnDemand());
}

TEST_F(PropsContainerTest, ADamagedTextRaisesAndChangesNeitherTheContainerNorTheDataSet) {
  Arrange(*source);
  sourceProps.Bind(source.get());
  const AnsiString good = WideToAnsi(sourceProps.GetStoredText());
  targetProps.Bind(target.get());
  targetProps.IndexName = "NAZWA";
  targetProps.Fields()->NewItem()->FieldName = "CENA";
  // Each text fails in a different way: a missing "=", an unknown property, a wrongly typed value,
  // and no text at all.
  const AnsiString damaged[] = {
      StringReplace(good, "IndexInfo = ", "IndexInfo  ", 0),        // no "="
      StringReplace(good, "Visual_Color = ", "Visual_Kolor = ", 0), // no such property
      StringReplace(good, "DisplayWidth = 12", "DisplayWidth = 'x'", 0),
      "",
  };
  for (const AnsiString& text : damaged) {
    // The base Exception is expected, because the failures raise different error types.
    EXPECT_THROW(targetProps.SetStoredText(AnsiToWide(text)), Exception) << text;
    EXPECT_EQ(targetProps.IndexName, "NAZWA");
    ASSERT_EQ(targetProps.Fields()->Count(), 1);
    EXPECT_EQ(targetProps.Fields()->Items(0)->FieldName, "CENA");
    EXPECT_EQ(FieldNames(*target), (Names{"NAZWA", "ILOSC", "CENA"}));
    EXPECT_EQ(target->FieldByName("NAZWA").DisplayLabel(), "NAZWA");
  }
}

TEST_F(PropsContainerTest, AssignCopiesOnlyFromAnotherContainer) {
  sourceProps.IndexInfo = "NAZWA=1;";
  sourceProps.IndexName = "X";
  sourceProps.IndexFieldNames = "NAZWA";
  sourceProps.Visual_LineVertical = true;
  sourceProps.Visual_ColorTag = 7;
  sourceProps.Fields()->NewItem()->FieldName = "NAZWA";
  sourceProps.AggFields()->NewItem()->FieldName = "SUMA";
  sourceProps.IndexDefs()->Add("IDX", "NAZWA", {});
  // A TStringList is not a container: Assign from it, or from nullptr, neither throws nor copies
  // anything.
  TStringList other;
  EXPECT_NO_THROW(targetProps.Assign(&other));
  EXPECT_NO_THROW(targetProps.Assign(nullptr));
  EXPECT_EQ(targetProps.Fields()->Count(), 0);
  // From another container, every property shown comes over, including the IndexDefs that the
  // stored text leaves out.
  targetProps.Assign(&sourceProps);
  EXPECT_EQ(targetProps.IndexInfo, "NAZWA=1;");
  EXPECT_EQ(targetProps.IndexName, "X");
  EXPECT_EQ(targetProps.IndexFieldNames, "NAZWA");
  EXPECT_TRUE(targetProps.Visual_LineVertical);
  EXPECT_EQ(targetProps.Visual_ColorTag, 7);
  EXPECT_EQ(targetProps.Fields()->Items(0)->FieldName, "NAZWA");
  EXPECT_EQ(targetProps.AggFields()->Items(0)->FieldName, "SUMA");
  EXPECT_EQ(targetProps.IndexDefs()->Count(), 1);
}

TEST_F(PropsContainerTest, UnboundItOnlyKeepsItsProperties) {
  sourceProps.IndexInfo = "BRAK=0;";
  // Unbound, ApplyProps does not throw even for a sort on a field no data set has, and
  // CollectProps leaves IndexInfo as it was.
  EXPECT_NO_THROW(sourceProps.ApplyProps());
  sourceProps.CollectProps();
  EXPECT_EQ(sourceProps.IndexInfo, "BRAK=0;");
  // a freed data set is forgotten
  auto data = Goods();
  sourceProps.Bind(data.get());
  // Resetting the pointer frees the data set, and the container's DataSet() then reports nullptr.
  data.reset();
  EXPECT_EQ(sourceProps.DataSet(), nullptr);
}

} // namespace
