#pragma once

#include <cstddef>
#include <span>

// One unit's start-up and shut-down work.
struct StartupStep {
  const char* unit;
  void (*start)();
  void (*stop)();
};

// The system's units in the order of their dependencies; shut-down runs backwards.
std::span<const StartupStep> UnitStartupSteps();

// Runs a table of steps once. A step that fails stops the steps already started, in reverse, and
// its error goes on to the caller; a failing shut-down step does not keep the others from running.
// A step without functions (its unit is not in the program) is passed over.
class StartupSequence {
 public:
  explicit StartupSequence(std::span<const StartupStep> steps) : steps_(steps) {}
  ~StartupSequence();
  StartupSequence(const StartupSequence&) = delete;
  StartupSequence& operator=(const StartupSequence&) = delete;

  void Start();
  void Stop();

 private:
  std::span<const StartupStep> steps_;
  std::size_t started_ = 0;
};

// The process's one run of UnitStartupSteps(), shared by the program entry and the test main. Only
// the steps of the units the program links run. An exit without StopUnits() stops the units too,
// before any of their statics is destroyed.
void StartUnits();
void StopUnits();
