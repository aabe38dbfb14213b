/*
 * For each test the fixture rebuilds the towary table with three rows, connects a TSQLConnection
 * and points a TJSQLClientDataSet at a select of that table. Tests fill the set's
 * field-definitions collection through Define before opening it. Opening builds fields from the
 * collection, and closing drops them again. The source query carries a mirror of the fields and
 * their provider flags, which the tests read back through SourceQuery. One test redirects the
 * connection through a FaultProxy to cut a request, and one runs a stored procedure on the demo
 * database.
 */
#include "dataset/JDBClient.h"
#include "dataset/SQLErrorLog.h"
#include "fields/JDB2.h"
#include "platform/db/FieldTypes.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"

#include <gtest/gtest.h>

// Client data sets whose fields come from their field-definitions collection, against the test
// database: listed columns in the collection's order with its settings and classes, the rest
// hidden, summaries, and the query kept in step with the client.
namespace {

class FieldModelServerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Row 2 is null in every column but id, which gives the tests their cases of empty display
    // texts.
    Admin().ResetTestDatabase({
        "CREATE TABLE towary (id INT PRIMARY KEY, nazwa VARCHAR(10), cena DOUBLE,"
        " kwota DECIMAL(10,2), chwila DATETIME, opis TEXT, `Nr ewid.` INT, czas DOUBLE)",
        Utf8ToAnsi("INSERT INTO towary VALUES"
                   " (1, 'Żuraw', 2.5, 10.25, '2026-12-01 10:00:00', 'łańcuch', 7, 9.5),"
                   " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                   " (3, 'Ćwiek', 2530, -1.50, '1999-12-31 23:59:59', 'ó', 3, 0.5)"),
    });
    // The connection and the data set are owned by form, so they are freed with the fixture.
    connection = new TSQLConnection(&form);
    Connect(TestParams().Port);
    goods = new TJSQLClientDataSet(&form);
    goods->SetName("cdsTowary");
    goods->SetSQLConnection(connection);
    goods->SetCommandText("SELECT * FROM towary ORDER BY id");
  }

  // Closing first makes the new parameters take effect on the next open; the proxy test uses this
  // to route the connection through another port.
  void Connect(unsigned port) {
    connection->Close();
    SetTestConnectionParams(*connection, port);
  }

  // Appends a collection item for the given column; only FieldName is set, so the other settings
  // keep their defaults.
  TFieldDefsItem* Define(const char* name) {
    TFieldDefsItem* item = goods->FieldDefsCollection()->Add();
    item->FieldName = name;
    return item;
  }

  // nazwa grown to 40 and labelled, czas a duration, cena a length, two summaries.
  void DefineGoods() {
    TFieldDefsItem* czas = Define("czas");
    czas->SetDataType(ftFloat);
    czas->TimeOptions()->SetActive(true);
    TFieldDefsItem* nazwa = Define("nazwa");
    nazwa->SetDataType(ftString);
    nazwa->Size = 40;
    nazwa->SetDisplayLabel("Nazwa towaru");
    // Written in capitals, yet the built field is named cena, so items match columns regardless of
    // letter case.
    TFieldDefsItem* cena = Define("CENA");
    cena->NumericCalculator()->SetMultiplyFormat(mfMetr);
    cena->SummaryOptions()->AggActive = true;
    cena->SummaryOptions()->FooterKind = jskSum;
    Define("kwota");
    Define("chwila")->DisplayFormat = "d MMMMM yyyy";
    TFieldDefsItem* ewid = Define("Nr ewid.");
    ewid->SummaryOptions()->AggActive = true;
    ewid->SummaryOptions()->FooterKind = jskSum;
  }

  // The number of error-log lines, sampled before and after an open to measure what that open
  // added.
  std::size_t LoggedLines() const { return ErrorLog()->Lines().size(); }

  TComponent form{nullptr};
  TSQLConnection* connection = nullptr;
  TJSQLClientDataSet* goods = nullptr;
};

// Field names in the data set's own order, which is what the ordering checks compare.
std::vector<AnsiString> FieldNames(const TDataSet& data) {
  std::vector<AnsiString> names;
  for (const TField* field : data.Fields())
    names.push_back(field->FieldName());
  return names;
}

TEST_F(FieldModelServerTest, TheCollectionBuildsOrdersAndDressesTheFields) {
  DefineGoods();
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_TRUE(goods->FieldsFromCollection());
  // The fields follow the collection's order, and id and opis, which have no item, are not among
  // them.
  EXPECT_EQ(FieldNames(*goods),
            (std::vector<AnsiString>{"czas", "nazwa", "cena", "kwota", "chwila", "Nr ewid."}));
  EXPECT_NE(dynamic_cast<TJFloatField*>(goods->FindField("czas")), nullptr);
  EXPECT_NE(dynamic_cast<TJStringField*>(goods->FindField("nazwa")), nullptr);
  EXPECT_NE(dynamic_cast<TJFMTBCDField*>(goods->FindField("kwota")), nullptr);
  EXPECT_NE(dynamic_cast<TJSQLTimeStampField*>(goods->FindField("chwila")), nullptr);
  EXPECT_EQ(goods->FieldByName("nazwa").DisplayLabel(), "Nazwa towaru");
  EXPECT_EQ(goods->FieldByName("nazwa").Size(), 40);

  // first row: Polish text, a duration, a length and a date in genitive
  EXPECT_EQ(goods->FieldByName("nazwa").AsString(), "Żuraw"_a);
  // The duration shows with a comma decimal separator and the unit's text, and the length shows
  // with its unit mark.
  EXPECT_EQ(goods->FieldByName("czas").DisplayText(), "9,5  godz.");
  EXPECT_EQ(goods->FieldByName("cena").DisplayText(), "2,5m");
  EXPECT_EQ(goods->FieldByName("chwila").DisplayText(), "1 grudnia 2026");
  // the summaries over "Nr ewid." and cena
  ASSERT_EQ(goods->AggregateFields().size(), 2u);
  // The sums skip row 2's nulls: cena gives 2.5 + 2530 = 2532.5, and Nr ewid. gives 7 + 3 = 10.
  EXPECT_EQ(goods->FieldByName("SUMCENA").Value(), Variant(2532.5));
  EXPECT_EQ(goods->FieldByName("SUMNr ewid.").AsString(), "10");

  goods->Next(); // nulls
  EXPECT_EQ(goods->FieldByName("czas").DisplayText(), "");
  EXPECT_EQ(goods->FieldByName("cena").DisplayText(), "");
  EXPECT_EQ(goods->FieldByName("chwila").DisplayText(), "");

  // a text of forty letters fits the grown field
  const AnsiString forty(40, 'x');
  goods->Edit();
  goods->FieldByName("nazwa").SetAsString(forty);
  // A typed duration is parsed back to hours: 2 hours 15 minutes becomes 2.25.
  goods->FieldByName("czas").SetText("2 godz 15 min");
  goods->Post();
  EXPECT_EQ(goods->FieldByName("nazwa").AsString(), forty);
  EXPECT_DOUBLE_EQ(goods->FieldByName("czas").AsFloat(), 2.25);

  // Closing drops the built fields and summaries and clears FieldsFromCollection; the next open
  // builds the same six fields and two summaries again.
  goods->Close();
  EXPECT_EQ(goods->Fields().Count(), 0);
  EXPECT_TRUE(goods->AggregateFields().empty());
  EXPECT_FALSE(goods->FieldsFromCollection());
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_EQ(goods->Fields().Count(), 6);
  EXPECT_EQ(goods->AggregateFields().size(), 2u);
}

TEST_F(FieldModelServerTest, AWildcardKeepsTheOtherColumnsAndAbsentOnesAreMarked) {
  // Two items name the same column in different letter case, and the first one supplies the
  // field's settings.
  Define("nazwa")->SetDisplayLabel("Pierwsza");
  Define("NAZWA")->SetDisplayLabel("Druga"); // the first item of a name wins
  TFieldDefsItem* gone = Define("brak");
  Define("*");
  goods->Open();
  ASSERT_TRUE(goods->Active());
  // The wildcard keeps all eight columns. The item for the absent column brak is marked with
  // NoExists 1, while the found nazwa item gets 0.
  EXPECT_EQ(goods->Fields().Count(), 8);
  EXPECT_EQ(gone->NoExists, 1);
  EXPECT_EQ(goods->FieldByName("nazwa").DisplayLabel(), "Pierwsza");
  EXPECT_EQ(goods->FieldDefsCollection()->Items(0)->NoExists, 0);
}

TEST_F(FieldModelServerTest, AnEmptyCollectionStaysEmptyAndTakesTheFieldsOverOnRequest) {
  // An empty collection opens with default fields, cena as a TJFloatField among them, and gives
  // the collection no items.
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_FALSE(goods->FieldsFromCollection());
  EXPECT_EQ(goods->FieldDefsCollection()->Count(), 0) << "default fields gave no definitions";
  EXPECT_NE(dynamic_cast<TJFloatField*>(goods->FindField("cena")), nullptr);
  // The request is carried out at once and the flag reads false afterwards; it fills one item per
  // field, nazwa with the size 10 of its VARCHAR(10) column.
  goods->SetLoadFieldDefsFromFields(true);
  EXPECT_FALSE(goods->LoadFieldDefsFromFields());
  ASSERT_EQ(goods->FieldDefsCollection()->Count(), 8);
  EXPECT_EQ(goods->FieldDefsCollection()->Items(1)->FieldName, "nazwa");
  EXPECT_EQ(goods->FieldDefsCollection()->Items(1)->Size, 10);
  goods->Close();
  // The next open builds its fields from the items just taken over.
  goods->Open(); // now from the collection
  EXPECT_TRUE(goods->FieldsFromCollection());
  EXPECT_EQ(goods->Fields().Count(), 8);
}

TEST_F(FieldModelServerTest, PersistentFieldsIgnoreTheCollectionAndTheQueryTakesTheirFlags) {
  // Persistent fields take precedence over the collection, so the cena item is ignored and only
  // these two fields exist, with the source query mirroring them.
  auto* name = new TStringField(&form);
  name->SetFieldName("nazwa");
  name->SetSize(10);
  name->SetDataSet(goods);
  auto* id = new TIntegerField(&form);
  id->SetFieldName("id");
  id->SetProviderFlags({pfInUpdate, pfInWhere, pfInKey});
  id->SetDataSet(goods);
  Define("cena");
  goods->SetUpdateMode(upWhereKeyOnly);
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_FALSE(goods->FieldsFromCollection());
  EXPECT_EQ(FieldNames(*goods), (std::vector<AnsiString>{"nazwa", "id"}));
  EXPECT_EQ(FieldNames(goods->SourceQuery()), (std::vector<AnsiString>{"nazwa", "id"}));
  EXPECT_TRUE(goods->SourceQuery().FieldByName("id").ProviderFlags().Contains(pfInKey));

  // Flags changed after opening still reach the query's mirror, which ApplyUpdates, reporting 0
  // errors, shows it used.
  name->SetProviderFlags({pfInUpdate}); // no longer in the WHERE of other modes
  goods->Edit();
  name->SetAsString("Kołek"_a);
  goods->Post();
  EXPECT_EQ(goods->ApplyUpdates(0), 0);
  EXPECT_EQ(goods->SourceQuery().FieldByName("nazwa").ProviderFlags(), TProviderFlags{pfInUpdate});
  goods->Close();
  // Reopening reads back the value that was saved.
  goods->Open();
  EXPECT_EQ(goods->FieldByName("nazwa").AsString(), "Kołek"_a);
}

TEST_F(FieldModelServerTest, ACutDefinitionsRequestIsLoggedAndTheNextOpenWorks) {
  // The connection goes through a proxy that can cut the next request carrying the given text.
  FaultProxy proxy("127.0.0.1", TestParams().Port);
  Connect(proxy.Port());
  DefineGoods();
  connection->Open();
  proxy.CutOnNextRequest(false, "towary");
  const std::size_t before = LoggedLines();
  // A cut request during the definitions stage makes the open fail without raising: the set stays
  // closed with no fields, and the failure is written to the error log.
  EXPECT_NO_THROW(goods->Open());
  EXPECT_FALSE(goods->Active());
  EXPECT_EQ(LoggedLines(), before + 12) << "one failed open, one block";
  EXPECT_EQ(goods->Fields().Count(), 0);
  // The same set opens normally on the next try, through the same proxy.
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_EQ(goods->Fields().Count(), 6);
}

TEST_F(FieldModelServerTest, AProcedureRunsOnceForAnOpenThatBuildsItsFields) {
  // The stored procedure lives in the demo database, so the connection takes that database and its
  // user and password.
  const TConnectParams demo = DemoParams();
  connection->Params().SetValue("DataBase", demo.Database);
  connection->Params().SetValue("User_Name", demo.User);
  connection->Params().SetValue("Password", demo.Password);
  // The procedure is prepared with an init action and a code before the set calls its select
  // action.
  connection->ExecuteDirect("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  connection->ExecuteDirect("CALL pr_k_zad_barcode('DLG.put.code', 'ZL/2026/0001', '', '')");
  goods->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  Define("Title")->SetDisplayLabel("Zadanie");
  Define("Msg");
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_EQ(FieldNames(*goods), (std::vector<AnsiString>{"Title", "Msg"}));
  EXPECT_EQ(goods->FieldByName("Title").AsString(), "Rama spawana – seria próbna"_a);
  int selects = 0;
  // The session's procedure calls are counted since the marker, for the code used here.
  for (const ProcedureCall& call : Admin().SessionCallsSince(Marker(), "ZL/2026/0001"))
    selects += call.Action == AnsiString("DLG.Select.view.n");
  // Building the fields for this open ran the select action once, not a second time for the field
  // definitions.
  EXPECT_EQ(selects, 1);
}

TEST_F(FieldModelServerTest, AChangedStructureGetsANewMirrorOnTheQuery) {
  Define("nazwa");
  goods->Open();
  ASSERT_TRUE(goods->Active());
  EXPECT_EQ(FieldNames(goods->SourceQuery()), (std::vector<AnsiString>{"nazwa"}));
  goods->Close();
  // The collection and the command text both change between opens, so the structure the query
  // mirrored no longer fits.
  goods->FieldDefsCollection()->Clear();
  Define("cena");
  goods->SetCommandText("SELECT id, cena FROM towary");
  goods->Open();
  ASSERT_TRUE(goods->Active()) << "a stale mirror of nazwa would fail every open";
  // The open rebuilt the query's mirror to match the new cena item.
  EXPECT_EQ(FieldNames(goods->SourceQuery()), (std::vector<AnsiString>{"cena"}));
}

} // namespace
