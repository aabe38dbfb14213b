/*
 * Posts 100,000 records into a client data set with a rule component attached, and the same posts
 * with no component attached. The rules and their conditions are rows in two client data sets that
 * the component is pointed at. Each iteration builds a fresh people table and drops it outside the
 * timed region, so only the appends, field sets and posts are measured.
 */
#include "dataset/JDBClient.h"
#include "fields/JDB2Rules.h"
#include "platform/db/ClientDataSet.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

// 100,000 valid posts into a client data set checked against 20 record rules (two of them under a
// condition ruleset, in the second case) beside the same posts without rules.
namespace {

constexpr int kPosts = 100'000;

// Both rule tables have this shape. Only the conditions table starts with a 38-character
// ruleset_guid column; both then have five 40-character text columns and an integer rule_mode.
std::unique_ptr<TClientDataSet> RuleTable(bool withRuleset) {
  auto table = std::make_unique<TClientDataSet>(nullptr);
  if (withRuleset)
    table->FieldDefs().Add("ruleset_guid", ftString, 38);
  for (const char* column : {"fieldname", "validation_rule_type", "validation_rule",
                             "condition_ruleset_guid", "err_message"})
    table->FieldDefs().Add(column, ftString, 40);
  table->FieldDefs().Add("rule_mode", ftInteger);
  table->CreateDataSet();
  return table;
}

// Appends and posts one rule row. An omitted condition leaves condition_ruleset_guid empty, and
// every row gets the same error message and rule_mode 1.
void AddRule(TClientDataSet& table, const char* field, const char* type, const char* operand,
             const char* condition = "") {
  table.Append();
  table.FieldByName("fieldname").SetAsString(field);
  table.FieldByName("validation_rule_type").SetAsString(type);
  table.FieldByName("validation_rule").SetAsString(operand);
  table.FieldByName("condition_ruleset_guid").SetAsString(condition);
  table.FieldByName("err_message").SetAsString("zle");
  table.FieldByName("rule_mode").SetAsInteger(1);
  table.Post();
}

struct TRuledPosts {
  explicit TRuledPosts(bool conditioned) {
    // Five passes of four rules make the twenty rules. Only in pass zero, and only when
    // conditioned, are the LENGTH_MIN and GREATER_EQ rules tied to the ADULT ruleset, so exactly
    // two rules carry a condition.
    for (int i = 0; i < 5; ++i) {
      AddRule(*rules, "Name", "NOT_NULL", "");
      AddRule(*rules, "Name", "LENGTH_MIN", "30", i < 1 && conditioned ? "ADULT" : "");
      AddRule(*rules, "Age", "GREATER_EQ", "0", i < 1 && conditioned ? "ADULT" : "");
      AddRule(*rules, "Age", "LESS", "150");
    }
    conditions->Append();
    conditions->FieldByName("ruleset_guid").SetAsString("ADULT");
    conditions->FieldByName("fieldname").SetAsString("Age");
    conditions->FieldByName("validation_rule_type").SetAsString("GREATER_EQ");
    conditions->FieldByName("validation_rule").SetAsString("18");
    conditions->FieldByName("rule_mode").SetAsInteger(1);
    conditions->Post();
    component.SetRulesDataSet(rules.get());
    component.SetConditionsDataSet(conditions.get());
  }
  // Member initializers run before the constructor body, so both tables exist when the body fills
  // them. The component is declared last, so it is destroyed first, while the tables it points at
  // still exist.
  std::unique_ptr<TClientDataSet> rules = RuleTable(false);
  std::unique_ptr<TClientDataSet> conditions = RuleTable(true);
  TJmValidationRules component{nullptr};
};

void Posts(benchmark::State& state, TJmValidationRules* rules) {
  // This is held for the whole run, across every iteration.
  const ScopedValidationRules enabled(true);
  for (auto _ : state) {
    state.PauseTiming();
    auto people = std::make_unique<TJClientDataSet>(nullptr);
    people->FieldDefs().Add("Name", ftString, 30);
    people->FieldDefs().Add("Age", ftInteger);
    // Rules are attached before the table is created; the baselines pass nullptr here.
    people->SetRules(rules);
    people->CreateDataSet();
    state.ResumeTiming();
    for (int i = 0; i < kPosts; ++i) {
      people->Append();
      people->FieldByName("Name").SetAsString("Jan Kowalski");
      people->FieldByName("Age").SetAsInteger(i % 100);
      people->Post();
    }
    state.PauseTiming();
    people.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
}

void PostsWithRules(benchmark::State& state) {
  TRuledPosts ruled(false);
  Posts(state, &ruled.component);
}

void PostsWithRules_Baseline(benchmark::State& state) {
  Posts(state, nullptr);
}

void PostsWithConditionedRules(benchmark::State& state) {
  TRuledPosts ruled(true);
  Posts(state, &ruled.component);
}

void PostsWithConditionedRules_Baseline(benchmark::State& state) {
  Posts(state, nullptr);
}

} // namespace

BENCHMARK(PostsWithRules)->Unit(benchmark::kMillisecond);
BENCHMARK(PostsWithRules_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(PostsWithConditionedRules)->Unit(benchmark::kMillisecond);
BENCHMARK(PostsWithConditionedRules_Baseline)->Unit(benchmark::kMillisecond);
