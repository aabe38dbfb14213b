/*
 * Runs against the test database and checks a user's view of a data set whose fields come from its
 * field definitions collection, including a sum over ILOSC. Arrange applies a field order, labels,
 * widths, formats, visibility, a linked sum and a two-key sort. ExpectArranged checks every one of
 * those after a close and open, and after the props container's stored text is applied to another
 * data set or to a named container. A damaged text must raise an error that names the fault and
 * must leave the fields and rows unchanged.
 */
#include "dataset/JDBClient.h"
#include "fields/JDB2.h"
#include "fields/JDBExtra.h"
#include "platform/db/FieldTypes.h"
#include "sorting/JIndex.h"
#include "support/DatabaseFixture.h"

#include <gtest/gtest.h>
#include <vector>

// A user's view of a data set built from its field definitions, against the test database: it
// survives close and open, and travels as the property container's profile text.
namespace {

using Names = std::vector<AnsiString>;

class ViewPropsServerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Four rows with Polish names, which Utf8ToAnsi converts before they reach the database.
    Admin().ResetTestDatabase({
        "CREATE TABLE towary (ID INT PRIMARY KEY, NAZWA VARCHAR(30), ILOSC INT,"
        " CENA DECIMAL(10,2), DATA DATE, WAGA DOUBLE)",
        Utf8ToAnsi("INSERT INTO towary VALUES"
                   " (1, 'Śruba', 10, 0.25, '2026-12-01', 0.5),"
                   " (2, 'Nakrętka', 9, 0.10, '2026-11-30', 0.25),"
                   " (3, 'Śruba', 12, 0.30, '2026-12-02', 0.75),"
                   " (4, 'Łożysko żółte', 10, 12.50, '2025-01-31', 1.5)"),
    });
    // The connection and every data set built by Goods are owned by form, which ends their
    // lifetime with the fixture.
    connection = new TSQLConnection(&form);
    SetTestConnectionParams(*connection);
    goods = Goods("cdsTowary");
  }

  // Built from its collection: every column listed, a sum over ILOSC.
  TJSQLClientDataSet* Goods(const char* name) {
    auto* data = new TJSQLClientDataSet(&form);
    data->SetName(name);
    data->SetSQLConnection(connection);
    data->SetCommandText("SELECT * FROM towary");
    for (const char* column : {"ID", "NAZWA", "ILOSC", "CENA", "DATA", "WAGA"})
      data->FieldDefsCollection()->Add()->FieldName = column;
    // Items(2) is ILOSC in the column list. Its sum shows up as the field SUMILOSC.
    TFieldDefsSummaryOptions& sum = *data->FieldDefsCollection()->Items(2)->SummaryOptions();
    sum.AggActive = true;
    sum.FooterKind = jskSum;
    return data;
  }

  // The user moves CENA first, labels and narrows NAZWA, formats CENA and DATA, hides WAGA,
  // renames the sum and links it to ILOSC, and sorts by name, then by quantity descending.
  static void Arrange(TJSQLClientDataSet& data) {
    // Moving CENA to index 0 gives the order CENA, ID, NAZWA, ILOSC, DATA, WAGA.
    data.FieldByName("CENA").SetIndex(0);
    data.FieldByName("NAZWA").SetDisplayLabel("Nazwa towaru");
    data.FieldByName("NAZWA").SetDisplayWidth(25);
    dynamic_cast<TNumericField&>(data.FieldByName("CENA")).SetDisplayFormat("0.000 zł"_a);
    dynamic_cast<TTemporalField&>(data.FieldByName("DATA")).SetDisplayFormat("dd.mm.yyyy");
    data.FieldByName("WAGA").SetVisible(false);
    TField& sum = data.FieldByName("SUMILOSC");
    sum.SetDisplayLabel("Razem sztuk");
    // After the move ILOSC has index 3, so the tag is 4. The props container records this link as
    // LinkedFieldName "ILOSC".
    sum.SetTag(data.FieldByName("ILOSC").Index() + 1);
    SystemSortAgent()->SetDataSet(&data);
    // "=0" sorts ascending and "=1" descending. The two "Śruba" rows therefore come out as ID 3
    // (ILOSC 12) before ID 1 (ILOSC 10).
    SystemSortAgent()->ApplySortState("NAZWA=0;ILOSC=1;");
    data.First();
  }

  static Names FieldNames(const TDataSet& data) {
    Names names;
    for (const TField* field : data.Fields())
      names.push_back(field->FieldName());
    return names;
  }

  // Each record as "ID NAZWA CENA DATA" in display texts, in cursor order.
  static Names Rows(TDataSet& data) {
    Names rows;
    // Walks the whole cursor from First and leaves it at Eof.
    for (data.First(); !data.Eof(); data.Next())
      rows.push_back(data.FieldByName("ID").DisplayText() + " " +
                     data.FieldByName("NAZWA").DisplayText() + " " +
                     data.FieldByName("CENA").DisplayText() + " " +
                     data.FieldByName("DATA").DisplayText());
    return rows;
  }

  static void ExpectArranged(TJSQLClientDataSet& data) {
    ASSERT_TRUE(data.Active());
    EXPECT_EQ(FieldNames(data), (Names{"CENA", "ID", "NAZWA", "ILOSC", "DATA", "WAGA"}));
    EXPECT_EQ(data.FieldByName("NAZWA").DisplayLabel(), "Nazwa towaru");
    EXPECT_EQ(data.FieldByName("NAZWA").DisplayWidth(), 25);
    EXPECT_FALSE(data.FieldByName("WAGA").Visible());
    EXPECT_TRUE(data.FieldByName("ILOSC").Visible());
    TField& sum = data.FieldByName("SUMILOSC");
    EXPECT_EQ(sum.DisplayLabel(), "Razem sztuk");
    EXPECT_EQ(sum.Tag(), data.FieldByName("ILOSC").Index() + 1);
    // The sum of ILOSC is 10 + 9 + 12 + 10 = 41.
    EXPECT_EQ(sum.AsString(), "41");
    EXPECT_EQ(Rows(data),
              (Names{"4 Łożysko żółte 12,500 zł 31.01.2025"_a, "2 Nakrętka 0,100 zł 30.11.2026"_a,
                     "3 Śruba 0,300 zł 02.12.2026"_a, "1 Śruba 0,250 zł 01.12.2026"_a}));
  }

  TComponent form{nullptr};
  TSQLConnection* connection = nullptr;
  TJSQLClientDataSet* goods = nullptr;
};

TEST_F(ViewPropsServerTest, TheViewSurvivesCloseAndOpen) {
  goods->Open();
  ASSERT_TRUE(goods->FieldsFromCollection());
  Arrange(*goods);
  goods->Close();
  // Close writes the sort state and the sum's linked field into the props container, and the next
  // Open restores the view from them.
  EXPECT_EQ(goods->PropsContainer()->IndexInfo, "NAZWA=0;ILOSC=1;");
  EXPECT_EQ(goods->PropsContainer()->AggFields()->Items(0)->LinkedFieldName, "ILOSC");
  goods->Open();
  ExpectArranged(*goods);
  const AnsiString sortIndex = goods->IndexName();
  goods->Close(); // and once more, from what the last open restored
  goods->Open();
  ExpectArranged(*goods);
  // every open with a sort makes a new temporary index
  EXPECT_NE(goods->IndexName(), sortIndex);
  // rfind with position 0 matches only at the start, so this checks that the index name begins
  // with "CURRENT_SORT_".
  EXPECT_EQ(goods->IndexName().rfind("CURRENT_SORT_", 0), 0u);
}

TEST_F(ViewPropsServerTest, TheProfileTextRestoresTheViewOfAnotherDataSetAndANamedContainer) {
  goods->Open();
  Arrange(*goods);
  const WideString text = goods->PropsContainer()->GetStoredText();

  TJSQLClientDataSet* other = Goods("cdsInne");
  other->Open();
  // The text carries the whole view to a data set with a different name, and the view survives
  // that data set's own close and open.
  other->PropsContainer()->SetStoredText(text);
  ExpectArranged(*other);
  other->Close();
  other->Open();
  ExpectArranged(*other);

  TJSQLClientDataSet* third = Goods("cdsTrzeci");
  third->Open();
  TDataSetPropsContainer named(nullptr);
  named.SetName("WidokTowarow");
  // A separately named container bound to a third data set applies the same text.
  named.Bind(third);
  named.SetStoredText(text);
  ExpectArranged(*third);
}

TEST_F(ViewPropsServerTest, ADamagedTextRaisesAClearErrorAndLeavesTheDataSetAsItWas) {
  goods->Open();
  Arrange(*goods);
  const AnsiString good = WideToAnsi(goods->PropsContainer()->GetStoredText());
  TJSQLClientDataSet* other = Goods("cdsInne");
  other->Open();
  const Names fields = FieldNames(*other), rows = Rows(*other);
  const struct {
    AnsiString text;
    const char* named; // what the error must point at
  } damaged[] = {
      {StringReplace(good, "DisplayWidth = 25", "DisplayWidth = 25 +", 0), "wierszu"},
      {StringReplace(good, "IndexInfo", "IndexInform", 0), "IndexInform"},
  };
  // Each damaged text must be refused with a message containing its marker. The fields, rows and
  // the default label (the field name) must stay as they were before the attempt.
  for (const auto& [text, named] : damaged) {
    try {
      other->PropsContainer()->SetStoredText(AnsiToWide(text));
      ADD_FAILURE() << "accepted:\n" << text;
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(named), AnsiString::npos) << error.Message();
    }
    EXPECT_EQ(FieldNames(*other), fields);
    EXPECT_EQ(Rows(*other), rows);
    EXPECT_EQ(other->FieldByName("NAZWA").DisplayLabel(), "NAZWA");
  }
  // the data set closes and opens as before
  other->Close();
  // Reopening after the refused texts still gives the original fields and rows, so nothing from
  // them was stored.
  other->Open();
  EXPECT_EQ(FieldNames(*other), fields);
  EXPECT_EQ(Rows(*other), rows);
}

} // namespace
