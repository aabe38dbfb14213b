#include "platform/rtl/FloatFormat.h"

#include <benchmark/benchmark.h>
#include <cstdio>

// One million amounts from -500 000 up, through the three-section pattern of money columns and
// through snprintf's fixed form as the baseline.
namespace {

constexpr int kCount = 1'000'000;

double Amount(int i) {
  return i * 1.37 - 500000;
}

void FormatFloatThreeSections(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(FormatFloat("###,##0.00;-###,##0.00;\"\"", Amount(i)));
  state.SetItemsProcessed(state.iterations() * kCount);
}

void FormatFloatThreeSections_Baseline(benchmark::State& state) {
  char text[32];
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) {
      std::snprintf(text, sizeof text, "%.2f", Amount(i));
      benchmark::DoNotOptimize(text);
    }
  state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

BENCHMARK(FormatFloatThreeSections)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatFloatThreeSections_Baseline)->Unit(benchmark::kMillisecond);
