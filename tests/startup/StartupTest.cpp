#include "startup/Startup.h"

#include "dataset/JDBClient.h"
#include "dataset/SQLErrorLog.h"
#include "persistence/JClasses.h"
#include "platform/classes/TypeInfo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The steps write what they did here; a step named in failOn raises instead.
std::vector<std::string> journal;
std::string failOn;

template <char Name> void Start() {
  if (failOn == std::string("start ") + Name)
    throw std::runtime_error("start failed");
  journal.push_back(std::string("start ") + Name);
}

template <char Name> void Stop() {
  journal.push_back(std::string("stop ") + Name);
  if (failOn == std::string("stop ") + Name)
    throw std::runtime_error("stop failed");
}

constexpr StartupStep kSteps[] = {
    {"a", Start<'a'>, Stop<'a'>}, {"b", Start<'b'>, Stop<'b'>}, {"c", Start<'c'>, Stop<'c'>}};

class StartupSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    failOn.clear();
  }
};

using Journal = std::vector<std::string>;

TEST_F(StartupSequenceTest, StartsInOrderOnceAndStopsInReverse) {
  StartupSequence sequence(kSteps);
  sequence.Start();
  sequence.Start();
  EXPECT_EQ(journal, (Journal{"start a", "start b", "start c"}));

  journal.clear();
  sequence.Stop();
  sequence.Stop();
  EXPECT_EQ(journal, (Journal{"stop c", "stop b", "stop a"}));
}

TEST_F(StartupSequenceTest, FailedStepStopsWhatStartedAndPassesTheErrorOn) {
  StartupSequence sequence(kSteps);
  failOn = "start c";
  EXPECT_THROW(sequence.Start(), std::runtime_error);
  EXPECT_EQ(journal, (Journal{"start a", "start b", "stop b", "stop a"}));

  journal.clear();
  failOn.clear();
  sequence.Start(); // a later attempt starts from the first step again
  EXPECT_EQ(journal, (Journal{"start a", "start b", "start c"}));
}

TEST_F(StartupSequenceTest, FailingStopStillStopsTheRest) {
  StartupSequence sequence(kSteps);
  sequence.Start();
  journal.clear();
  failOn = "stop b";
  EXPECT_THROW(sequence.Stop(), std::runtime_error);
  EXPECT_EQ(journal, (Journal{"stop c", "stop b", "stop a"}));
}

TEST_F(StartupSequenceTest, StepOfAUnitNotInTheProgramIsPassedOver) {
  const StartupStep steps[] = {{"a", Start<'a'>, Stop<'a'>}, {"absent", nullptr, nullptr}};
  StartupSequence sequence(steps);
  sequence.Start();
  sequence.Stop();
  EXPECT_EQ(journal, (Journal{"start a", "stop a"}));
}

TEST_F(StartupSequenceTest, DestructorStopsWhatStarted) {
  {
    StartupSequence sequence(kSteps);
    sequence.Start();
    journal.clear();
  }
  EXPECT_EQ(journal, (Journal{"stop c", "stop b", "stop a"}));
}

// This program links the units, so the test main's StartUnits() ran their steps.
TEST(ProcessUnitsTest, LinkedUnitsAreStarted) {
  EXPECT_NE(FindClass("TStringField"), nullptr);
  EXPECT_TRUE(ScreenCursor());
  EXPECT_TRUE(ApplicationSupport());
  EXPECT_NE(ErrorLog(), nullptr);
}

// The units hold their services in statics made while they start; leaving without StopUnits()
// must stop them before those statics go, not crash on them afterwards.
TEST(ProcessUnitsDeathTest, ExitWithoutStopUnitsEndsCleanly) {
  EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "^$");
}

} // namespace
