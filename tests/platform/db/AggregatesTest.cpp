/*
 * Checks that aggregate fields over a client data set stay equal to a fresh recomputation of the
 * shown rows through appends, deletes, edits, undos, filters, cancels and merges, and that
 * malformed or unresolvable expressions make the open fail. The fixture attaches ten active
 * aggregate fields, each named by its own expression, before any test calls CreateDataSet.
 * Recompute walks the cursor to total the shown rows, and ExpectCurrent compares each field, found
 * by its position in the expression list, against those totals. A random test repeats the
 * comparison after many mixed changes under a filter.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/db/Expression.h"
#include "platform/db/FieldTypes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// What an aggregate should show, recomputed from the rows the cursor shows.
struct Recomputed {
  // count, amountSum and priceSum take every shown row; qtyCount, qtyMin, qtyMax, qtySum and
  // productSum take only rows whose Qty is not null.
  long long count = 0, qtyCount = 0, qtySum = 0, qtyMin = 0, qtyMax = 0;
  // Long double keeps the float totals close to what the aggregates compute; ExpectCurrent still
  // compares them with a relative tolerance.
  long double amountSum = 0, productSum = 0;
  long long priceSum = 0; // currency raw
};

class AggregatesTest : public testing::Test {
 protected:
  void SetUp() override {
    data.FieldDefs().Add("Qty", ftInteger);
    data.FieldDefs().Add("Amount", ftFloat);
    data.FieldDefs().Add("Price", ftBCD);
    data.FieldDefs().Add("Group", ftInteger);
    // The order matters: ExpectCurrent reads the fields by position, so index 0 is COUNT(*), 4 is
    // AVG(Qty), 7 is SUM(Qty * Amount), 8 is MAX(Qty) - MIN(Qty) and 9 is COUNT(Qty).
    const char* expressions[] = {"COUNT(*)",   "SUM(Qty)",          "MIN(Qty)",
                                 "MAX(Qty)",   "AVG(Qty)",          "SUM(Amount)",
                                 "SUM(Price)", "SUM(Qty * Amount)", "MAX(Qty) - MIN(Qty)",
                                 "COUNT(Qty)"};
    for (const char* expression : expressions) {
      // Each field is constructed with the data set and made active before it is attached, so its
      // expression is in place when a test later calls CreateDataSet.
      auto* field = new TAggregateField(&data);
      field->SetFieldName(expression);
      field->SetExpression(expression);
      field->SetActive(true);
      field->SetDataSet(&data);
      fields.push_back(field);
    }
  }

  // Appends and posts one row; an empty qty leaves Qty null while every other field is set.
  void Add(std::optional<int> qty, double amount, int group) {
    data.Append();
    if (qty)
      data.FieldByName("Qty").SetAsInteger(*qty);
    data.FieldByName("Amount").SetAsFloat(amount);
    // Price holds the same amount as currency in raw units of amount times 10000, so 1.5 becomes a
    // raw 15000.
    data.FieldByName("Price").SetAsCurrency(Currency::FromRaw(amount * 10000));
    data.FieldByName("Group").SetAsInteger(group);
    data.Post();
  }

  Recomputed Recompute() {
    Recomputed r;
    // The walk moves the cursor, so the record number is kept and restored; a number of 0 or less,
    // as on an empty set, is not restored.
    const TRowId keep = data.RecNo();
    for (data.First(); !data.Eof(); data.Next()) {
      ++r.count;
      const double amount = data.FieldByName("Amount").AsFloat();
      r.amountSum += amount;
      r.priceSum += data.FieldByName("Price").AsCurrency().Raw;
      if (data.FieldByName("Qty").IsNull())
        continue;
      const long long qty = data.FieldByName("Qty").AsInteger();
      // The first non-null Qty seeds both extremes, since qtyMin and qtyMax start at 0 and a plain
      // min or max would keep that 0.
      r.qtyMin = r.qtyCount ? std::min(r.qtyMin, qty) : qty;
      r.qtyMax = r.qtyCount ? std::max(r.qtyMax, qty) : qty;
      ++r.qtyCount;
      r.qtySum += qty;
      r.productSum += qty * static_cast<long double>(amount);
    }
    if (keep > 0)
      data.SetRecNo(static_cast<int>(keep));
    return r;
  }

  // With no non-null Qty every Qty-based aggregate must be null; the Amount and Price sums are
  // compared only when some row is shown.
  void ExpectCurrent(const std::string& when) {
    const Recomputed r = Recompute();
    const auto value = [&](int i) {
      return fields[static_cast<std::size_t>(i)]->Value();
    };
    EXPECT_EQ(value(0), Variant(r.count)) << when;
    EXPECT_EQ(value(9), Variant(r.qtyCount)) << when;
    if (r.qtyCount == 0) {
      for (int i : {1, 2, 3, 4, 7, 8})
        EXPECT_TRUE(value(i).IsNull()) << when << " " << i;
    } else {
      EXPECT_EQ(value(1), Variant(r.qtySum)) << when;
      EXPECT_EQ(value(2), Variant(r.qtyMin)) << when;
      EXPECT_EQ(value(3), Variant(r.qtyMax)) << when;
      // AVG(Qty) must equal the integer sum divided by the count of non-null values, so rows with
      // null Qty do not lower it.
      EXPECT_DOUBLE_EQ(value(4).AsExtended(), static_cast<double>(r.qtySum) / r.qtyCount) << when;
      EXPECT_NEAR(value(7).AsExtended(), r.productSum, 1e-9 * (1 + std::fabs(r.productSum)))
          << when;
      EXPECT_EQ(value(8).AsInt64(), r.qtyMax - r.qtyMin) << when;
    }
    if (r.count > 0) {
      EXPECT_NEAR(value(5).AsExtended(), r.amountSum, 1e-9 * (1 + std::fabs(r.amountSum))) << when;
      EXPECT_EQ(value(6), Variant(Currency::FromRaw(r.priceSum))) << when;
    }
  }

  TClientDataSet data{nullptr};
  std::vector<TAggregateField*> fields;
};

// Starts with the empty set, where the Qty-based aggregates must be null; each later step changes
// the rows once and compares every aggregate again.
TEST_F(AggregatesTest, StayCurrentThroughEveryKindOfChange) {
  data.CreateDataSet();
  ExpectCurrent("empty");
  Add(5, 1.5, 1);
  Add(std::nullopt, 2.25, 2); // Nulls are skipped
  Add(-3, 0.1, 1);
  Add(9, 0.2, 2);
  ExpectCurrent("appended");
  // Merging makes these four rows the base that the later CancelUpdates returns to.
  data.MergeChangeLog();
  ASSERT_TRUE(data.Locate("Qty", 9, {}));
  data.Delete(); // the maximum goes: the next one takes its place
  ExpectCurrent("maximum deleted");
  data.First();
  data.Edit();
  data.FieldByName("Qty").SetAsInteger(-7);
  data.Post();
  ExpectCurrent("edited");
  // The edit had made -7 the minimum and -3 the maximum; undoing it brings 5 back as the maximum.
  data.UndoLastChange(true);
  ExpectCurrent("undone");
  // Only the Group 1 rows, Qty 5 and -3, stay shown, so every aggregate covers two rows.
  data.SetFilter("Group = 1");
  data.SetFiltered(true);
  ExpectCurrent("filtered");
  data.Append();
  data.FieldByName("Qty").SetAsInteger(100);
  data.FieldByName("Group").SetAsInteger(2); // posted, but not shown
  data.Post();
  ExpectCurrent("filtered away");
  data.SetFiltered(false);
  ExpectCurrent("unfiltered");
  // CancelUpdates drops everything since the merge: the deleted 9 comes back and the appended 100
  // goes.
  data.CancelUpdates();
  ExpectCurrent("cancelled");
  data.MergeChangeLog();
  ExpectCurrent("merged");

  // An inactive field shows null while the set is open; reactivating it brings the sum back before
  // the format check.
  fields[1]->SetActive(false);
  EXPECT_TRUE(fields[1]->Value().IsNull()) << "inactive";
  fields[1]->SetActive(true);
  // The rows now hold Qty 5, null, -3 and 9, so SUM(Qty) is 11 and the format shows it with a
  // comma as the decimal separator.
  fields[1]->SetDisplayFormat("0.00");
  EXPECT_EQ(fields[1]->DisplayText(), "11,00");
  // Once the set is closed, the field has no value and its display text is empty.
  data.Close();
  EXPECT_TRUE(fields[1]->Value().IsNull()) << "closed";
  EXPECT_EQ(fields[1]->DisplayText(), "");
}

// Builds 500 rows, about one in ten with null Qty, hides Group 0, then applies 100000 random
// changes: a delete, an add or an undo each about one time in twenty, otherwise an edit of Qty or
// Amount that sometimes also changes Group and so moves the row in or out of the filter. The
// aggregates are compared at steps 0, 25000, 50000 and 75000 and after the last step.
TEST_F(AggregatesTest, ManyRandomEditsMatchARecompute) {
  data.CreateDataSet();
  // A fixed seed makes every run take the same changes, so a failure repeats.
  std::mt19937 random(11);
  const auto pick = [&](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  for (int i = 0; i < 500; ++i)
    Add(pick(10) ? std::optional<int>(pick(2000) - 1000) : std::nullopt, pick(1000) / 7.0, pick(3));
  data.SetFilter("Group <> 0");
  data.SetFiltered(true);
  for (int i = 0; i < 100000; ++i) {
    const int what = pick(20);
    if (what == 0 && !data.IsEmpty()) {
      // RecNo is 1-based, so 1 + pick(count) reaches any shown row.
      data.SetRecNo(1 + pick(data.RecordCount()));
      data.Delete();
    } else if (what == 1) {
      Add(pick(2000) - 1000, pick(1000) / 3.0, pick(3));
    } else if (what == 2) {
      data.UndoLastChange(false);
    } else if (!data.IsEmpty()) {
      data.SetRecNo(1 + pick(data.RecordCount()));
      data.Edit();
      if (pick(2))
        data.FieldByName("Qty").SetAsInteger(pick(2000) - 1000);
      else
        data.FieldByName("Amount").SetAsFloat(pick(1000) / 9.0);
      if (pick(10) == 0)
        data.FieldByName("Group").SetAsInteger(pick(3));
      data.Post();
    }
    if (i % 25000 == 0)
      ExpectCurrent("edit " + std::to_string(i));
  }
  ExpectCurrent("after all edits");
}

// Each case builds a fresh set with only Qty and one aggregate; CreateDataSet must throw and leave
// the set closed. The message must hold either a 1-based character position, such as 5 for the ')'
// of SUM() where an argument is missing, or the name of the field at fault: Brak, which no
// definition has, or Qty used outside any aggregate.
TEST(Aggregates, AMalformedExpressionNamesThePositionAndAMissingFieldFailsTheOpen) {
  const struct {
    const char* expression;
    const char* expected; // in the message
  } cases[] = {
      {"SUM(Qty", "pozycji 4"},     {"SUM(Qty +)", "pozycji 11"}, // the argument ends at its ")"
      {"SUM(Qty) +", "pozycji 11"}, {"SUM()", "pozycji 5"},
      {"SUM(Brak)", "Brak"},        {"Qty + 1", "Qty"},
  };
  for (const auto& c : cases) {
    TClientDataSet data(nullptr);
    data.FieldDefs().Add("Qty", ftInteger);
    auto* field = new TAggregateField(&data);
    field->SetFieldName("S");
    field->SetExpression(c.expression);
    field->SetActive(true);
    field->SetDataSet(&data);
    try {
      data.CreateDataSet();
      // Reached only when the open did not throw.
      ADD_FAILURE() << c.expression << " opened";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
          << c.expression << ": " << error.what();
    }
    EXPECT_FALSE(data.Active());
  }
}

} // namespace
