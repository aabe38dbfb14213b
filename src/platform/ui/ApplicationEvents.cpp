#include "platform/ui/ApplicationEvents.h"

#include "platform/classes/TypeInfo.h"
#include "platform/ui/ErrorDisplay.h"

#include <algorithm>
#include <vector>

namespace {

// The live instances. A handler may free instances (its own included) while the list is walked:
// their slots are emptied then and dropped once no walk is running.
struct Listeners {
  std::vector<TApplicationEvents*> items;
  int walking = 0;
};

Listeners& All() {
  static Listeners listeners;
  return listeners;
}

} // namespace

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
  All().items.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  Listeners& all = All();
  const auto it = std::find(all.items.begin(), all.items.end(), this);
  if (all.walking > 0)
    *it = nullptr;
  else
    all.items.erase(it);
}

const TClassInfo& TApplicationEvents::StaticClassInfo() {
  using C = TApplicationEvents;
  static const TClassInfo info("TApplicationEvents", &TComponent::StaticClassInfo(),
                               &ComponentFactory<TApplicationEvents>,
                               {Property<C>("OnIdle", &C::OnIdle, &C::OnIdle)});
  return info;
}

void TApplicationEvents::NotifyIdle() noexcept {
  Listeners& all = All();
  ++all.walking;
  // Instances created by a handler hear the next idle moment.
  const std::size_t count = all.items.size();
  for (std::size_t i = 0; i < count; ++i) {
    TApplicationEvents* events = all.items[i];
    if (events && events->OnIdle)
      RunGuarded([events] {
        bool done = true;
        events->OnIdle(events, done);
      });
  }
  if (--all.walking == 0)
    std::erase(all.items, nullptr);
}
