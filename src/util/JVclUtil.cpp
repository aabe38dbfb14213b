/*
 * Implements a timer whose tick only sets a flag; an application idle listener runs the inherited
 * timer work once the flag is set.
 */
#include "util/JVclUtil.h"

#include "platform/classes/TypeInfo.h"

TCtrlTimer::TCtrlTimer(TComponent* owner)
    : TTimer(owner), idleListener_(std::make_unique<TApplicationEvents>(nullptr)) {
  idleListener_->OnIdle = TIdleEvent(this, &TCtrlTimer::IdleHandler);
}

TCtrlTimer::~TCtrlTimer() {
  // Freed in the body while the TTimer base still exists, so the listener's handler never outlives
  // the timer it calls.
  idleListener_.reset();
}

const TClassInfo& TCtrlTimer::StaticClassInfo() {
  static const TClassInfo info("TCtrlTimer", &TTimer::StaticClassInfo(),
                               &ComponentFactory<TCtrlTimer>);
  return info;
}

void TCtrlTimer::Timer() {
  tickPending_ = true;
}

// The idle decision stays the application's: Done is left as it came.
void TCtrlTimer::IdleHandler(TObject*, bool&) {
  if (!tickPending_)
    return;
  // Cleared before the inherited tick, so a tick arriving during OnTimer waits for the next idle
  // moment.
  tickPending_ = false;
  TTimer::Timer();
}
