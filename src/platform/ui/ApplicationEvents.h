#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"

using TIdleEvent = TMethodRef<TObject*, bool&>;

// The application's events for whoever needs them; every instance hears them, with or without an
// owner.
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* owner);
  ~TApplicationEvents() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Each time the application has handled every waiting event and is about to wait for the next.
  // It runs often, so a handler stays cheap. Done comes in True; the application waits for the
  // next event whatever the handler leaves in it.
  TIdleEvent OnIdle;

  // Tells every instance, in order of creation; an error of one handler goes to the error display
  // and the others still run. The application calls it.
  static void NotifyIdle() noexcept;
};
