#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

// What keeping five aggregates current costs per edit: the same edits timed with the aggregates
// active and inactive, the difference reported; the baseline recomputes the five in a plain loop
// over the rows, as a data set without upkeep would after each edit.
namespace {

constexpr int kEditsPerIteration = 1000;

struct Data {
  explicit Data(int rows) {
    set.FieldDefs().Add("Qty", ftInteger);
    set.FieldDefs().Add("Amount", ftFloat);
    for (const char* expression :
         {"SUM(Qty)", "MIN(Qty)", "MAX(Qty)", "AVG(Amount)", "SUM(Amount)"}) {
      auto* field = new TAggregateField(&set);
      field->SetFieldName(expression);
      field->SetExpression(expression);
      field->SetActive(true);
      field->SetDataSet(&set);
      fields.push_back(field);
    }
    set.CreateDataSet();
    set.SetLogChanges(false);
    for (int i = 0; i < rows; ++i) {
      set.Append();
      set.FieldByName("Qty").SetAsInteger(i % 1000);
      set.FieldByName("Amount").SetAsFloat(i / 7.0);
      set.Post();
    }
  }
  // Seconds for the edits.
  double Edit(std::mt19937& random) {
    std::uniform_int_distribution<int> row(1, set.RecordCount()), qty(0, 999);
    TField& field = set.FieldByName("Qty");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEditsPerIteration; ++i) {
      set.SetRecNo(row(random));
      set.Edit();
      field.SetAsInteger(qty(random));
      set.Post();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  void SetActive(bool active) {
    for (TAggregateField* field : fields)
      field->SetActive(active);
  }

  TClientDataSet set{nullptr};
  std::vector<TAggregateField*> fields;
};

void Upkeep(benchmark::State& state, int rows) {
  Data data(rows);
  std::mt19937 random(3);
  for (auto _ : state) {
    data.SetActive(true);
    const double active = data.Edit(random);
    data.SetActive(false);
    const double inactive = data.Edit(random);
    state.SetIterationTime(std::max(active - inactive, 1e-9));
  }
  data.SetActive(true);
  benchmark::DoNotOptimize(data.fields[0]->Value());
}

void Recompute(benchmark::State& state, int rows) {
  Data data(rows);
  data.SetActive(false);
  const TRecordStore& records = data.set.Records();
  for (auto _ : state) {
    for (int edit = 0; edit < kEditsPerIteration; ++edit) {
      long long sum = 0, min = 0, max = 0, count = 0;
      double amount = 0;
      for (const TRowId row : data.set.CursorRows()) {
        TFieldData qty, value;
        if (records.Get(row, 0, qty)) {
          sum += qty.Int;
          min = count ? std::min<long long>(min, qty.Int) : qty.Int;
          max = count ? std::max<long long>(max, qty.Int) : qty.Int;
          ++count;
        }
        if (records.Get(row, 1, value))
          amount += value.Float;
      }
      benchmark::DoNotOptimize(sum + min + max);
      benchmark::DoNotOptimize(amount / static_cast<double>(count));
    }
  }
}

void AggregateUpkeep10000(benchmark::State& state) {
  Upkeep(state, 10000);
}
void AggregateUpkeep10000_Baseline(benchmark::State& state) {
  Recompute(state, 10000);
}
void AggregateUpkeep100000(benchmark::State& state) {
  Upkeep(state, 100000);
}
void AggregateUpkeep100000_Baseline(benchmark::State& state) {
  Recompute(state, 100000);
}

} // namespace

// 100 iterations of 1,000 edits: 100,000 edits each way. The manual time's name keeps the shared
// main from pairing these with their baselines: divide the times by hand.
BENCHMARK(AggregateUpkeep10000)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(AggregateUpkeep10000_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(AggregateUpkeep100000)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(AggregateUpkeep100000_Baseline)->Unit(benchmark::kMicrosecond);
