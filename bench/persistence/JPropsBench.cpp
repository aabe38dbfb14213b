/*
 * Writes and reads the sample plan as object text through the plan_sample helpers, alongside the
 * platform's binary component streaming of the same plan. Every run counts kItems items per
 * iteration.
 */
#include "PlanSample.h"
#include "persistence/JProps.h"

#include <benchmark/benchmark.h>

// The sample component written and read as object text beside its binary form.
namespace {

using namespace plan_sample;

void ObjectTextWrite(benchmark::State& state) {
  WriteObjectText(state);
}

void ObjectTextWrite_Baseline(benchmark::State& state) {
  const auto plan = MakePlan();
  for (auto _ : state) {
    // A fresh stream is made each iteration, so every write starts empty.
    TMemoryStream binary;
    binary.WriteComponent(plan.get());
    benchmark::DoNotOptimize(binary.Memory());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void ObjectTextRead(benchmark::State& state) {
  ReadObjectText(state);
}

void ObjectTextRead_Baseline(benchmark::State& state) {
  TMemoryStream binary;
  binary.WriteComponent(MakePlan().get());
  TPlan plan(nullptr);
  for (auto _ : state) {
    // The plan is written once outside the loop; rewinding lets each read parse the whole binary
    // form into the same plan.
    binary.SetPosition(0);
    binary.ReadComponent(&plan);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

BENCHMARK(ObjectTextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectTextWrite_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectTextRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectTextRead_Baseline)->Unit(benchmark::kMillisecond);
