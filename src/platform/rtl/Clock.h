#pragma once

#include "platform/rtl/DateTime.h"

#include <optional>

// The process's one source of the current local time. Tests fix it with ScopedFixedClock.
TDateTime Now(); // with milliseconds
TDateTime Today();
TDateTime CurrentTime(); // in [0, 1)

// While one lives, the clock answers its fixed time instead of the system's. Clocks nest: the
// newest is in force and each restores, when it ends, what was in force before it. Not
// synchronised: set it from the thread that reads the clock.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(TDateTime fixed);
  ~ScopedFixedClock();
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

  void Set(TDateTime fixed);
  // Moves the fixed time on by a number of days (negative: back), to the millisecond.
  void Advance(double days);

 private:
  std::optional<TDateTime> saved_;
};
