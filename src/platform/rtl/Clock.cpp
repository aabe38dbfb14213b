/*
 * Answers the current local time as a TDateTime, taken from the system clock or from a fixed
 * value. That value lives in one function-local static: Now reads it, and each ScopedFixedClock
 * saves it, sets it and restores it in its destructor.
 */
#include "platform/rtl/Clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

std::optional<TDateTime>& FixedTime() {
  static std::optional<TDateTime> fixed;
  return fixed;
}

TDateTime SystemNow() {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
  const std::time_t whole = seconds.count();
  std::tm local{};
  // The milliseconds below the second are kept apart and added back after localtime_r gives the
  // calendar fields.
  localtime_r(&whole, &local);
  // Only the right/ time zones show a leap second; it counts as second 59.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, std::min(local.tm_sec, 59),
                        static_cast<int>((sinceEpoch - seconds).count()));
}

} // namespace

TDateTime Now() {
  return FixedTime() ? *FixedTime() : SystemNow();
}

TDateTime Today() {
  return DateOf(Now());
}

TDateTime CurrentTime() {
  return TimeOf(Now());
}

ScopedFixedClock::ScopedFixedClock(TDateTime fixed) : saved_(FixedTime()) {
  Set(fixed);
}

ScopedFixedClock::~ScopedFixedClock() {
  FixedTime() = saved_;
}

void ScopedFixedClock::Set(TDateTime fixed) {
  FixedTime() = fixed;
}

void ScopedFixedClock::Advance(double days) {
  // Through milliseconds, so that moving across 1899-12-30 follows the sign rule.
  const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(Now())) + days * MSecsPerDay;
  // Adding days straight to the double would break across the sign rule. From -1.25 (1899-12-29
  // 06:00), adding 2 gives 0.75, which is 18:00 on 1899-12-30. Through milliseconds the date moves
  // to day 693595 and keeps 06:00, giving 1.25.
  Set(TimeStampToDateTime(MSecsToTimeStamp(msecs)));
}
