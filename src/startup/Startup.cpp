#include "startup/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

// Every unit defines its own pair of steps. The table refers to them weakly, so a program runs the
// steps of the units it links and no others: a test of a lower library neither links the whole
// house nor starts the error log. Steps of units still to come have no definition yet.
[[gnu::weak]] void StartClassRegistry();
[[gnu::weak]] void StopClassRegistry();
[[gnu::weak]] void StartFieldModelClasses();
[[gnu::weak]] void StopFieldModelClasses();
[[gnu::weak]] void StartLocateObjectFactory();
[[gnu::weak]] void StopLocateObjectFactory();
[[gnu::weak]] void StartSortAgent();
[[gnu::weak]] void StopSortAgent();
[[gnu::weak]] void StartDurationTextCharacters();
[[gnu::weak]] void StopDurationTextCharacters();
[[gnu::weak]] void StartDurationFormatCharacters();
[[gnu::weak]] void StopDurationFormatCharacters();
[[gnu::weak]] void StartObjectXmlReaderWriter();
[[gnu::weak]] void StopObjectXmlReaderWriter();
[[gnu::weak]] void StartTranslationLayer();
[[gnu::weak]] void StopTranslationLayer();
[[gnu::weak]] void StartApplicationClasses();
[[gnu::weak]] void StopApplicationClasses();
[[gnu::weak]] void StartLayoutFactorySlot();
[[gnu::weak]] void StartLayoutFactory();
[[gnu::weak]] void StopLayoutFactory();
[[gnu::weak]] void StartErrorLog();
[[gnu::weak]] void StopErrorLog();

namespace {

// The field model's classes join the platform's in the class registry.
void StartRegistryClasses() {
  if (StartClassRegistry)
    StartClassRegistry();
  if (StartFieldModelClasses)
    StartFieldModelClasses();
}

void StopRegistryClasses() {
  if (StopFieldModelClasses)
    StopFieldModelClasses();
  if (StopClassRegistry)
    StopClassRegistry();
}

// The slot's owner empties it, then the layout unit fills it.
void StartLayoutFactories() {
  if (StartLayoutFactorySlot)
    StartLayoutFactorySlot();
  if (StartLayoutFactory)
    StartLayoutFactory();
}

// The recorder form's unit comes last and has nothing to start, so it has no step.
const StartupStep kUnitSteps[] = {
    {"class registry", StartRegistryClasses, StopRegistryClasses},
    {"locate-object factory", StartLocateObjectFactory, StopLocateObjectFactory},
    {"sort agent", StartSortAgent, StopSortAgent},
    {"duration text characters", StartDurationTextCharacters, StopDurationTextCharacters},
    {"duration format characters", StartDurationFormatCharacters, StopDurationFormatCharacters},
    {"object XML reader and writer", StartObjectXmlReaderWriter, StopObjectXmlReaderWriter},
    {"translation layer", StartTranslationLayer, StopTranslationLayer},
    {"application classes", StartApplicationClasses, StopApplicationClasses},
    {"layout factory", StartLayoutFactories, StopLayoutFactory},
    {"error log", StartErrorLog, StopErrorLog},
};

// Never destroyed: stopping the units at exit is the handler's work (see StartUnits), because a
// destructor of this object would run after the units' own statics are gone.
StartupSequence& ProcessUnits() {
  static auto* units = new StartupSequence(kUnitSteps);
  return *units;
}

void StopUnitsAtExit() {
  try {
    ProcessUnits().Stop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Zatrzymanie modułów przy wyjściu nie powiodło się: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Zatrzymanie modułów przy wyjściu nie powiodło się.\n");
  }
}

} // namespace

std::span<const StartupStep> UnitStartupSteps() {
  return kUnitSteps;
}

StartupSequence::~StartupSequence() {
  try {
    Stop();
  } catch (...) {
    // A destructor cannot report; Stop() already ran every step.
  }
}

void StartupSequence::Start() {
  while (started_ < steps_.size()) {
    try {
      if (steps_[started_].start)
        steps_[started_].start();
    } catch (...) {
      try {
        Stop();
      } catch (...) {
        // The start-up error is the one the caller needs to see.
      }
      throw;
    }
    ++started_;
  }
}

void StartupSequence::Stop() {
  std::exception_ptr first;
  while (started_ > 0) {
    --started_;
    try {
      if (steps_[started_].stop)
        steps_[started_].stop();
    } catch (...) {
      if (!first)
        first = std::current_exception();
    }
  }
  if (first)
    std::rethrow_exception(first);
}

void StartUnits() {
  ProcessUnits().Start();
  // Registered once the units' statics exist, so it runs before any of them is destroyed: an
  // exit that skips StopUnits() still stops the units, in order, without touching a dead object.
  static const bool stopsAtExit = (std::atexit(StopUnitsAtExit), true);
  (void)stopsAtExit;
}

void StopUnits() {
  ProcessUnits().Stop();
}
