/*
 * Builds rows from a fixed seed and feeds them to a client data set through a source and a
 * provider. It then times the client's open, measures what its record store holds per record, and
 * times setting a two-field index. Each measurement sits beside a plain vector copy or stable sort
 * over the same values. Fixture owns every component through one owner and opens only the source,
 * so each timed client Open has an open source behind the provider. The baselines call MakeRows
 * again and, with the same seed, get identical values.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

// Loading through the provider link, memory per record and a two-field index, each beside a
// plain C++ baseline over the same values.
namespace {

// The load and memory benchmarks use the smaller count; the index benchmarks use ten times as many
// rows so that sorting dominates.
constexpr int kLoadRows = 100'000;
constexpr int kIndexRows = 1'000'000;

struct Row {
  std::int32_t id;
  std::string name;
  double amount;
  std::int64_t price; // currency-scaled
  std::int32_t day;
  double stamp;
  std::string code;
  bool flag;
};

// Seed 42 makes every call produce the same rows. In a braced list the random() calls run left to
// right, so each field draws from the same position of the sequence every time. Amount takes 500
// values in quarter steps from 0 to 124.75, so equal amounts are common and the index's second
// field decides ties.
std::vector<Row> MakeRows(int count) {
  std::mt19937 random(42);
  static const char* kNames[] = {"Żółć Łukasz",  "Wójcik Małgorzata", "Łęcki Ścibor", "Nowak Anna",
                                 "Kowalski Jan", "Zieliński Piotr",   "Adamska Ewa"};
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    rows.push_back({i, std::string(kNames[random() % 7]) + " " + std::to_string(random() % 1000),
                    static_cast<double>(random() % 500) / 4, static_cast<std::int64_t>(random()),
                    739000 + static_cast<std::int32_t>(random() % 1000),
                    6.4e13 + static_cast<double>(random()), "ZL/" + std::to_string(random() % 9999),
                    (random() & 1) != 0});
  return rows;
}

// Counts only the payload: fixed-size fields by sizeof and strings by their character count,
// without std::string's own overhead. This is the denominator of memory_ratio.
std::size_t RawSize(const Row& row) {
  return sizeof row.id + row.name.size() + sizeof row.amount + sizeof row.price + sizeof row.day +
         sizeof row.stamp + row.code.size() + sizeof row.flag;
}

// A source whose records come from prepared rows.
class TRowSource : public TDataSet {
 public:
  // rows_ is a reference, so the vector must outlive the source; Fixture declares rows ahead of
  // owner so it is destroyed after it.
  TRowSource(TComponent* owner, const std::vector<Row>& rows) : TDataSet(owner), rows_(rows) {}

 protected:
  // The eight definitions are in the order LoadRecords fills values 0 to 7. Changing one list
  // without the other misassigns values.
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    FieldDefs().Add("ID", ftInteger);
    FieldDefs().Add("Name", ftString, 40);
    FieldDefs().Add("Amount", ftFloat);
    FieldDefs().Add("Price", ftBCD);
    FieldDefs().Add("Day", ftDate);
    FieldDefs().Add("Stamp", ftDateTime);
    FieldDefs().Add("Code", ftString, 20);
    FieldDefs().Add("Flag", ftBoolean);
  }
  void LoadRecords() override {
    // One vector of eight is reused for every row, and each slot is fully reassigned before
    // Append. Integer, BCD, date and boolean values go in the second member, floats in the third
    // and strings in the fourth, with the first member false each time.
    std::vector<TFieldValue> values(8);
    for (const Row& row : rows_) {
      values[0] = {false, row.id, 0, {}};
      values[1] = {false, 0, 0, row.name};
      values[2] = {false, 0, row.amount, {}};
      values[3] = {false, row.price, 0, {}};
      values[4] = {false, row.day, 0, {}};
      values[5] = {false, 0, row.stamp, {}};
      values[6] = {false, 0, 0, row.code};
      values[7] = {false, row.flag, 0, {}};
      MutableRecords().Append(values);
    }
  }

 private:
  const std::vector<Row>& rows_;
};

struct Fixture {
  // rows is initialized before the constructor body runs, because it is declared first; TRowSource
  // keeps a reference to it.
  explicit Fixture(int count) : rows(MakeRows(count)) {
    source = new TRowSource(&owner, rows);
    provider = new TDataSetProvider(&owner);
    provider->SetDataSet(source);
    client = new TClientDataSet(&owner);
    client->SetProvider(provider);
    source->Open();
  }
  std::vector<Row> rows;
  TComponent owner{nullptr};
  TRowSource* source;
  TDataSetProvider* provider;
  TClientDataSet* client;
};

void ProviderLoad(benchmark::State& state) {
  Fixture fixture(kLoadRows);
  for (auto _ : state) {
    fixture.client->Open();
    benchmark::DoNotOptimize(fixture.client->RecordCount());
    // Close runs off the clock, so only Open and the record count are timed; items processed
    // counts records loaded.
    state.PauseTiming();
    fixture.client->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLoadRows);
}

void ProviderLoad_Baseline(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(kLoadRows);
  for (auto _ : state) {
    std::vector<Row> copy;
    copy.reserve(rows.size());
    // Each push_back copies both strings of the Row, the nearest plain counterpart of loading
    // every field.
    for (const Row& row : rows)
      copy.push_back(row);
    benchmark::DoNotOptimize(copy.data());
    state.PauseTiming();
    // Assigning an empty vector frees the copy off the clock, so the next iteration allocates
    // afresh as the client does.
    copy = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLoadRows);
}

void MemoryPerRecord(benchmark::State& state) {
  Fixture fixture(kLoadRows);
  fixture.client->Open();
  std::size_t raw = 0;
  for (const Row& row : fixture.rows)
    raw += RawSize(row);
  const TRecordStore& store = fixture.client->Records();
  // the arena, the block pointer and the row id of every record, and the cursor's row list
  const std::size_t held = store.ArenaBytes() + kLoadRows * (sizeof(void*) + 2 * sizeof(TRowId));
  // The loop only satisfies the framework; the counters below do not depend on it, and one
  // iteration is registered.
  for (auto _ : state)
    benchmark::DoNotOptimize(held);
  state.counters["bytes_per_record"] = static_cast<double>(held) / kLoadRows;
  state.counters["raw_bytes_per_record"] = static_cast<double>(raw) / kLoadRows;
  // A ratio above 1 means the store keeps more bytes than the raw payload.
  state.counters["memory_ratio"] = static_cast<double>(held) / static_cast<double>(raw);
}

void IndexTwoFields(benchmark::State& state) {
  Fixture fixture(kIndexRows);
  fixture.client->Open();
  for (auto _ : state) {
    // Clearing the index with an empty list runs paused, so every timed call builds the two-field
    // index from none.
    fixture.client->SetIndexFieldNames("Amount;Name");
    state.PauseTiming();
    fixture.client->SetIndexFieldNames("");
    state.ResumeTiming();
  }
}

void IndexTwoFields_Baseline(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(kIndexRows);
  // Keys are built once; each iteration copies them off the clock. std::pair compares the amount
  // and then the name bytewise, and stable_sort keeps ties in row order.
  std::vector<std::pair<double, std::string>> keys;
  for (const Row& row : rows)
    keys.emplace_back(row.amount, row.name);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = keys;
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}

} // namespace

BENCHMARK(ProviderLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(ProviderLoad_Baseline)->Unit(benchmark::kMillisecond);
// The counters are computed once from a loaded store, so a single iteration suffices.
BENCHMARK(MemoryPerRecord)->Iterations(1);
BENCHMARK(IndexTwoFields)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexTwoFields_Baseline)->Unit(benchmark::kMillisecond);
