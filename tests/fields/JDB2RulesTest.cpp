/*
 * Tests for the validation-rules component. Each test builds a rules table as a client data set
 * with one row per rule: field, rule type, operand, message, mode and condition ruleset. The table
 * is handed to a TJmValidationRules, and CheckRules runs its mode 1 rows against the record being
 * entered into a small people table, collecting one message per broken rule. Condition rulesets
 * come from a second table set with SetConditionsDataSet. BuildConstraints and PrepareRules turn
 * constraint items into expression texts on a data set, and ValidateField checks mode 2 rows one
 * field at a time. A ScopedValidationRules object switches checking on, and a narrower one
 * switches it off, for as long as it lives.
 */
#include "fields/JDB2Rules.h"

#include "dataset/JDBClient.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// One row of a rules table. The defaults give an empty message, mode 1 and no condition ruleset;
// ruleset stays null for rows of a plain rule table.
struct Rule {
  const char* field;
  const char* type;
  const char* operand;
  const char* message = "";
  // Mode 1 rows are what CheckRules(…, 1, …) checks. Mode 2 rows are left to ValidateField and are
  // skipped by a mode 1 check, as the third rule of the ordering test shows.
  int mode = 1;
  const char* condition = "";
  const char* ruleset = nullptr; // set for rows of a condition ruleset
};

// A rule table, or with withRuleset a table of condition rulesets, holding the rows given.
std::unique_ptr<TClientDataSet> RuleTable(std::initializer_list<Rule> rows,
                                          bool withRuleset = false, bool withMode = true) {
  // The table has no owner, so the returned unique_ptr is its only owner; the caller must keep it
  // alive for as long as a rules component points at it.
  auto table = std::make_unique<TClientDataSet>(nullptr);
  // Only a condition-ruleset table gets ruleset_guid, and it goes in front of the other columns.
  if (withRuleset)
    table->FieldDefs().Add("ruleset_guid", ftString, 38);
  table->FieldDefs().Add("fieldname", ftString, 40);
  table->FieldDefs().Add("validation_rule_type", ftString, 20);
  table->FieldDefs().Add("validation_rule", ftString, 100);
  table->FieldDefs().Add("condition_ruleset_guid", ftString, 38);
  table->FieldDefs().Add("err_message", ftString, 200);
  // withMode set to false drops the rule_mode column, which the bad-table test uses to make
  // CheckRules raise.
  if (withMode)
    table->FieldDefs().Add("rule_mode", ftInteger);
  table->CreateDataSet();
  for (const Rule& rule : rows) {
    table->Append();
    if (withRuleset)
      table->FieldByName("ruleset_guid").SetAsString(rule.ruleset ? rule.ruleset : "");
    table->FieldByName("fieldname").SetAsString(rule.field);
    table->FieldByName("validation_rule_type").SetAsString(rule.type);
    table->FieldByName("validation_rule").SetAsString(rule.operand);
    table->FieldByName("condition_ruleset_guid").SetAsString(rule.condition);
    // Messages are written in UTF-8 in the source and converted with Utf8ToAnsi before they are
    // stored.
    table->FieldByName("err_message").SetAsString(Utf8ToAnsi(rule.message));
    if (withMode)
      table->FieldByName("rule_mode").SetAsInteger(rule.mode);
    table->Post();
  }
  return table;
}

// A record being entered into a small table of people, checked against the rules given.
class RulesTest : public testing::Test {
 protected:
  // SetUp leaves people in insert state on one new record with every field null, so each test
  // starts from an empty record it fills itself.
  void SetUp() override {
    people.FieldDefs().Add("Name", ftString, 30);
    people.FieldDefs().Add("Age", ftInteger);
    people.FieldDefs().Add("Born", ftDate);
    people.CreateDataSet();
    people.Append();
  }

  // The move assignment frees any previous table before the component is pointed at the new one,
  // and freeing a table clears the component's reference to it, as the last RulesTest shows.
  void Use(std::unique_ptr<TClientDataSet> table) {
    rulesTable = std::move(table);
    rules.SetRulesDataSet(rulesTable.get());
  }

  // Runs the mode 1 rules without raising and returns whether all of them held. When messages is
  // given, it receives the collected texts, each ending in CR LF, or an empty text on a pass.
  bool Check(AnsiString* messages = nullptr) {
    AnsiString text;
    // The false argument asks CheckRules to report through the result and text only; with true the
    // same messages are raised as an Exception.
    const bool passed = CheckRules(rules, people, 1, false, text);
    if (messages)
      *messages = text;
    return passed;
  }

  // Declared first, so checking is on before the data sets exist and stays on until the component
  // and tables are gone.
  ScopedValidationRules enabled{true};
  TClientDataSet people{nullptr};
  std::unique_ptr<TClientDataSet> rulesTable, conditions;
  // Declared last, so it is destroyed before the tables and the people set it refers to.
  TJmValidationRules rules{nullptr};
};

TEST_F(RulesTest, EachRuleTypePassesAndFailsAsItsNameSays) {
  // Rule type names match regardless of letter case, as not_null shows. A LENGTH_EQ operand is a
  // list split at | or ;, and its items may be padded with spaces or quoted.
  const struct {
    const char* field;
    const char* type;
    const char* operand;
    std::optional<const char*> value; // none: the field stays null
    bool passes;
  } cases[] = {
      {"Name", "NOT_NULL", "", std::nullopt, false},
      {"Name", "not_null", "", "Jan", true},
      {"Age", "EQ", "30", "30", true},
      {"Age", "EQ", "30", "31", false},
      {"Age", "EQ", "30", std::nullopt, false},
      {"Age", "NOT_EQ", "30", std::nullopt, true},
      {"Age", "NOT_EQ", "30", "30", false},
      {"Age", "LESS", "30", "29", true},
      {"Age", "LESS", "30", "30", false},
      {"Age", "LESS_EQ", "30", "30", true},
      {"Age", "GREATER", "30", "31", true},
      {"Age", "GREATER_EQ", "30", "29", false},
      {"Age", "EQ", "trzydzieści", "30", false}, // a number against a text that is none
      {"Name", "GREATER", "9", "10", false},     // a text of digits compares as text
      {"Name", "NOT_EMPTY", "", "", false},
      {"Name", "NOT_EMPTY", "", std::nullopt, false},
      {"Name", "NOT_EMPTY", "", "x", true},
      {"Name", "LENGTH_EQ", "2|4", "ab", true},
      {"Name", "LENGTH_EQ", "2|4", "abc", false},
      {"Name", "LENGTH_EQ", " 2 ; \"4\" ", "abcd", true},
      {"Name", "LENGTH_MAX", "3", "abcd", true}, // at least N, as stored tables expect
      {"Name", "LENGTH_MAX", "3", "ab", false},
      {"Name", "LENGTH_MAX", "3", "abc", true},
      {"Name", "LENGTH_MIN", "3", "ab", true}, // at most N
      {"Name", "LENGTH_MIN", "3", "abcd", false},
      {"Name", "LENGTH_MIN", "3", "abc", true},
      {"Name", "BETWEEN", "1", "", true},    // a type not in the list is inert
      {"Missing", "NOT_NULL", "", "", true}, // so is a field the data set lacks
  };
  // Each case gets a fresh one-rule table and a record whose Name and Age were cleared, so no
  // value or rule carries over from the previous case.
  for (const auto& c : cases) {
    Use(RuleTable({{c.field, c.type, c.operand, "zła wartość"}}));
    people.FieldByName("Name").Clear();
    people.FieldByName("Age").Clear();
    if (c.value)
      people.FieldByName(std::string_view(c.field) == "Missing" ? "Name" : c.field)
          .SetAsString(*c.value);
    AnsiString messages;
    EXPECT_EQ(Check(&messages), c.passes)
        << c.type << " " << c.operand << " " << c.value.value_or("null");
    // A broken rule contributes exactly its message plus CR LF, and a passing rule contributes
    // nothing.
    EXPECT_EQ(messages, c.passes ? ""_a : "zła wartość\r\n"_a) << c.type;
  }
}

TEST_F(RulesTest, FailuresAreListedInTableOrderAndTheFilterIsEmptiedAfterwards) {
  // With Name null and Age 12, the NOT_NULL rule and the GREATER 17 rule both fail. The LESS 200
  // rule is mode 2, so a mode 1 check never looks at it.
  Use(RuleTable({{"Name", "NOT_NULL", "", "Podaj imię."},
                 {"Age", "GREATER", "17", "Tylko dorośli."},
                 {"Age", "LESS", "200", "Nie do wiary.", 2}}));
  people.FieldByName("Age").SetAsInteger(12);
  AnsiString messages;
  EXPECT_FALSE(Check(&messages));
  // Messages come in the order of the table rows, not the order of the fields.
  EXPECT_EQ(messages, "Podaj imię.\r\nTylko dorośli.\r\n"_a);
  // After a check the rules table is left filtered with an empty filter, and the component
  // remembers the data set it checked.
  EXPECT_EQ(rulesTable->Filter(), "");
  EXPECT_TRUE(rulesTable->Filtered());
  EXPECT_EQ(rules.DataSet(), &people);

  try {
    // With the raise flag set, the same two messages become the text of the Exception.
    CheckRules(rules, people, 1, true, messages);
    FAIL() << "the failed check must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Podaj imię.\r\nTylko dorośli.\r\n"_a);
  }

  {
    // While this scope lives, checking is off, so the same broken record passes and yields no
    // messages.
    const ScopedValidationRules off(false);
    EXPECT_TRUE(Check(&messages));
    EXPECT_EQ(messages, "");
  }
  // Turning checking off on this component alone has the same effect, outside any scope.
  rules.SetCheckEnabled(false);
  EXPECT_TRUE(Check());
}

TEST_F(RulesTest, ConditionRulesetsDecideWhetherARuleApplies) {
  // Each rule's last value names a ruleset in the conditions table, and the rule is applied only
  // when that ruleset holds.
  Use(RuleTable({{"Name", "NOT_EMPTY", "", "Podaj imię dorosłego.", 1, "ADULT"},
                 {"Name", "NOT_EMPTY", "", "Nigdy.", 1, "NONE"},
                 {"Name", "NOT_EMPTY", "", "Kowalscy.", 1, "FAMILY"}}));
  // The second argument true adds the ruleset_guid column; ADULT has three rows, and a ruleset
  // holds only when every one of its rows holds.
  conditions = RuleTable({{"Age", "GREATER_EQ", "18", "", 1, "", "ADULT"},
                          {"Missing", "EQ", "1", "", 1, "", "ADULT"}, // holds: no such field
                          {"Born", "ODD", "1", "", 1, "", "ADULT"},   // holds: no such type
                          {"Name", "EQ", "Kowalski|\"Kowalska Anna\"", "", 1, "", "FAMILY"}},
                         true);
  // The conditions table is kept in a fixture member so it outlives every check made here.
  rules.SetConditionsDataSet(conditions.get());
  people.FieldByName("Age").SetAsInteger(40);
  AnsiString messages;
  // At Age 40 all ADULT rows hold, so its NOT_EMPTY rule fails on the null Name. FAMILY's EQ row
  // fails on the null Name, so the FAMILY rule is not applied.
  EXPECT_FALSE(Check(&messages));
  EXPECT_EQ(messages, "Podaj imię dorosłego.\r\n"_a); // "NONE" has no rows: never applied

  // Age 10 breaks GREATER_EQ 18, so ADULT no longer holds and its rule is skipped; with no rule
  // applied, the check passes.
  people.FieldByName("Age").SetAsInteger(10);
  EXPECT_TRUE(Check());

  // A listed operand in a ruleset is "one of these texts", letter case counting.
  const struct {
    const char* name;
    bool holds;
  } names[] = {{"Kowalski", true}, {"Kowalska Anna", true}, {"kowalski", false}, {"Nowak", false}};
  for (const auto& n : names) {
    people.FieldByName("Name").SetAsString(n.name);
    // EvaluateCondition checks a ruleset on its own. A quoted item matches as a whole text, spaces
    // included.
    EXPECT_EQ(EvaluateCondition(rules, people, "FAMILY"), n.holds) << n.name;
  }
  EXPECT_FALSE(EvaluateCondition(rules, people, "NONE"));
}

TEST_F(RulesTest, BadTablesAndOperandsAreClearErrorsThatLeaveTheFilterEmpty) {
  AnsiString messages;
  // With no rules table set, CheckRules raises EDatabaseError instead of passing.
  EXPECT_THROW(CheckRules(rules, people, 1, false, messages), EDatabaseError); // no table

  // LENGTH_MAX needs a number, so a word as operand raises EConvertError, and the filter is still
  // emptied afterwards.
  Use(RuleTable({{"Name", "LENGTH_MAX", "trzy"}}));
  people.FieldByName("Name").SetAsString("abc");
  EXPECT_THROW(Check(), EConvertError);
  EXPECT_EQ(rulesTable->Filter(), "");

  Use(RuleTable({{"Name", "LENGTH_EQ", "2|x"}}));
  people.FieldByName("Name").SetAsString("ab"); // every item is read, even after a match
  EXPECT_THROW(Check(), EConvertError);

  // Without the rule_mode column the check raises, but it still empties the filter and leaves the
  // record's values alone.
  Use(RuleTable({{"Name", "NOT_NULL", ""}}, false, false)); // no rule_mode column
  EXPECT_THROW(Check(), Exception);
  EXPECT_EQ(rulesTable->Filter(), "");
  EXPECT_EQ(people.FieldByName("Name").AsString(), "ab");
}

// Kinds 0 to 6 give fixed operators and keep the value as written, and the field name need not
// exist in the set. Kind 7 depends on the field's type: a string compares with an empty text,
// dates and date-times use IS NOT NULL, and an unknown field becomes the name followed by an
// asterisk. A condition wraps the text as NOT (condition) OR (text), and the Seen case shows that
// the condition false gives no wrapper.
TEST(BuildConstraints, WritesEachKindAndWrapsConditionsThatCanBeFalse) {
  TClientDataSet people(nullptr);
  people.FieldDefs().Add("Name", ftString, 30);
  people.FieldDefs().Add("Born", ftDate);
  people.FieldDefs().Add("Seen", ftDateTime);
  people.CreateDataSet();
  const struct {
    const char* field;
    int kind;
    const char* value;
    const char* condition;
    const char* text; // the item's text afterwards
  } cases[] = {
      {"Name", 0, "", "", "Name IS NOT NULL"},
      {"Age", 1, "5", "", "Age = 5"},
      {"Age", 2, "5", "", "Age <> 5"},
      {"Age", 3, "5", "", "Age < 5"},
      {"Age", 4, "5", "", "Age <= 5"},
      {"Age", 5, "5", "", "Age > 5"},
      {"Age", 6, "'x'", "", "Age >= 'x'"},
      {"Name", 7, "", "", "Name <> ''"},
      {"Born", 7, "", "", "Born IS NOT NULL"},
      {"Seen", 7, "", "false", "Seen IS NOT NULL"},
      {"Missing", 7, "", "", "Missing *"},
      {"Age", 1, "5", "Name = 'A'", "NOT (Name = 'A') OR (Age = 5)"},
      {"Age", 8, "5", "", "stary tekst"}, // no text for other kinds: the item keeps its own
  };
  TJmConstraints constraints(nullptr);
  for (const auto& c : cases) {
    TJmConstraintItem* item = constraints.Add();
    item->SetFieldName(c.field);
    item->SetKind(c.kind);
    item->SetValue(c.value);
    item->SetCondition(c.condition);
    // Every item starts with the same marker text, so the kind 8 row shows which items
    // BuildConstraints leaves untouched.
    item->SetCustomConstraint("stary tekst"_a);
  }
  BuildConstraints(constraints, &people);
  for (int i = 0; i < constraints.Count(); ++i)
    EXPECT_EQ(constraints.Items(i)->CustomConstraint(), cases[i].text) << i;

  // Without a data set, kind 7 cannot see that Born is a date, so item 8 falls back to the name
  // with an asterisk.
  BuildConstraints(constraints, nullptr);
  EXPECT_EQ(constraints.Items(8)->CustomConstraint(), "Born *");
}

TEST_F(RulesTest, OurComponentPreparesConstraintsValidatesFieldsAndForgetsFreedTables) {
  auto table = RuleTable({{"Name", "LENGTH_MAX", "2", "Za krótkie imię.", 2},
                          {"Age", "LESS", "150", "Za dużo lat.", 2},
                          {"Name", "NOT_NULL", "", "Podaj imię.", 1}});
  rules.SetRulesDataSet(table.get());
  // Attached lists each field that has rules once, in order of first appearance, so Name appears
  // once although two rows use it.
  rules.Attached(); // lists the fields checked one by one
  EXPECT_EQ(rules.FieldsWithRules().Lines(), (std::vector<AnsiString>{"Name", "Age"}));
  EXPECT_TRUE(HasRules(rules, &people.FieldByName("Age")));
  EXPECT_FALSE(HasRules(rules, &people.FieldByName("Born")));
  // A null field has no rules rather than raising.
  EXPECT_FALSE(HasRules(rules, nullptr));

  // Appends a constraint item to the component's own collection; the message goes through
  // Utf8ToAnsi like the rule messages.
  const auto add = [&](const char* field, int kind, const char* value, const char* message) {
    TJmConstraintItem* item = rules.Constraints().Add();
    item->SetFieldName(field);
    item->SetKind(kind);
    item->SetValue(value);
    item->SetErrorMessage(Utf8ToAnsi(message));
  };
  add("Age", 3, "150", "Wiek poniżej 150.");
  add("Nickname", 7, "", "Nie do sprawdzenia."); // no such field here
  add("Age", 9, "", "Bez tekstu.");              // a kind without a text
  // PrepareRules copies only items that have a text and whose field exists into people's
  // constraints. The item on the absent field is recorded as rejected under its text, and the kind
  // 9 item, having no text, is dropped without being recorded.
  PrepareRules(rules, people);
  ASSERT_EQ(people.Constraints().Count(), 1);
  EXPECT_EQ(people.Constraints().Items(0)->CustomConstraint(), "Age < 150");
  EXPECT_EQ(people.Constraints().Items(0)->ErrorMessage(), "Wiek poniżej 150."_a);
  EXPECT_EQ(rules.RejectedConstraints().Lines(), (std::vector<AnsiString>{"Nickname *"}));

  // Mode 2 guards one field at a time and leaves mode 1 to the post.
  people.FieldByName("Name").SetAsString("A");
  // The mode 2 LENGTH_MAX 2 rule needs at least two letters, so A is refused and Anna is accepted;
  // the mode 1 NOT_NULL rule is not part of ValidateField.
  EXPECT_THROW(rules.ValidateField(people.FieldByName("Name")), Exception);
  people.FieldByName("Name").SetAsString("Anna");
  EXPECT_NO_THROW(rules.ValidateField(people.FieldByName("Name")));
  people.FieldByName("Age").SetAsInteger(200);
  try {
    rules.ValidateField(people.FieldByName("Age"));
    FAIL() << "a field breaking its rule must raise";
  } catch (const Exception& e) {
    // Age 200 breaks only the LESS 150 rule, so the message holds that rule's text alone.
    EXPECT_EQ(e.Message(), "Za dużo lat.\r\n"_a);
  }

  // Freeing the table clears the component's reference to it, after which RulesAvailable reports
  // no rules.
  table.reset();
  EXPECT_EQ(rules.RulesDataSet(), nullptr);
  EXPECT_FALSE(RulesAvailable(rules));
}

// A client data set of the system with a rules component: constraints from the items, field rules
// before the field's own handler, the record rules before a post; all gone with the component.
TEST(ClientDataSetRules, TheDataSetChecksFieldsAndRecordsWhileItHasRules) {
  const ScopedValidationRules enabled(true);
  // The Name rule is mode 2, so it is checked when the field is set; the Age rule is mode 1, so it
  // is checked when the record is posted.
  auto table = RuleTable({{"Name", "LENGTH_MAX", "2", "Za krótkie imię.", 2},
                          {"Age", "NOT_NULL", "", "Podaj wiek.", 1}});
  auto rules = std::make_unique<TJmValidationRules>(nullptr);
  rules->SetRulesDataSet(table.get());
  // This item becomes the data set's Age < 150 constraint when the set is prepared during
  // CreateDataSet.
  TJmConstraintItem* item = rules->Constraints().Add();
  item->SetFieldName("Age");
  item->SetKind(jrtLess);
  item->SetValue("150");

  // Persistent fields, one with a handler of its own, survive a close and a second preparation.
  TJClientDataSet people(nullptr);
  people.FieldDefs().Add("Name", ftString, 30);
  people.FieldDefs().Add("Age", ftInteger);
  // The persistent fields are owned by people and are freed with it.
  auto* name = new TStringField(&people);
  name->SetFieldName("Name");
  name->SetSize(30);
  name->SetDataSet(&people);
  auto* age = new TIntegerField(&people);
  age->SetFieldName("Age");
  age->SetDataSet(&people);
  int ownCalls = 0;
  // Counts calls to the field's own OnValidate handler, to show that the rules run ahead of it and
  // that it is not called twice.
  struct TCounter : TObject {
    int* calls;
    void Count(TField*) { ++*calls; }
  } counter;
  counter.calls = &ownCalls;
  name->OnValidate = TFieldNotifyEvent(&counter, &TCounter::Count);
  // The rules are set before CreateDataSet so that preparing the set installs both the constraint
  // and the field check.
  people.SetRules(rules.get());
  people.CreateDataSet();
  ASSERT_EQ(people.Constraints().Count(), 1);
  EXPECT_EQ(people.Constraints().Items(0)->CustomConstraint(), "Age < 150");
  people.Close();
  people.CreateDataSet(); // a second preparation must not wrap the rules' handler in itself

  people.Append();
  // A refused value raises from SetAsString, and the field keeps its previous null value.
  EXPECT_THROW(people.FieldByName("Name").SetAsString("A"), Exception);
  EXPECT_TRUE(people.FieldByName("Name").IsNull()); // the field keeps its old value
  people.FieldByName("Name").SetAsString("Anna");
  // The own handler ran for the accepted value only, and once, so a broken rule stops it from
  // running and a second preparation does not chain the rules' handler twice.
  EXPECT_EQ(ownCalls, 1); // after the rules, and once
  try {
    people.Post();
    FAIL() << "a record breaking its rules must not be posted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Podaj wiek.\r\n"_a);
  }
  // A post refused by the rules leaves the set in insert state, so the record can still be
  // corrected.
  EXPECT_EQ(people.State(), dsInsert);
  people.FieldByName("Age").SetAsInteger(200);
  // Once the mode 1 rule holds, the item's constraint still refuses 200, raising EDatabaseError.
  EXPECT_THROW(people.Post(), EDatabaseError); // the constraint from the item
  people.FieldByName("Age").SetAsInteger(30);
  people.Post();
  EXPECT_EQ(people.RecordCount(), 1);

  // Freeing the component clears the set's reference and its constraints, so a one-letter Name
  // posts; the own handler still runs, bringing the count to 2.
  rules.reset(); // freeing the component takes it and its constraints away
  EXPECT_EQ(people.Rules(), nullptr);
  EXPECT_EQ(people.Constraints().Count(), 0);
  people.Append();
  people.FieldByName("Name").SetAsString("B");
  people.Post();
  EXPECT_EQ(ownCalls, 2);
}

} // namespace
