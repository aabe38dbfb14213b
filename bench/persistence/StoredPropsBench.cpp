/*
 * Times two pairs of persistence paths. The first pair writes the plan sample into an XML stored
 * container and reads it back out, measured against the object text of PlanSample.h. The second
 * pair gets and applies the INI-style text of a TWideSettings, measured against binary
 * WriteComponent and ReadComponent of the TWide it stores. WideForm builds a form owning both
 * components and fills Wide before any timing; TWideSettings finds that sibling by the name "Wide"
 * when it prepares its stored properties. Each benchmark counts kItems or kProperties items per
 * iteration.
 */
#include "PlanSample.h"
#include "persistence/JProps.h"
#include "persistence/JmStoreUtils.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

// The object XML form of the 10,000-item plan beside its object text, and the INI profile of a
// component with 1,000 published properties beside its binary form.
namespace {

using namespace plan_sample;

constexpr int kProperties = 1'000;

// The XML reader and writer as start-up makes it.
IntfPtr<IStoredContainer> NewContainer() {
  // The reader-writer is created reference-counted with no owner and held through the IntfPtr.
  return IntfPtr<IStoredContainer>(
      TJmInterfacedComponent::CreateRefCounted<TObjReaderWriter>(nullptr));
}

void XmlWrite(benchmark::State& state) {
  const auto plan = MakePlan();
  const auto container = NewContainer();
  for (auto _ : state)
    container->LoadFromObject(plan.get());
  state.SetItemsProcessed(state.iterations() * kItems);
}

void XmlWrite_Baseline(benchmark::State& state) {
  WriteObjectText(state);
}

void XmlRead(benchmark::State& state) {
  const auto container = NewContainer();
  // The container is filled once from a temporary plan; the timed loop only runs SaveToObject,
  // writing the container's content into the target plan.
  container->LoadFromObject(MakePlan().get());
  TPlan plan(nullptr);
  for (auto _ : state)
    container->SaveToObject(&plan);
  state.SetItemsProcessed(state.iterations() * kItems);
}

void XmlRead_Baseline(benchmark::State& state) {
  ReadObjectText(state);
}

// A component publishing 1,000 properties: integers, texts, floats and Booleans in turn.
class TWide : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    // The names live in a static vector that outlives the class info, so the string_view each Row
    // receives points at storage that stays valid.
    static const std::vector<std::string> names = [] {
      std::vector<std::string> all;
      for (int i = 0; i < kProperties; ++i)
        all.push_back("Setting" + std::to_string(i));
      return all;
    }();
    static const TClassInfo info("TWide", &TComponent::StaticClassInfo(), &ComponentFactory<TWide>,
                                 [] {
                                   std::vector<TPropInfo> props;
                                   for (int i = 0; i < kProperties; ++i)
                                     props.push_back(Row(names[static_cast<std::size_t>(i)], i));
                                   return props;
                                 }());
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Each array is indexed by property number, and only the array matching i % 4 backs Setting i,
  // e.g. Setting6 maps to floats[6].
  int numbers[kProperties] = {};
  AnsiString texts[kProperties];
  double floats[kProperties] = {};
  bool flags[kProperties] = {};

 private:
  static TPropInfo Row(std::string_view name, int i) {
    // The remainder chooses the kind: 0 integer, 1 text, 2 float, 3 Boolean; for i = 5, 5 % 4 = 1
    // gives texts[5]. Each lambda captures i by value, so each accessor stays bound to its own
    // slot.
    switch (i % 4) {
    case 0:
      return Property<TWide>(
          name, [i](const TWide& w) { return w.numbers[i]; },
          [i](TWide& w, int v) { w.numbers[i] = v; });
    case 1:
      return Property<TWide>(
          name, [i](const TWide& w) { return w.texts[i]; },
          [i](TWide& w, const AnsiString& v) { w.texts[i] = v; });
    case 2:
      return Property<TWide>(
          name, [i](const TWide& w) { return w.floats[i]; },
          [i](TWide& w, double v) { w.floats[i] = v; });
    default:
      return Property<TWide>(
          name, [i](const TWide& w) { return w.flags[i]; },
          [i](TWide& w, bool v) { w.flags[i] = v; });
    }
  }
};

// Keeps every property of its owner's Wide. Its items are fixed texts, as a form's literals are.
class TWideSettings : public TStoredComponent {
 public:
  using TStoredComponent::TStoredComponent;
  TCustomStoreProps& PrepareStoreProps() override {
    // Item texts take the form "Wide.Setting" plus the index, built once and shared by every call.
    static const std::vector<AnsiString> items = [] {
      std::vector<AnsiString> all;
      for (int i = 0; i < kProperties; ++i)
        all.push_back("Wide.Setting" + std::to_string(i));
      return all;
    }();
    // The base preparation runs first. The items are added only when the owner has a component
    // named "Wide"; without an owner or such a component, the base properties come back unchanged.
    TCustomStoreProps& props = TStoredComponent::PrepareStoreProps();
    if (TComponent* wide = Owner() ? Owner()->FindComponent("Wide") : nullptr)
      for (const AnsiString& item : items)
        props.StoredList().AddObject(item, wide);
    return props;
  }
};

struct WideForm {
  // The form is declared first, so it is constructed before wide and settings, which are created
  // with it as their owner.
  TComponent form{nullptr};
  TWide* wide = new TWide(&form);
  TWideSettings* settings = new TWideSettings(&form);

  WideForm() {
    // The names must be set here: the settings find their sibling through FindComponent("Wide").
    form.SetName("Form");
    wide->SetName("Wide");
    for (int i = 0; i < kProperties; ++i) {
      // For i = 10: numbers 370, floats about 3.333, flags false (10 % 3 = 1).
      wide->numbers[i] = i * 37;
      wide->texts[i] = "wartość "_a + std::to_string(i);
      wide->floats[i] = i / 3.0;
      wide->flags[i] = i % 3 == 0;
    }
  }
};

void IniWrite(benchmark::State& state) {
  WideForm f;
  for (auto _ : state)
    benchmark::DoNotOptimize(f.settings->GetText());
  state.SetItemsProcessed(state.iterations() * kProperties);
}

void IniWrite_Baseline(benchmark::State& state) {
  WideForm f;
  for (auto _ : state) {
    // A fresh stream on each iteration means every write starts from an empty stream.
    TMemoryStream binary;
    binary.WriteComponent(f.wide);
    benchmark::DoNotOptimize(binary.Memory());
  }
  state.SetItemsProcessed(state.iterations() * kProperties);
}

void IniRead(benchmark::State& state) {
  WideForm f;
  // The text is captured once before timing, so the loop measures only SetText applying it.
  const AnsiString text = f.settings->GetText();
  for (auto _ : state)
    f.settings->SetText(text);
  state.SetItemsProcessed(state.iterations() * kProperties);
}

void IniRead_Baseline(benchmark::State& state) {
  WideForm f;
  TMemoryStream binary;
  binary.WriteComponent(f.wide);
  for (auto _ : state) {
    // The position is rewound before each read, because the previous read left it at the end of
    // the stream.
    binary.SetPosition(0);
    binary.ReadComponent(f.wide);
  }
  state.SetItemsProcessed(state.iterations() * kProperties);
}

} // namespace

// Each benchmark reports in milliseconds, the scale of one pass over the 10,000 items or 1,000
// properties.
BENCHMARK(XmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlWrite_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlRead_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(IniWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(IniWrite_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(IniRead)->Unit(benchmark::kMillisecond);
BENCHMARK(IniRead_Baseline)->Unit(benchmark::kMillisecond);
