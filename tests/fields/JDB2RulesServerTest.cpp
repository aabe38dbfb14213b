/*
 * Reads validation rules and their conditions from database tables through TJmValidationRules and
 * checks them against a person view, then builds a tree through TDBTreeController. The fixture
 * recreates the rule, condition, person and tree tables on one connection, and Query makes named
 * TJSQLClientDataSet views owned by the form. In the first test, setting the rules on the view
 * opens the rule table. Rules of mode 1 block a Post with their messages joined, and the rule of
 * mode 2 refuses a field value when it is set. The second test inserts children and a sibling with
 * generated GUID keys, applies them, reopens the view and finds them under their parents.
 */
#include "dataset/JDBClient.h"
#include "fields/JDB2.h"
#include "support/DatabaseFixture.h"

#include <gtest/gtest.h>

// Rules and trees kept where a plant keeps them: rule and ruleset rows read from the test database
// by the system's SQL data sets, and a tree table whose new rows get GUIDs, applied and read back.
namespace {

class RulesServerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Both tables share this column list, and warunki adds ruleset_guid in front of it. The rule
    // on uprawnienia is tied to the {DOROSLY} ruleset, and one rule names brak_pola, a column that
    // osoby does not have.
    const char* ruleColumns = "fieldname VARCHAR(40), validation_rule_type VARCHAR(20),"
                              " validation_rule VARCHAR(40), condition_ruleset_guid VARCHAR(38),"
                              " err_message VARCHAR(80), rule_mode INT";
    Admin().ResetTestDatabase({
        "CREATE TABLE reguly (lp INT PRIMARY KEY, " + AnsiString(ruleColumns) + ")",
        "CREATE TABLE warunki (lp INT PRIMARY KEY, ruleset_guid VARCHAR(38), " +
            AnsiString(ruleColumns) + ")",
        Utf8ToAnsi("INSERT INTO reguly VALUES"
                   " (1, 'nazwisko', 'not_null', '', '', 'Podaj nazwisko.', 1),"
                   " (2, 'wiek', 'LESS', '150', '', 'Wiek ponad 150 lat?', 1),"
                   " (3, 'uprawnienia', 'NOT_EMPTY', '', '{DOROSLY}', 'Dorosły musi mieć "
                   "uprawnienia.', 1),"
                   " (4, 'nazwisko', 'LENGTH_MAX', '2', '', 'Nazwisko za krótkie.', 2),"
                   " (5, 'brak_pola', 'NOT_NULL', '', '', 'Nigdy.', 1)"),
        "INSERT INTO warunki VALUES"
        " (1, '{DOROSLY}', 'wiek', 'GREATER_EQ', '18', '', '', 1)",
        "CREATE TABLE osoby (id INT PRIMARY KEY, nazwisko VARCHAR(30), wiek INT,"
        " uprawnienia VARCHAR(20))",
        Utf8ToAnsi("INSERT INTO osoby VALUES (1, 'Żółkiewski', 40, 'suwnica')"),
        "CREATE TABLE drzewo (ID VARCHAR(38) PRIMARY KEY, ParentID VARCHAR(38), nazwa VARCHAR(20))",
        Utf8ToAnsi("INSERT INTO drzewo VALUES ('K', NULL, 'Zakład'), ('H1', 'K', 'Hala 1')"),
    });
    connection = new TSQLConnection(&form);
    SetTestConnectionParams(*connection);
  }

  // Every view shares the fixture's connection and is owned by the form, so none of them is freed
  // by the test.
  TJSQLClientDataSet* Query(const char* name, const char* text) {
    auto* data = new TJSQLClientDataSet(&form);
    data->SetName(name);
    data->SetSQLConnection(connection);
    data->SetCommandText(text);
    return data;
  }

  TComponent form{nullptr};
  TSQLConnection* connection = nullptr;
};

TEST_F(RulesServerTest, RulesReadFromTheDatabaseGuardPostsAndFields) {
  // Validation stays on only for the life of this object.
  const ScopedValidationRules enabled(true);
  auto* rules = new TJmValidationRules(&form);
  rules->SetRulesDataSet(Query("cdsReguly", "SELECT * FROM reguly ORDER BY lp"));
  rules->SetConditionsDataSet(Query("cdsWarunki", "SELECT * FROM warunki ORDER BY lp"));
  TJSQLClientDataSet* people = Query("cdsOsoby", "SELECT * FROM osoby ORDER BY id");
  people->SetRules(rules); // opens the closed rule table
  ASSERT_TRUE(rules->RulesDataSet()->Active());
  // Only nazwisko is listed, and it is the one field with a mode-2 rule.
  ASSERT_EQ(rules->FieldsWithRules().Count(), 1);
  EXPECT_EQ(rules->FieldsWithRules().Strings(0), "nazwisko");
  people->Open();
  ASSERT_TRUE(people->Active());

  people->Append();
  people->FieldByName("id").SetAsInteger(2);
  // The mode-2 rule refuses "X" as soon as it is set, and the field keeps its null value.
  EXPECT_THROW(people->FieldByName("nazwisko").SetAsString("X"), Exception); // a mode-2 rule
  EXPECT_TRUE(people->FieldByName("nazwisko").IsNull());
  people->FieldByName("wiek").SetAsInteger(200);
  try {
    people->Post();
    FAIL() << "a record breaking its rules must not be posted";
  } catch (const Exception& e) {
    // Each broken rule adds its message followed by CRLF, in rule order. The uprawnienia rule is
    // counted because its condition wiek >= 18 holds for 200, and the brak_pola rule adds nothing.
    EXPECT_EQ(e.Message(), Utf8ToAnsi("Podaj nazwisko.\r\nWiek ponad 150 lat?\r\n"
                                      "Dorosły musi mieć uprawnienia.\r\n"));
  }
  // A refused Post leaves the record in insert state with its values, so it can be corrected and
  // posted again.
  EXPECT_EQ(people->State(), dsInsert);
  people->FieldByName("nazwisko").SetAsString(Utf8ToAnsi("Łęcka"));
  people->FieldByName("wiek").SetAsInteger(30); // an adult: the conditioned rule applies
  // With wiek 30 the condition holds, so the empty uprawnienia field blocks the Post.
  EXPECT_THROW(people->Post(), Exception);
  people->FieldByName("wiek").SetAsInteger(12); // a child: it does not
  people->Post();
  ASSERT_EQ(people->ApplyUpdates(0), 0);

  TJSQLClientDataSet* check =
      Query("cdsSprawdzenie", "SELECT nazwisko, wiek FROM osoby WHERE id = 2");
  check->Open();
  ASSERT_EQ(check->RecordCount(), 1);
  EXPECT_EQ(check->FieldByName("nazwisko").AsString(), Utf8ToAnsi("Łęcka"));
  EXPECT_EQ(check->FieldByName("wiek").AsInteger(), 12);
}

TEST_F(RulesServerTest, ChildrenGetGuidsAndTheirParentsAndComeBackFromTheServer) {
  TJSQLClientDataSet* tree = Query("cdsDrzewo", "SELECT * FROM drzewo");
  // With ID_is_AutoUniqueString set, each inserted node gets a generated string key. The checks
  // below expect it to be 38 characters long and wrapped in braces.
  TDBTreeController& controller = *tree->TreeController();
  controller.SetIDField("ID");
  controller.SetParentIDField("ParentID");
  controller.SetID_is_AutoUniqueString(true);
  controller.SetActive(true);
  tree->Open();
  // The index is set after the open, and Locate then makes H1 the current record, which becomes
  // the parent of the first child.
  tree->SetIndexFieldNames("ParentID;ID");
  ASSERT_TRUE(tree->Locate("ID", Variant("H1"), {}));
  controller.InsertChild(nullptr);
  const AnsiString line = tree->FieldByName("ID").AsString();
  tree->Edit();
  tree->FieldByName("nazwa").SetAsString(Utf8ToAnsi("Linia łożysk"));
  tree->Post();
  // The second child goes under the new line, because InsertChild works from the current record,
  // which is now the line.
  controller.InsertChild(nullptr);
  const AnsiString station = tree->FieldByName("ID").AsString();
  // The sibling takes the same parent as the current station, which is the line.
  controller.InsertSibling(nullptr);
  const AnsiString secondStation = tree->FieldByName("ID").AsString();
  ASSERT_EQ(tree->ApplyUpdates(0), 0);

  tree->Close();
  tree->Open();
  const struct {
    AnsiString id, parent;
  } expected[] = {{line, "H1"}, {station, line}, {secondStation, line}};
  for (const auto& node : expected) {
    SCOPED_TRACE(node.id.c_str());
    EXPECT_EQ(node.id.size(), 38u);
    EXPECT_TRUE(node.id.starts_with("{") && node.id.ends_with("}"));
    ASSERT_TRUE(tree->Locate("ID", Variant(node.id), {}));
    EXPECT_EQ(tree->FieldByName("ParentID").AsString(), node.parent);
  }
  // The 2 seeded rows plus the 3 inserted ones give 5, so nothing was applied twice.
  EXPECT_EQ(tree->RecordCount(), 5);
  ASSERT_TRUE(tree->Locate("ID", Variant(line), {}));
  EXPECT_EQ(tree->FieldByName("nazwa").AsString(), Utf8ToAnsi("Linia łożysk"));
}

} // namespace
