/*
 * Wraps a QTimer that this object owns: the setters store the enabled flag and the interval, then
 * call UpdateTimer, which starts or stops the QTimer. Each timeout runs the virtual Timer() under
 * RunGuarded.
 */
#include "platform/ui/Timer.h"

#include "platform/classes/TypeInfo.h"
#include "platform/ui/ErrorDisplay.h"

#include <QTimer>

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<QTimer>()) {
  // The QTimer is the connection's context object, so the connection ends with timer_, which this
  // object owns.
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(),
                   [this] { RunGuarded([this] { Timer(); }); });
  // Applies the defaults (enabled, 1000 ms), so a new timer starts at once.
  UpdateTimer();
}

TTimer::~TTimer() = default;

const TClassInfo& TTimer::StaticClassInfo() {
  using C = TTimer;
  static const TClassInfo info(
      "TTimer", &TComponent::StaticClassInfo(), &ComponentFactory<TTimer>,
      {
          Property<C>("Enabled", &C::Enabled, &C::SetEnabled, {.Default = true}),
          Property<C>("Interval", &C::Interval, &C::SetInterval, {.Default = 1000}),
          Property<C>("OnTimer", &C::OnTimer, &C::OnTimer),
      });
  return info;
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(int interval) {
  // A negative value is rejected before anything is stored, so the timer's state stays unchanged.
  if (interval < 0)
    throw EPropertyError("Interwał zegara nie może być ujemny: "_a + std::to_string(interval));
  if (interval == interval_)
    return;
  interval_ = interval;
  UpdateTimer();
}

void TTimer::Timer() {
  if (OnTimer)
    OnTimer(this);
}

void TTimer::UpdateTimer() {
  if (enabled_ && interval_ > 0)
    timer_->start(interval_); // from the full interval, also when it was running
  else
    timer_->stop();
}
