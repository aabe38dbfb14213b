/*
 * Times a duration format tool and an mfMetr multiply-format table against the C library, on a
 * million values each. The durations, their space-free edit texts and the lengths are built once,
 * in function-local statics with fixed seeds, so every benchmark and its baseline see the same
 * inputs. The tool itself produces the edit texts, so parsing reads what formatting wrote.
 */
#include "formatting/JmDisplayFormat.h"
#include "formatting/JmTimeText.h"
#include "formatting/JmTimeUtils.h"
#include "util/JStrUtils.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// A million durations through the field tool of the field model (display text, then the blank-free
// edit text read back) and a million lengths through an mfMetr table's FormatShrink, each beside
// the C library doing the plainest comparable work on the same values: snprintf("%.4f") and strtod.
namespace {

constexpr int kValues = 1'000'000;

// The steps the test main would run; a benchmark program has no start-up of its own.
const bool kStarted = (StartDurationTextCharacters(), StartDurationFormatCharacters(), true);

struct FieldTool : TTimeFmtToolPersist {
  FieldTool() { SetCustomFormatText("#TH;#pd;d;H.#;MM;\"(brak)\""); }
};

// Whole minutes up to 20 work days, as hours in Currency.
const std::vector<Currency>& Durations() {
  static const std::vector<Currency> values = [] {
    // random() % 9600 gives 0 to 9599 whole minutes, which dividing by 60 turns into hours; for
    // example, 90 minutes becomes 1.5.
    std::mt19937 random(13);
    std::vector<Currency> v;
    v.reserve(kValues);
    for (int i = 0; i < kValues; ++i)
      v.push_back(Currency::FromExtended(static_cast<long double>(random() % (20 * 8 * 60)) / 60));
    return v;
  }();
  return values;
}

const std::vector<AnsiString>& EditTexts() {
  static const std::vector<AnsiString> texts = [] {
    // This is a separate tool instance with the same custom format, used only to make the inputs.
    FieldTool tool;
    std::vector<AnsiString> t;
    t.reserve(kValues);
    for (Currency value : Durations())
      t.push_back(RemoveChar(tool.FormatDuration(false, value), ' '));
    return t;
  }();
  return texts;
}

const std::vector<double>& Lengths() {
  static const std::vector<double> values = [] {
    std::mt19937 random(17);
    std::vector<double> v;
    v.reserve(kValues);
    for (int i = 0; i < kValues; ++i) {
      // Applies one of four scales to a base of 0 to 99999; for example, 12345 becomes 12345,
      // 12.345, 1234500 or about 1763.57.
      const int kind = static_cast<int>(random() % 4);
      const double base = static_cast<double>(random() % 100000);
      v.push_back(kind == 0 ? base : kind == 1 ? base / 1000 : kind == 2 ? base * 100 : base / 7);
    }
    return v;
  }();
  return values;
}

void BM_FormatDuration(benchmark::State& state) {
  (void)kStarted;
  // The tool is built once, outside the loop, so only FormatDuration is timed.
  FieldTool tool;
  const auto& values = Durations();
  for (auto _ : state)
    for (Currency value : values)
      benchmark::DoNotOptimize(tool.FormatDuration(true, value));
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_FormatDuration_Baseline(benchmark::State& state) {
  const auto& values = Durations();
  char buffer[64];
  for (auto _ : state)
    for (Currency value : values) {
      // Currency is turned into a double first, so the C side formats the same number.
      std::snprintf(buffer, sizeof buffer, "%.4f", value.ToDouble());
      benchmark::DoNotOptimize(AnsiString(buffer));
    }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_ParseDuration(benchmark::State& state) {
  (void)kStarted;
  FieldTool tool;
  const auto& texts = EditTexts();
  for (auto _ : state)
    for (const AnsiString& text : texts)
      benchmark::DoNotOptimize(tool.ParseDuration(text));
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_ParseDuration_Baseline(benchmark::State& state) {
  const auto& texts = EditTexts();
  for (auto _ : state)
    for (const AnsiString& text : texts)
      benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_FormatShrink(benchmark::State& state) {
  TMultiplyFormatCalcCollection table;
  table.MultiplyFormat = mfMetr;
  // The table is filled and given its output unit before the timed loop.
  table.Fill();
  table.SetOutUnit("m");
  const auto& values = Lengths();
  for (auto _ : state)
    for (double value : values)
      benchmark::DoNotOptimize(table.FormatShrink("", value));
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_FormatShrink_Baseline(benchmark::State& state) {
  const auto& values = Lengths();
  char buffer[64];
  for (auto _ : state)
    for (double value : values) {
      std::snprintf(buffer, sizeof buffer, "%.4f", value);
      benchmark::DoNotOptimize(AnsiString(buffer));
    }
  state.SetItemsProcessed(state.iterations() * kValues);
}

} // namespace

BENCHMARK(BM_FormatDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDuration_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDuration_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatShrink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatShrink_Baseline)->Unit(benchmark::kMillisecond);
