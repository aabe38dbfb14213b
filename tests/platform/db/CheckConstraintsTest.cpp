/*
 * Checks record-level and field-level check constraints on a client data set: which expression
 * forms pass or refuse a post for given empty and filled values, that a field's own message is the
 * one raised, that a constraint which cannot be parsed or resolved refuses every post and is named
 * in the message, and that disabling lasts through an open. The parameterized test builds a fresh
 * three-field set for each case, adds one constraint, fills one appended record and posts it.
 */
#include "platform/db/CheckConstraints.h"

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

namespace {

// One record posted against one constraint text: the constraint forms a rules component builds,
// with the empty and the filled values that decide them.
struct ConstraintCase {
  const char* constraint;
  const char* name; // "" stores Null, as a string field does
  Variant amount;   // Null or a number
  bool day;         // whether the date is set
  // When false, the post must throw and leave the record in insert state.
  bool passes;
};

class CheckConstraintsTest : public testing::TestWithParam<ConstraintCase> {
 protected:
  void SetUp() override {
    data.FieldDefs().Add("Name", ftString, 20);
    data.FieldDefs().Add("Amount", ftFloat);
    data.FieldDefs().Add("Day", ftDate);
    data.CreateDataSet();
  }

  // Leaves the appended record unposted so the test posts it under its constraint; Amount goes
  // through SetValue, so a Null variant stores no value.
  void Fill(const ConstraintCase& c) {
    data.Append();
    data.FieldByName("Name").SetAsString(c.name);
    data.FieldByName("Amount").SetValue(c.amount);
    if (c.day)
      data.FieldByName("Day").SetAsDateTime(EncodeDate(2026, 12, 13));
  }

  TClientDataSet data{nullptr};
};

TEST_P(CheckConstraintsTest, PostPassesOrIsRefused) {
  const ConstraintCase& c = GetParam();
  data.Constraints().Add()->SetCustomConstraint(c.constraint);
  Fill(c);
  if (c.passes) {
    EXPECT_NO_THROW(data.Post());
    EXPECT_EQ(data.RecordCount(), 1);
  } else {
    // Staying in dsInsert means nothing was stored and the record can still be corrected and
    // posted.
    EXPECT_THROW(data.Post(), EDatabaseError);
    EXPECT_EQ(data.State(), dsInsert);
  }
}

// Declared at namespace scope before the instantiation that uses it.
const Variant kNull = Variant::Null();

// Against a Null Amount the cases expect =, < and >= to fail and <> to pass; against a Null Name,
// = 'a' fails while <> 'a' passes. In the wrapped forms a Null Amount fails Amount > 10, so the
// NOT side holds and the post passes.
INSTANTIATE_TEST_SUITE_P(
    Forms, CheckConstraintsTest,
    testing::Values(ConstraintCase{"Name IS NOT NULL", "", 1, true, false},
                    ConstraintCase{"Name IS NOT NULL", "a", 1, true, true},
                    ConstraintCase{"Day IS NOT NULL", "a", 1, false, false},
                    ConstraintCase{"Day IS NOT NULL", "a", 1, true, true},
                    ConstraintCase{"Name <> ''", "", 1, true,
                                   false}, // the empty text is kept as Null
                    ConstraintCase{"Name <> ''", "a", 1, true, true},
                    ConstraintCase{"Name = 'a'", "", 1, true, false},
                    ConstraintCase{"Name <> 'a'", "", 1, true, true},
                    ConstraintCase{"Amount = 5", "a", kNull, true, false},
                    ConstraintCase{"Amount = 5", "a", 5, true, true},
                    ConstraintCase{"Amount = 5", "a", 4, true, false},
                    ConstraintCase{"Amount <> 5", "a", kNull, true, true},
                    ConstraintCase{"Amount < 5", "a", kNull, true, false},
                    ConstraintCase{"Amount <= 5", "a", 5, true, true},
                    ConstraintCase{"Amount > 5", "a", 5, true, false},
                    ConstraintCase{"Amount >= 5", "a", kNull, true, false},
                    ConstraintCase{"Amount >= 5", "a", 6, true, true},
                    // a wrapped constraint bites only where its condition holds
                    ConstraintCase{"NOT (Amount > 10) OR (Name <> '')", "", 20, true, false},
                    ConstraintCase{"NOT (Amount > 10) OR (Name <> '')", "", 5, true, true},
                    ConstraintCase{"NOT (Amount > 10) OR (Name <> '')", "", kNull, true, true},
                    ConstraintCase{"NOT (Amount > 10) OR (Name <> '')", "b", 20, true, true},
                    ConstraintCase{"NOT (Name = 'x') OR (Day IS NOT NULL)", "x", 1, false, false},
                    ConstraintCase{"NOT (Name = 'x') OR (Day IS NOT NULL)", "", 1, false, true}));

// Each round sets the rule through one property and clears the other, so both the custom and the
// imported constraint must raise exactly the field's error message for an appended record whose
// Name was never set; Cancel ends the insert before the next round.
TEST(CheckConstraints, FieldConstraintsUseTheFieldsMessage) {
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("Name", ftString, 20);
  data.CreateDataSet();
  TField& name = data.FieldByName("Name");
  for (const bool imported : {false, true}) {
    name.SetCustomConstraint(imported ? "" : "Name <> ''");
    name.SetImportedConstraint(imported ? "Name <> ''" : "");
    name.SetConstraintErrorMessage("Podaj nazwę."_a);
    data.Append();
    try {
      data.Post();
      ADD_FAILURE() << "an empty name was posted";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.Message(), "Podaj nazwę."_a);
    }
    data.Cancel();
  }
}

// One rule object is reused: a syntax error, a field that does not exist, and an unknown field in
// the second branch of an OR whose first branch holds for Amount 1 must each refuse the post with
// the constraint text in the message.
TEST(CheckConstraints, ABrokenConstraintRefusesThePostNamingIt) {
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("Amount", ftFloat);
  data.CreateDataSet();
  TCheckConstraint* rule = data.Constraints().Add();
  for (const char* text : {"Amount >", "Missing = 1", "Amount > 0 OR Missing = 1"}) {
    rule->SetCustomConstraint(text);
    data.Append();
    data.FieldByName("Amount").SetAsFloat(1);
    try {
      data.Post();
      ADD_FAILURE() << text << " let the post through";
    } catch (const EDatabaseError& error) {
      EXPECT_NE(error.Message().find(text), AnsiString::npos) << error.what();
    }
    data.Cancel();
  }
  rule->SetCustomConstraint("Amount > 0"); // a changed text is parsed anew
  data.Append();
  data.FieldByName("Amount").SetAsFloat(1);
  EXPECT_NO_THROW(data.Post());
}

// Two disables before the open leave checking off after CreateDataSet, and both need a matching
// enable before a negative Amount is refused again.
TEST(CheckConstraints, AnOpenKeepsTheDisabledChecking) {
  TClientDataSet data(nullptr);
  data.FieldDefs().Add("Amount", ftFloat);
  data.Constraints().Add()->SetCustomConstraint("Amount > 0");
  data.DisableConstraints();
  data.DisableConstraints();
  data.CreateDataSet();
  EXPECT_FALSE(data.EngineChecksConstraints());
  data.Append();
  data.FieldByName("Amount").SetAsFloat(-1);
  EXPECT_NO_THROW(data.Post());
  data.EnableConstraints();
  data.EnableConstraints();
  data.Append();
  data.FieldByName("Amount").SetAsFloat(-1);
  EXPECT_THROW(data.Post(), EDatabaseError);
}

} // namespace
