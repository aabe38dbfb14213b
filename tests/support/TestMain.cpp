/*
 * Runs every gtest test in the program between one StartUnits call and one StopUnits call,
 * registered as a global environment that wraps the whole run.
 */
#include "startup/Startup.h"

#include <gtest/gtest.h>

namespace {

class UnitsEnvironment : public testing::Environment {
 public:
  void SetUp() override { StartUnits(); }
  void TearDown() override { StopUnits(); }
};

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new UnitsEnvironment); // gtest takes ownership
  return RUN_ALL_TESTS();
}
