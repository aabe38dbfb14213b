#include "fields/JDB.h"
#include "platform/db/DataSet.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

// Translate over a 100,000-row translation table, every text found under its own context, beside
// a hash map of the same keys.
namespace {

constexpr int kRows = 100'000;

struct Entry {
  AnsiString context, text, translation;
};

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> list;
    list.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
      list.push_back({"formularz" + std::to_string(i % 50),
                      "Żółta etykieta nr "_a + std::to_string(i),
                      "Yellow label " + std::to_string(i)});
    return list;
  }();
  return entries;
}

// The table as a server would deliver it, filled in one go.
class TTranslationTable : public TDataSet {
 public:
  TTranslationTable() : TDataSet(nullptr) {}

 protected:
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    FieldDefs().Add("GUID", ftString, 38);
    FieldDefs().Add("context", ftString, 100);
    FieldDefs().Add("from_lang", ftString, 10);
    FieldDefs().Add("to_lang", ftString, 10);
    FieldDefs().Add("fromstr", ftMemo);
    FieldDefs().Add("tostr", ftMemo);
  }
  void LoadRecords() override {
    std::vector<TFieldValue> values(6);
    for (const Entry& entry : Entries()) {
      values[0] = {false, 0, 0, "{00000000-0000-0000-0000-000000000000}"};
      values[1] = {false, 0, 0, entry.context};
      values[2] = {false, 0, 0, "pl"};
      values[3] = {false, 0, 0, "en"};
      values[4] = {false, 0, 0, entry.text};
      values[5] = {false, 0, 0, entry.translation};
      MutableRecords().Append(values);
    }
  }
};

class TBenchLanguages : public TAppLanguagesDBPersist {
 public:
  explicit TBenchLanguages(TDataSet* table) : table_(table) {}

 protected:
  void OpenDataSet() override { SetDataSet(table_); }

 private:
  TDataSet* table_;
};

struct Query {
  WideString context, text;
};

// The entries in a shuffled order, as wide texts, the form the service is asked in.
const std::vector<Query>& Queries() {
  static const std::vector<Query> queries = [] {
    std::vector<Query> list;
    for (const Entry& entry : Entries())
      list.push_back({AnsiToWide(entry.context), AnsiToWide(entry.text)});
    std::shuffle(list.begin(), list.end(), std::mt19937(42));
    return list;
  }();
  return queries;
}

// 100,000 calls of Translate into `language`, each under the context its text has a row in.
void TranslateEveryText(benchmark::State& state, const char16_t* language) {
  TranslationColumns() = {"context", "from_lang", "to_lang", "fromstr", "tostr"};
  TTranslationTable table;
  table.Open();
  auto service = TAppLanguagesDBPersist::Create<TBenchLanguages>(&table);
  WideString result;
  service->Translate(u"x", language, u"", result); // the lookups are made on first use
  for (auto _ : state)
    for (const Query& query : Queries()) {
      service->Translate(query.text, language, query.context, result);
      benchmark::DoNotOptimize(result);
    }
  state.SetItemsProcessed(state.iterations() * kRows);
  TranslationColumns() = {};
}

void Translate(benchmark::State& state) {
  TranslateEveryText(state, u"en");
}

// Texts without a row in the language: each call asks exactly and ignoring case, with and
// without context.
void TranslateMissing(benchmark::State& state) {
  TranslateEveryText(state, u"de");
}

void Translate_Baseline(benchmark::State& state) {
  std::unordered_map<WideString, WideString> map;
  for (const Entry& entry : Entries())
    map.emplace(u"en\x1F" + AnsiToWide(entry.context) + u"\x1F" + AnsiToWide(entry.text),
                AnsiToWide(entry.translation));
  WideString result;
  for (auto _ : state)
    for (const Query& query : Queries()) {
      const auto found = map.find(u"en\x1F" + query.context + u"\x1F" + query.text);
      result = found == map.end() ? query.text : found->second;
      benchmark::DoNotOptimize(result);
    }
  state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(Translate)->Unit(benchmark::kMillisecond);
BENCHMARK(Translate_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(TranslateMissing)->Unit(benchmark::kMillisecond);
