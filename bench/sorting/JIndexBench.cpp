/*
 * Sorts a million generated rows held in a client data set through the sort agent, by the float
 * alone and by the float and then the name. Each iteration clears the sort off the clock first.
 * The baselines stable-sort precomputed keys that carry the row index, so equal keys stay in
 * natural order. Rows() is built once and shared by the source and the baselines, so every side
 * sorts identical values.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/rtl/TextRoutines.h"
#include "sorting/JIndex.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// A million rows sorted through the agent, each time from natural order, beside std::stable_sort of
// (key, row) pairs made beforehand from the same values: the float, the text's Polish collation
// key.
namespace {

constexpr int kRows = 1'000'000;

struct Row {
  double amount;
  // Converted once when the rows are made, so neither side pays for UTF-8 conversion while
  // sorting.
  AnsiString name; // Windows-1250
};

// Seed 7 fixes the sequence, and in each braced row the amount draws before the name. Amount takes
// 500 values in quarter steps, so about 2,000 rows share each amount and the second field settles
// most comparisons.
std::vector<Row> MakeRows() {
  std::mt19937 random(7);
  static const char* kNames[] = {"Żółć Łukasz",  "Wójcik Małgorzata", "Łęcki Ścibor", "Nowak Anna",
                                 "Kowalski Jan", "Zieliński Piotr",   "Adamska Ewa"};
  std::vector<Row> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i)
    rows.push_back(
        {static_cast<double>(random() % 500) / 4,
         Utf8ToAnsi(std::string(kNames[random() % 7]) + " " + std::to_string(random() % 1000))});
  return rows;
}

// A function-local static builds the million rows on first use only; later benchmarks reuse them.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = MakeRows();
  return rows;
}

// Hands the prepared rows to the client through the provider link.
class TRowSource : public TDataSet {
 public:
  using TDataSet::TDataSet;

 protected:
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    FieldDefs().Add("Amount", ftFloat);
    FieldDefs().Add("Name", ftString, 40);
  }
  // Reads the shared rows, so the client holds the same values the baselines sort.
  void LoadRecords() override {
    std::vector<TFieldValue> values(2);
    for (const Row& row : Rows()) {
      values[0] = {false, 0, row.amount, {}};
      values[1] = {false, 0, 0, row.name};
      MutableRecords().Append(values);
    }
  }
};

struct Goods {
  // The source is opened before the client so the client's Open has records to take. The agent is
  // attached last, once the client holds the rows.
  Goods() {
    auto* source = new TRowSource(&owner);
    auto* provider = new TDataSetProvider(&owner);
    provider->SetDataSet(source);
    client = new TClientDataSet(&owner);
    client->SetProvider(provider);
    source->Open();
    client->Open();
    agent.SetDataSet(client);
  }
  TComponent owner{nullptr};
  TClientDataSet* client;
  TDBSortAgent agent;
};

void SortOneField(benchmark::State& state) {
  Goods goods;
  for (auto _ : state) {
    state.PauseTiming();
    // Clearing runs paused, so each timed sort starts from natural order.
    goods.agent.ClearSort();
    state.ResumeTiming();
    goods.agent.SortByFields("Amount", 0, false);
  }
}

void SortOneField_Baseline(benchmark::State& state) {
  std::vector<std::pair<double, int>> keys;
  for (int i = 0; i < kRows; ++i)
    keys.emplace_back(Rows()[static_cast<std::size_t>(i)].amount, i);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = keys;
    state.ResumeTiming();
    // The comparator looks only at the amount, so the index keeps ties in input order, as
    // stable_sort guarantees.
    std::stable_sort(copy.begin(), copy.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(copy.data());
  }
}

void SortTwoFields(benchmark::State& state) {
  Goods goods;
  for (auto _ : state) {
    state.PauseTiming();
    goods.agent.ClearSort();
    state.ResumeTiming();
    // The baseline's comparator for this sort orders Amount ascending and the Name key descending.
    goods.agent.ApplySortState("Amount=0;Name=1;");
  }
}

void SortTwoFields_Baseline(benchmark::State& state) {
  std::vector<std::tuple<double, AnsiString, int>> keys;
  for (int i = 0; i < kRows; ++i) {
    const Row& row = Rows()[static_cast<std::size_t>(i)];
    AnsiString key;
    // The collation key is computed outside timing, so the baseline compares prepared keys where
    // the agent works from the stored text.
    AppendCollationKey(key, row.name);
    keys.emplace_back(row.amount, std::move(key), i);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = keys;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) {
      if (std::get<0>(a) != std::get<0>(b))
        return std::get<0>(a) < std::get<0>(b);
      // Reversed comparison: equal amounts are ordered by descending collation key; equal keys
      // fall back to stable input order.
      return std::get<1>(a) > std::get<1>(b);
    });
    benchmark::DoNotOptimize(copy.data());
  }
}

} // namespace

BENCHMARK(SortOneField)->Unit(benchmark::kMillisecond);
BENCHMARK(SortOneField_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(SortTwoFields)->Unit(benchmark::kMillisecond);
BENCHMARK(SortTwoFields_Baseline)->Unit(benchmark::kMillisecond);
