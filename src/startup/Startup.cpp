#include "startup/Startup.h"

#include "dataset/JDBClient.h"
#include "dataset/SQLErrorLog.h"
#include "persistence/JClasses.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/Provider.h"

#include <exception>
#include <iterator>

namespace {

// The classes a description may name are known before any unit starts.
std::vector<const TClassInfo*> PlatformClasses() {
  std::vector<const TClassInfo*> classes = FieldClasses();
  for (const TClassInfo* info :
       {&TComponent::StaticClassInfo(), &TDataSource::StaticClassInfo(),
        &TClientDataSet::StaticClassInfo(), &TDataSetProvider::StaticClassInfo()})
    classes.push_back(info);
  return classes;
}

void StartClassRegistry() {
  for (const TClassInfo* info : PlatformClasses())
    RegisterClass(*info);
}

void StopClassRegistry() {
  for (const TClassInfo* info : PlatformClasses())
    UnregisterClass(*info);
}

// Each unit fills its own step when it arrives; until then the step is empty.
void StartLocateObjectFactory() {}
void StopLocateObjectFactory() {}
void StartSortAgent() {}
void StopSortAgent() {}
void StartDurationTextCharacters() {}
void StopDurationTextCharacters() {}
void StartDurationFormatCharacters() {}
void StopDurationFormatCharacters() {}
void StartObjectXmlReaderWriter() {}
void StopObjectXmlReaderWriter() {}
// The translation layer's column names and its database language service arrive with the sort
// agent; the busy-cursor service is here already.
void StartTranslationLayer() {
  StartScreenCursor();
}
void StopTranslationLayer() {
  StopScreenCursor();
}
void StartLayoutFactory() {}
void StopLayoutFactory() {}

// The recorder form's unit comes last and has nothing to start, so it has no step.
constexpr StartupStep kUnitSteps[] = {
    {"class registry", StartClassRegistry, StopClassRegistry},
    {"locate-object factory", StartLocateObjectFactory, StopLocateObjectFactory},
    {"sort agent", StartSortAgent, StopSortAgent},
    {"duration text characters", StartDurationTextCharacters, StopDurationTextCharacters},
    {"duration format characters", StartDurationFormatCharacters, StopDurationFormatCharacters},
    {"object XML reader and writer", StartObjectXmlReaderWriter, StopObjectXmlReaderWriter},
    {"translation layer", StartTranslationLayer, StopTranslationLayer},
    {"application classes", StartApplicationClasses, StopApplicationClasses},
    {"layout factory", StartLayoutFactory, StopLayoutFactory},
    {"error log", StartErrorLog, StopErrorLog},
};

StartupSequence& ProcessUnits() {
  static StartupSequence units(kUnitSteps);
  return units;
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
}

void StopUnits() {
  ProcessUnits().Stop();
}
