/*
 * Builds the sample the persistence benchmarks share and times object text on it. MakePlan returns
 * a plan named "Plan" whose owned collection holds kItems TTask items, each publishing five
 * properties through its class info. Every property value is derived from the item's index, so
 * each kind (text, integer, Boolean, enumeration, float) varies across items. WriteObjectText
 * times ComponentToText on one plan. ReadObjectText serializes once before timing, so only
 * TextToComponent into a separate plan is measured.
 */
#pragma once

#include "persistence/JProps.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/TypeInfo.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

// A component with a 10,000-item collection (Polish text, integer, Boolean, enumeration, float
// per item), the sample the persistence benchmarks write and read.
namespace plan_sample {

constexpr int kItems = 10'000;

enum TStage { stPlanned, stRunning, stDone };

} // namespace plan_sample

// Name i in Names is the name of TStage value i, so this order must follow the enum's declaration
// order.
template <> struct EnumTraits<plan_sample::TStage> {
  static constexpr std::string_view Name = "TStage";
  static constexpr std::array<std::string_view, 3> Names{"stPlanned", "stRunning", "stDone"};
};

namespace plan_sample {

class TTask : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  static const TClassInfo& StaticClassInfo() {
    // The class info is built once, on the first call, as a function-local static; the item
    // factory is what lets the collection create a TTask on Add.
    static const TClassInfo info("TTask", &TCollectionItem::StaticClassInfo(), &ItemFactory<TTask>,
                                 {
                                     Property<TTask>("Title", &TTask::title, &TTask::title),
                                     Property<TTask>("Minutes", &TTask::minutes, &TTask::minutes),
                                     Property<TTask>("Done", &TTask::done, &TTask::done),
                                     Property<TTask>("Stage", &TTask::stage, &TTask::stage),
                                     Property<TTask>("Rate", &TTask::rate, &TTask::rate),
                                 });
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  AnsiString title;
  int minutes = 0;
  bool done = false;
  TStage stage = stPlanned;
  double rate = 0;
};

class TPlan : public TComponent {
 public:
  explicit TPlan(TComponent* owner) : TComponent(owner) {}
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info(
        "TPlan", &TComponent::StaticClassInfo(), &ComponentFactory<TPlan>,
        {Property<TPlan>(
            "Tasks", [](const TPlan& p) { return p.tasks.get(); }, nullptr)});
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The collection is created with the TTask class info, so its Add yields TTask items; the
  // static_cast in MakePlan relies on this.
  std::unique_ptr<TOwnedCollection> tasks =
      std::make_unique<TOwnedCollection>(this, TTask::StaticClassInfo());
};

inline std::unique_ptr<TPlan> MakePlan() {
  auto plan = std::make_unique<TPlan>(nullptr);
  plan->SetName("Plan");
  for (int i = 0; i < kItems; ++i) {
    auto* task = static_cast<TTask*>(plan->tasks->Add());
    task->title = "Zadanie nr "_a + std::to_string(i) + ": spawanie łączników żółtych"_a;
    // For i = 4: minutes 28, done false, stage stRunning (4 % 3 = 1), rate about 0.571; i % 3
    // always lies in 0..2, the three enumerators.
    task->minutes = i * 7;
    task->done = i % 3 == 0;
    task->stage = static_cast<TStage>(i % 3);
    task->rate = i / 7.0;
  }
  return plan;
}

// The sample written as object text, and read back from it, once per iteration: the object-text
// benchmark's subject and the object XML's baseline.
inline void WriteObjectText(benchmark::State& state) {
  const auto plan = MakePlan();
  for (auto _ : state)
    benchmark::DoNotOptimize(ComponentToText(plan.get(), false, "", ""));
  state.SetItemsProcessed(state.iterations() * kItems);
}

inline void ReadObjectText(benchmark::State& state) {
  // The source plan is a temporary, gone after this line; only its text is kept.
  const AnsiString text = ComponentToText(MakePlan().get(), false, "", "");
  TPlan plan(nullptr);
  plan.SetName("Plan");
  for (auto _ : state)
    TextToComponent(text, "", &plan);
  state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace plan_sample
