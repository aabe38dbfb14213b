#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"

#include <memory>

class QTimer;

// A window timer: while Enabled and Interval (milliseconds) is above zero, the tick operation
// Timer() runs every Interval. Stopping and starting again, or a new Interval, starts the full
// interval anew. Ticks need the initialised application.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int interval); // EPropertyError below zero; 0 stops the ticks

  TNotifyEvent OnTimer;

  // Runs on each tick (its errors go to the error display); calls OnTimer when one is assigned.
  virtual void Timer();

 private:
  void UpdateTimer();

  std::unique_ptr<QTimer> timer_;
  bool enabled_ = true;
  int interval_ = 1000;
};
