#pragma once

#include "platform/ui/ApplicationEvents.h"
#include "platform/ui/Timer.h"

#include <memory>

// A window timer whose OnTimer runs at the next idle moment of the application instead of when
// the tick arrives: never in the middle of another handler, and the ticks of one busy period
// come as one. Stopping the timer keeps a tick that already arrived.
class TCtrlTimer : public TTimer {
 public:
  explicit TCtrlTimer(TComponent* owner);
  ~TCtrlTimer() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Only marks the tick pending.
  void Timer() override;

 private:
  void IdleHandler(TObject* sender, bool& done);

  bool tickPending_ = false;
  std::unique_ptr<TApplicationEvents> idleListener_; // no owner component
};
