/*
 * Checks that the two duration character steps sit in the unit start-up table in the required
 * place, with the expected start and stop functions. It also checks that stopping and restarting
 * them rebuilds their character sets from the current decimal separator. Step finds a step by its
 * unit name. The second test stops the steps in the reverse of their start order, changes the
 * separator, starts them again, and finally restores the default sets for later tests.
 */
#include "formatting/JmTimeText.h"
#include "formatting/JmTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "startup/Startup.h"

#include <gtest/gtest.h>
#include <string_view>

namespace {

// Searches the table by exact unit name and throws, rather than returning a dangling reference, so
// a step that was never registered fails the test that asked for it.
const StartupStep& Step(std::string_view unit) {
  for (const StartupStep& step : UnitStartupSteps())
    if (unit == step.unit)
      return step;
  throw std::logic_error("no such step");
}

// The two steps sit after the sort agent and before the object XML reader and writer, and a
// program that links the formatting library runs them.
TEST(FormattingStartup, StepsInTheOverviewsPlace) {
  const auto steps = UnitStartupSteps();
  std::size_t text = 0;
  std::size_t format = 0;
  std::size_t sort = 0;
  std::size_t xml = 0;
  // An index stays 0 when its unit is absent from the table, which makes the ordering checks below
  // fail for a missing sort agent or duration step.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string_view unit = steps[i].unit;
    if (unit == "duration text characters")
      text = i;
    else if (unit == "duration format characters")
      format = i;
    else if (unit == "sort agent")
      sort = i;
    else if (unit == "object XML reader and writer")
      xml = i;
  }
  EXPECT_LT(sort, text);
  // The format characters step must come directly after the text characters step, not just
  // somewhere later.
  EXPECT_EQ(format, text + 1);
  EXPECT_LT(format, xml);
  EXPECT_EQ(Step("duration text characters").start, &StartDurationTextCharacters);
  EXPECT_EQ(Step("duration text characters").stop, &StopDurationTextCharacters);
  EXPECT_EQ(Step("duration format characters").start, &StartDurationFormatCharacters);
  EXPECT_EQ(Step("duration format characters").stop, &StopDurationFormatCharacters);
  // The test main ran them.
  EXPECT_TRUE(DurationKeySet().Contains(','));
  EXPECT_TRUE(EditFormatCharSet(eftDefault).Contains('5'));
}

TEST(FormattingStartup, AnotherSeparatorReRunsTheSteps) {
  const StartupStep& text = Step("duration text characters");
  const StartupStep& format = Step("duration format characters");
  {
    // Restores the saved separator when the block ends, so the restart after the block rebuilds
    // the sets with the default separator again.
    ScopedFormatSettings saved;
    FormatSettings().DecimalSeparator = '.';
    // Format stops before text, the reverse of the start order below. Once both are stopped the
    // sets are empty, so even a digit is missing.
    format.stop();
    text.stop();
    EXPECT_FALSE(DurationKeySet().Contains('1'));
    EXPECT_FALSE(EditFormatCharSet(eftOnlyDigit).Contains('1'));
    text.start();
    format.start();
    EXPECT_TRUE(DurationKeySet().Contains('.'));
    EXPECT_TRUE(TimeNumberCharSet().Contains('.'));
    EXPECT_TRUE(EditFormatCharSet(eftOnlyDigit).Contains('.'));
    EXPECT_FALSE(EditFormatCharSet(eftOnlyDigit).Contains(','));
    TTimeFmtToolPersist tool;
    tool.SetEditFormatMode(eftOnlyDigit);
    // Results compare as raw currency scaled by 10000: 1.25 is 12500, and 1.5 hours is 15000.
    EXPECT_EQ(tool.ParseDuration("1.25"), Currency::FromRaw(12500));
    EXPECT_EQ(ParseTimeText("1.5h", "TH"), Currency::FromRaw(15000));
    format.stop();
    text.stop();
  }
  // Restarts with the restored separator, so later tests see the default sets with ',' and without
  // '.'.
  text.start();
  format.start();
  EXPECT_FALSE(DurationKeySet().Contains('.'));
  EXPECT_TRUE(EditFormatCharSet(eftDefault).Contains(','));
}

} // namespace
