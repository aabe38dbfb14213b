/*
 * Tests TTimeFmtToolPersist, a duration format tool that owns five TTimeSecCalc units with index 0
 * to 4 for seconds, minutes, hours, days and weeks. A custom format text is split into a unit
 * token such as "#TH", work-day and work-week markers, unit parts and a quoted zero text. Applying
 * it sets each unit's format and visibility and rebuilds FormatText. FormatDuration splits a
 * Currency value over the visible units, and ParseDuration reads text back and stores the result
 * through SetValue only on change. The display presets, Assign, the host warning and the published
 * property registry are checked as well.
 */
#include "formatting/JmTimeUtils.h"

#include "persistence/JClasses.h"
#include "platform/classes/Interface.h"
#include "platform/rtl/FormatSettings.h"
#include "util/JStrUtils.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stores hours and counts days as 8-hour work days. It shows days, hours with one fraction digit
// and two-digit minutes, with a quoted text for zero.
constexpr const char* kFieldFormat = "#TH;#pd;d;H.#;MM;\"(brak)\"";

Currency Hours(double hours) {
  return Currency::FromExtended(hours);
}

// The field tool of the field model: hours stored, 8-hour days, days, hours with a half, minutes.
struct FieldTool : TTimeFmtToolPersist {
  // Setting the text applies it at once because the default display mode is dftCustom. Under
  // another mode the text is only stored.
  FieldTool() { SetCustomFormatText(kFieldFormat); }
};

// ---- unit parts ----

TEST(TimeSecCalc, NewUnitsRenderWithTheirLongWord) {
  // A new unit has a three-section display format with its long word, in which the third, empty
  // section hides zero. It is in range but not yet visible, and all its components are zero.
  TTimeSecCalc hours(2);
  EXPECT_EQ(hours.DisplayFormat(), "0\" godz \";-0\" godz \";\"\"");
  EXPECT_TRUE(hours.InRange);
  EXPECT_FALSE(hours.Visible());
  EXPECT_TRUE(hours.FmtLongUnits());
  EXPECT_EQ(hours.Whole, 0);
  EXPECT_EQ(hours.Value, 0);
  EXPECT_EQ(TTimeSecCalc(4).DisplayFormat(), "0\" ty \";-0\" ty \";\"\"");
}

// The constructor and the tool's Unit and SetUnit all raise EListError for indices outside 0 to 4.
// In SetUnit, tool.Unit(0) is a valid argument, so only the -1 index is refused.
TEST(TimeSecCalc, UnitIndexOutsideZeroToFourIsRefused) {
  EXPECT_THROW(TTimeSecCalc(5), EListError);
  EXPECT_THROW(TTimeSecCalc(-1), EListError);
  TTimeFmtToolPersist tool;
  EXPECT_THROW(tool.Unit(5), EListError);
  EXPECT_THROW(tool.SetUnit(-1, tool.Unit(0)), EListError);
}

// The SetFormat arguments in order (prefix, value pattern, units, empty info, long units) with the
// display format they must produce; the sixth, need-fraction argument is always false here.
struct FormatRow {
  int index;
  const char* pre;
  const char* value;
  const char* units;
  const char* emptyInfo;
  bool longUnits;
  const char* expected;
};

// An empty "empty info" yields three sections that hide zero, and "0" yields one section that
// shows it. Only the unit's own letter becomes a digit pattern: "H.#" gives "0.#" for hours, while
// "MM" stays "MM" on the hour unit. Without units text, long units give the word and short ones
// the letter. A prefix becomes a leading quoted literal.
TEST(TimeSecCalc, DisplayFormatTable) {
  const FormatRow rows[] = {
      {2, "", "0", "", "", true, "0\" godz \";-0\" godz \";\"\""},
      {2, "", "H.#", "", "", true, "0.#\" godz \";-0.#\" godz \";\"\""},
      {1, "", "MM", "", "", true, "00\" min \";-00\" min \";\"\""},
      {3, "", "d", "", "", false, "0\"d \";-0\"d \";\"\""},
      {2, "", "hh", ":", "0", false, "00\":\""},
      {0, "", "ss.#", "", "0", false, "00.#\"s \""},
      {2, "", "0", "_", "", true, "0\"\";-0\"\";\"\""},
      {2, "", "0", ",", "0", true, "0\",\""},
      {2, "", "0", "h", "0", true, "0\"h \""},
      {2, "", "0", "h ", "0", true, "0\"h \""},
      {2, "", "MM", "", "0", false, "MM\"h \""},
      {3, "ok. ", "d", "dni", "0", false, "\"ok. \"0\"dni \""},
      {4, "", "w", "", "0", false, "0\"t \""},
  };
  for (const FormatRow& row : rows) {
    TTimeSecCalc unit(row.index);
    unit.SetFormat(row.pre, row.value, row.units, row.emptyInfo, row.longUnits, false);
    EXPECT_EQ(unit.DisplayFormat(), row.expected) << row.value << " " << row.units;
  }
}

// A display format written directly survives setters that receive the value they already hold.
// FmtLongUnits starts true, so only the change to false rebuilds the format.
TEST(TimeSecCalc, SettingAnUnchangedValueKeepsAWrittenDisplayFormat) {
  TTimeSecCalc unit(2);
  unit.SetDisplayFormat("0");
  unit.SetFmtPre("");
  unit.SetFmtLongUnits(true);
  EXPECT_EQ(unit.DisplayFormat(), "0");
  unit.SetFmtLongUnits(false);
  EXPECT_EQ(unit.DisplayFormat(), "0\"h \";-0\"h \";\"\"");
}

// UnitText is empty until the unit is visible. The default "0" pattern rounds 1.5 to 2, and a zero
// value falls into the empty third section.
TEST(TimeSecCalc, UnitTextRendersOnlyWhenVisible) {
  TTimeSecCalc unit(2);
  unit.Value = 1.5;
  EXPECT_EQ(unit.UnitText(), "");
  unit.SetVisible(true);
  EXPECT_EQ(unit.UnitText(), "2 godz ");
  unit.SetFmtValue("H.#");
  EXPECT_EQ(unit.UnitText(), "1,5 godz ");
  unit.Value = -1.5;
  EXPECT_EQ(unit.UnitText(), "-1,5 godz ");
  unit.Value = 0;
  EXPECT_EQ(unit.UnitText(), "");
  unit.InRange = false; // the stored flag decides
  unit.Value = 3;
  EXPECT_EQ(unit.UnitText(), "3 godz ");
  // Visible() reads false here because InRange is false, yet UnitText still renders from the
  // stored flag.
  EXPECT_FALSE(unit.Visible());
}

// PartText writes the unit back as a custom format part: pattern, quoted units and an empty-info
// marker. A unit without empty info gets no marker, and a prefix is written quoted in front.
TEST(TimeSecCalc, PartTextWritesTheMarkerAlwaysAsSlashZero) {
  TTimeSecCalc days(3);
  days.SetFormat("", "d", "dni", "1", false, false);
  EXPECT_EQ(days.PartText(), "d\"dni\"/0");
  days.SetFormat("od ", "dd", "", "", true, false);
  EXPECT_EQ(days.PartText(), "\"od \"dd");
}

// Assign copies the index, the format and the visible flag as Visible() reads it, so a source out
// of range hands over false. The Value and the other components stay as they were.
TEST(TimeSecCalc, AssignCopiesTheIndexAndVisibleAsRead) {
  TTimeSecCalc days(3);
  days.SetFormat("", "d", "", "", false, true);
  days.SetVisible(true);
  days.Value = 7;
  TTimeSecCalc hours(2);
  hours.Assign(&days);
  EXPECT_EQ(hours.Index(), 3);
  EXPECT_TRUE(hours.StoredVisible());
  EXPECT_EQ(hours.DisplayFormat(), "0\"d \";-0\"d \";\"\"");
  EXPECT_TRUE(hours.FmtNeedFrac());
  EXPECT_EQ(hours.Value, 0); // components are not copied
  days.InRange = false;
  hours.Assign(&days);
  EXPECT_FALSE(hours.StoredVisible());
  TTimeFmtToolPersist tool;
  // A tool is not a unit, so assigning one raises EConvertError.
  EXPECT_THROW(hours.Assign(&tool), EConvertError);
}

// ---- the duration format tool ----

TEST(TimeFmtTool, ConstructionDefaults) {
  // Days count 24 hours and weeks 7 days until interval days or weeks are switched on. The
  // work-day defaults of 8 and 5 wait until then, and FormatText still carries the unit token with
  // an empty custom text.
  TTimeFmtToolPersist tool;
  EXPECT_EQ(tool.CustomFormatText(), "");
  EXPECT_EQ(tool.DefaultHoursPerWorkDay(), 8);
  EXPECT_EQ(tool.DefaultDaysPerWorkWeek(), 5);
  EXPECT_EQ(tool.TimeUnitsStore(), tusHour);
  EXPECT_EQ(tool.TimeUnitsDefault(), tusHour);
  EXPECT_EQ(tool.DisplayFormatMode(), dftCustom);
  EXPECT_EQ(tool.EditFormatMode(), eftDefault);
  EXPECT_EQ(tool.RoundTo(), trtNone);
  EXPECT_EQ(tool.HoursPerDay(), 24);
  EXPECT_EQ(tool.DaysPerWeek(), 7);
  EXPECT_EQ(tool.FormatText(), "#TH");
  EXPECT_EQ(tool.Value(), Currency{});
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tool.Unit(i)->Index(), i);
    EXPECT_TRUE(tool.Unit(i)->InRange);
    EXPECT_FALSE(tool.Unit(i)->StoredVisible());
  }
}

// The "#pd" marker turns on interval days and makes a day 8 hours. The parts make minutes, hours
// and days visible and leave seconds and weeks hidden.
TEST(TimeFmtTool, FieldToolCustomFormat) {
  FieldTool tool;
  EXPECT_EQ(tool.TimeUnitsStore(), tusHour);
  EXPECT_TRUE(tool.UseIntervalDays());
  EXPECT_FALSE(tool.UseIntervalWeeks());
  EXPECT_EQ(tool.HoursPerDay(), 8);
  EXPECT_EQ(tool.ZeroText(), "(brak)");
  EXPECT_FALSE(tool.Unit(0)->Visible());
  EXPECT_TRUE(tool.Unit(1)->Visible());
  EXPECT_TRUE(tool.Unit(2)->Visible());
  EXPECT_TRUE(tool.Unit(3)->Visible());
  EXPECT_FALSE(tool.Unit(4)->Visible());
  EXPECT_EQ(tool.FormatText(), kFieldFormat);
  // "H.#" asks for a fraction and, being uppercase, for the long word; lowercase "d" gives the
  // short letter.
  EXPECT_TRUE(tool.Unit(2)->FmtNeedFrac());
  EXPECT_TRUE(tool.Unit(2)->FmtLongUnits());
  EXPECT_FALSE(tool.Unit(3)->FmtLongUnits());
}

// SplitCustomFormat only sorts the text into its items, and the unit parts keep their written
// order.
TEST(TimeFmtTool, SplitSortsTheItems) {
  TTimeFmtToolPersist tool;
  tool.SetDisplayFormatMode(dftSettings);
  tool.SetCustomFormatText("#TH;#pd;d;H.#;MM;\"(brak)\"");
  const TCustomFormatItems items = tool.SplitCustomFormat();
  EXPECT_EQ(items.UnitToken, "#TH");
  EXPECT_TRUE(items.WorkDay);
  EXPECT_FALSE(items.WorkWeek);
  EXPECT_EQ(items.UnitParts, (std::vector<AnsiString>{"d", "H.#", "MM"}));
  EXPECT_EQ(items.ZeroText, "(brak)");
  // Only setting the text stored it: the mode is not dftCustom.
  EXPECT_FALSE(tool.UseIntervalDays());
  tool.SetDisplayFormatMode(dftCustom);
  EXPECT_TRUE(tool.UseIntervalDays());
  // Once applied, FormatText is rebuilt in the order token, markers, unit parts and quoted zero
  // text.
  EXPECT_EQ(tool.FormatText(), kFieldFormat);
}

// Only the first item is searched for a token, and within it the smallest unit named wins: seconds
// over minutes over hours over days. That is why "#TD;#TS" stays in days.
TEST(TimeFmtTool, UnitTokenPrecedenceAndFirstItemOnly) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TDTHTMTS");
  EXPECT_EQ(tool.TimeUnitsStore(), tusSecond);
  tool.SetCustomFormatText("#TD#TH#TM");
  EXPECT_EQ(tool.TimeUnitsStore(), tusMinute);
  tool.SetCustomFormatText("#TD#TH");
  EXPECT_EQ(tool.TimeUnitsStore(), tusHour);
  tool.SetCustomFormatText("#TD;#TS");
  EXPECT_EQ(tool.TimeUnitsStore(), tusDay);
  // Without a token the unit stays, the markers still count.
  tool.SetCustomFormatText("#pw;#pd;d");
  EXPECT_EQ(tool.TimeUnitsStore(), tusDay);
  EXPECT_TRUE(tool.UseIntervalDays());
  EXPECT_TRUE(tool.UseIntervalWeeks());
  // "#pw" makes a week 5 work days, and the rebuilt text puts "#pd" before "#pw" whatever the
  // written order.
  EXPECT_EQ(tool.DaysPerWeek(), 5);
  EXPECT_EQ(tool.FormatText(), "#TD;#pd;#pw;d");
}

TEST(TimeFmtTool, BlanksSplitItemsEvenInsideQuotes) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TH MM");
  EXPECT_TRUE(tool.Unit(1)->Visible());
  EXPECT_EQ(tool.FormatText(), "#TH;MM");
  tool.SetCustomFormatText("#TH;\"nic tu\";H");
  // Splitting at the blank leaves the item "nic with only an opening quote, which still counts as
  // the zero text.
  EXPECT_EQ(tool.ZeroText(), "nic");
  // The rest «tu"» is a unit part without a unit letter: ignored.
  EXPECT_TRUE(tool.Unit(2)->Visible());
  EXPECT_EQ(tool.FormatText(), "#TH;tu\";H;\"nic\"");
  tool.SetCustomFormatText("#TH;\"brak");
  EXPECT_EQ(tool.ZeroText(), "brak");
}

// Each part is routed by its unit letter: "d" to days, "H" to hours, "m" to minutes and "s" to
// seconds. The case of the letter sets long units, and ".#" sets the fraction flag.
TEST(TimeFmtTool, UnitParts) {
  TTimeFmtToolPersist tool;
  tool.ApplyUnitPart("d");
  EXPECT_TRUE(tool.Unit(3)->StoredVisible());
  EXPECT_EQ(tool.Unit(3)->FmtValue(), "d");
  EXPECT_FALSE(tool.Unit(3)->FmtLongUnits());
  EXPECT_FALSE(tool.Unit(3)->FmtNeedFrac());
  tool.ApplyUnitPart("H.#");
  EXPECT_EQ(tool.Unit(2)->FmtValue(), "H.#");
  EXPECT_TRUE(tool.Unit(2)->FmtLongUnits());
  EXPECT_TRUE(tool.Unit(2)->FmtNeedFrac());
  tool.ApplyUnitPart("m\"min\"/1");
  EXPECT_EQ(tool.Unit(1)->FmtValue(), "m");
  EXPECT_EQ(tool.Unit(1)->FmtUnits(), "min");
  EXPECT_EQ(tool.Unit(1)->FmtEmptyInfo(), "1");
  tool.ApplyUnitPart("\"za \"ss\"s\"/0");
  EXPECT_EQ(tool.Unit(0)->FmtPre(), "za ");
  EXPECT_EQ(tool.Unit(0)->FmtValue(), "ss");
  EXPECT_EQ(tool.Unit(0)->FmtUnits(), "s");
  EXPECT_EQ(tool.Unit(0)->FmtEmptyInfo(), "0");
  // A part with a prefix, units and a marker is written back by PartText exactly as it was given.
  EXPECT_EQ(tool.Unit(0)->PartText(), "\"za \"ss\"s\"/0");
  // Pattern characters parted by quoted text only make the unit visible.
  tool.Unit(4)->SetFormat("", "0", "", "", true, false);
  tool.ApplyUnitPart("w\"x\"w");
  EXPECT_TRUE(tool.Unit(4)->StoredVisible());
  EXPECT_EQ(tool.Unit(4)->FmtValue(), "0");
  // No unit letter: ignored.
  tool.Unit(4)->SetVisible(false);
  tool.ApplyUnitPart("0.00");
  EXPECT_FALSE(tool.Unit(4)->StoredVisible());
}

// dftPointDH shows days followed by a comma and hours followed by a blank. FormatText carries the
// summary "[d|h]" instead of the parts.
TEST(TimeFmtTool, PointPresets) {
  TTimeFmtToolPersist tool;
  tool.SetDisplayFormatMode(dftPointDH);
  EXPECT_TRUE(tool.Unit(3)->Visible());
  EXPECT_TRUE(tool.Unit(2)->Visible());
  EXPECT_FALSE(tool.Unit(1)->Visible());
  EXPECT_EQ(tool.Unit(3)->DisplayFormat(), "0\",\"");
  EXPECT_EQ(tool.Unit(2)->DisplayFormat(), "0\" \"");
  EXPECT_EQ(tool.FormatText(), "#TH;[d|h]");
  // 53 hours with 24-hour days is 2 days and 5 hours, giving "2,5 ".
  EXPECT_EQ(tool.FormatDuration(true, Hours(53)), "2,5 ");
  tool.SetDisplayFormatMode(dftPointHM);
  EXPECT_EQ(tool.Unit(1)->DisplayFormat(), "00\" \"");
  EXPECT_EQ(tool.FormatText(), "#TH;[h|m]");
  // Under dftPointHM, 2.25 hours is 2 hours and 15 minutes, giving "2,15 ".
  EXPECT_EQ(tool.FormatDuration(true, Hours(2.25)), "2,15 ");
}

// Seconds are stored, so the raw amounts are seconds at Currency scale of 10000.
TEST(TimeFmtTool, TimePresets) {
  TTimeFmtToolPersist tool;
  tool.SetTimeUnitsStore(tusSecond);
  tool.SetDisplayFormatMode(dftTime_hms);
  EXPECT_EQ(tool.Unit(2)->DisplayFormat(), "00\":\"");
  EXPECT_EQ(tool.Unit(0)->DisplayFormat(), "00.#\"s \"");
  // 5405 seconds is 1 hour, 30 minutes and 5 seconds, printed through the colon formats.
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw(5405 * 10000LL)), "01:30:05s ");
  EXPECT_EQ(tool.FormatText(), "#TS;hh\":\"/0;mm\":\"/0;ss.#/0");
  tool.SetDisplayFormatMode(dftTime_dhm);
  EXPECT_EQ(tool.Unit(3)->DisplayFormat(), "0\"d \";-0\"d \";\"\"");
  EXPECT_FALSE(tool.Unit(0)->Visible());
  EXPECT_EQ(tool.Unit(0)->DisplayFormat(), "00.#\"s \""); // kept
  // dftTime_dhm hides seconds but keeps their format: 86400 + 5405 seconds shows as 1 day and
  // 01:30.
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw((86400 + 5405) * 10000LL)), "1d 01:30:");
  tool.SetDisplayFormatMode(dftSettings);
  EXPECT_EQ(tool.FormatText(), "#TS;d\"d\";hh\":\"/0;mm\":\"/0");
  tool.SetDisplayFormatMode(dftSettings); // unchanged mode: nothing
  // Setting a zero text appends it as a quoted last item of FormatText.
  tool.SetZeroText("-");
  EXPECT_EQ(tool.FormatText(), "#TS;d\"d\";hh\":\"/0;mm\":\"/0;\"-\"");
}

TEST(TimeFmtTool, TheCurrentModeAgainAppliesNothing) {
  TTimeFmtToolPersist tool;
  tool.SetDisplayFormatMode(dftPointDH);
  tool.Unit(3)->SetFmtValue("dd");
  tool.Unit(1)->SetVisible(true);
  // Selecting the current mode again leaves the edited day pattern and the minute unit untouched.
  tool.SetDisplayFormatMode(dftPointDH);
  EXPECT_EQ(tool.Unit(3)->FmtValue(), "dd");
  EXPECT_TRUE(tool.Unit(1)->Visible());
  // dftSettings keeps the units and does not rebuild FormatText; Changed does.
  tool.SetDisplayFormatMode(dftSettings);
  EXPECT_EQ(tool.FormatText(), "#TH;[d|h]");
  // Changed rebuilds FormatText from the units as they stand, including the edited "dd" and the
  // minute unit made visible.
  tool.Changed();
  EXPECT_EQ(tool.FormatText(), "#TH;dd\",\"/0;0\" \"/0;0");
  // Back to dftCustom applies the (empty) custom text: no unit visible.
  tool.SetDisplayFormatMode(dftCustom);
  EXPECT_EQ(tool.FormatText(), "#TH");
  EXPECT_FALSE(tool.Unit(3)->Visible());
}

// Assign copies the custom text, rounding, edit mode and work-day hours, and with the text its
// zero text and the interval days. It keeps the target's display mode and FormatText and does not
// apply the text to the units, so the minute unit stays hidden.
TEST(TimeFmtTool, AssignCopiesSettingsButDoesNotApplyTheText) {
  FieldTool source;
  source.SetRoundTo(trtHour);
  source.SetEditFormatMode(eftPointHM);
  source.SetDefaultHoursPerWorkDay(7);
  TTimeFmtToolPersist target;
  target.SetDisplayFormatMode(dftPointDH);
  target.Assign(&source);
  EXPECT_EQ(target.CustomFormatText(), kFieldFormat);
  EXPECT_EQ(target.RoundTo(), trtHour);
  EXPECT_EQ(target.EditFormatMode(), eftPointHM);
  EXPECT_EQ(target.ZeroText(), "(brak)");
  EXPECT_TRUE(target.UseIntervalDays());
  // The copied "#pd" together with the copied 7 work-day hours gives 7 hours per day.
  EXPECT_EQ(target.HoursPerDay(), 7);
  EXPECT_EQ(target.DisplayFormatMode(), dftPointDH);
  EXPECT_EQ(target.FormatText(), "#TH;[d|h]");
  EXPECT_FALSE(target.Unit(1)->Visible());
  // A subclass takes a plain tool and the other way round.
  FieldTool back;
  back.Assign(&target);
  EXPECT_EQ(back.RoundTo(), trtHour);
  TTimeSecCalc unit(0);
  // A unit is not a tool, so assigning one raises EConvertError.
  EXPECT_THROW(target.Assign(&unit), EConvertError);
}

// DefaultHoursPerWorkDay affects HoursPerDay only once interval days are on. Each setter rebuilds
// FormatText, and changing the stored unit changes the token.
TEST(TimeFmtTool, SettersAndWorkUnits) {
  TTimeFmtToolPersist tool;
  tool.SetDefaultHoursPerWorkDay(6);
  EXPECT_EQ(tool.HoursPerDay(), 24);
  tool.SetUseIntervalDays(true);
  EXPECT_EQ(tool.HoursPerDay(), 6);
  EXPECT_EQ(tool.FormatText(), "#TH;#pd");
  tool.SetUseIntervalWeeks(true);
  EXPECT_EQ(tool.FormatText(), "#TH;#pd;#pw");
  tool.SetTimeUnitsStore(tusMinute);
  EXPECT_EQ(tool.FormatText(), "#TM;#pd;#pw");
  tool.SetEditFormatMode(eftOnlyDigit);
  tool.SetDefaultDaysPerWorkWeek(4);
  EXPECT_EQ(tool.DaysPerWeek(), 4);
}

// Writing the FmtHour property through RTTI assigns into the unit the tool owns. The pointer stays
// the same and only the format is copied.
TEST(TimeFmtTool, UnitPropertiesAssignIntoTheOwnedUnits) {
  TTimeFmtToolPersist tool;
  TTimeSecCalc* const owned = tool.Unit(2);
  TTimeSecCalc hours(2);
  hours.SetFormat("", "hh", ":", "0", false, false);
  SetPropRaw(tool, GetPropInfo(tool, "FmtHour"), static_cast<TObject*>(&hours));
  EXPECT_EQ(tool.Unit(2), owned);
  EXPECT_EQ(owned->FmtValue(), "hh");
}

// Each malformed or 100000-character text must still leave a tool that formats both ways without
// raising and keeps a non-empty FormatText.
TEST(TimeFmtTool, DamagedFormatTextsConfigureSomething) {
  const std::vector<AnsiString> texts = {"\"",
                                         "\"\"\"",
                                         ";;;",
                                         " ; ;\t;",
                                         "\x01\x02\x1f",
                                         "d\"unclosed",
                                         "\"a;b\"c\"",
                                         AnsiString(100000, 'd'),
                                         AnsiString(100000, ';'),
                                         AnsiString(100000, '"'),
                                         AnsiString(50000, 'H') + AnsiString(50000, '.'),
                                         "X;XX;dX;\"X\"d;/0/1;/1"};
  for (const AnsiString& text : texts) {
    TTimeFmtToolPersist tool;
    tool.SetCustomFormatText(text);
    EXPECT_NO_THROW(tool.FormatDuration(true, Hours(1.25)));
    EXPECT_NO_THROW(tool.FormatDuration(false, Hours(-30)));
    EXPECT_FALSE(tool.FormatText().empty());
  }
}

// ---- duration values ----

TEST(FormatDuration, WorkedExampleOfTheFieldTool) {
  // 9.5 hours with 8-hour days: Whole holds the totals per unit (1 day, 9 hours). Remainder holds
  // what is left below the next unit at Currency scale: 1 hour is 10000 and 30 minutes is 300000.
  // Value is what is shown, and the exact half hour moves into the hour unit as 1.5, leaving
  // minutes at 0.
  FieldTool tool;
  EXPECT_EQ(tool.FormatDuration(true, Hours(9.5)), "1d 1,5 godz ");
  // 9.5 hours times 3600 gives the 34200 seconds.
  EXPECT_EQ(tool.ToSeconds(Hours(9.5)), 34200);
  EXPECT_EQ(tool.Unit(3)->Whole, 1);
  EXPECT_EQ(tool.Unit(2)->Whole, 9);
  EXPECT_EQ(tool.Unit(2)->Remainder, 10000);
  EXPECT_EQ(tool.Unit(1)->Remainder, 300000);
  EXPECT_EQ(tool.Unit(2)->Value, 1.5);
  EXPECT_EQ(tool.Unit(1)->Value, 0);
  EXPECT_FALSE(tool.Unit(4)->InRange);
  EXPECT_FALSE(tool.Unit(0)->InRange);
  // A quarter hour is not a half, so minutes are shown separately.
  EXPECT_EQ(tool.FormatDuration(true, Hours(2.25)), "2 godz 15 min ");
  // The half-hour rule wants exactly +30 minutes.
  EXPECT_EQ(tool.FormatDuration(true, Hours(-9.5)), "-1d -1 godz -30 min ");
}

// A zero display gives the zero text, or "0" without one, while the edit text is empty.
TEST(FormatDuration, ZeroTexts) {
  FieldTool tool;
  EXPECT_EQ(tool.FormatDuration(true, {}), "(brak)");
  EXPECT_EQ(tool.FormatDuration(false, {}), "");
  TTimeFmtToolPersist plain;
  EXPECT_EQ(plain.FormatDuration(true, {}), "0");
  EXPECT_EQ(plain.FormatDuration(false, {}), "");
}

// The smallest visible unit shows the fraction and absorbs hidden larger units, so 49.5 hours
// stays in hours when no day part is set.
TEST(FormatDuration, SmallestVisibleUnitShowsTheFraction) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("H.#");
  EXPECT_EQ(tool.FormatDuration(true, Hours(1.5)), "1,5 godz ");
  EXPECT_EQ(tool.FormatDuration(true, Hours(49.5)), "49,5 godz "); // absorbs the days
  tool.SetCustomFormatText("H;MM");
  EXPECT_EQ(tool.FormatDuration(true, Hours(1.5)), "1 godz 30 min ");
  tool.SetCustomFormatText("H.#;MM");
  EXPECT_EQ(tool.FormatDuration(true, Hours(1.5)), "1,5 godz ");
  // The half-hour rule fires at 0 hours too.
  EXPECT_EQ(tool.FormatDuration(true, Hours(0.5)), "0,5 godz ");
  // 1.5 hours is 90 minutes, and the zero seconds part is hidden by its empty section.
  tool.SetCustomFormatText("m;ss");
  EXPECT_EQ(tool.FormatDuration(true, Hours(1.5)), "90m ");
}

// With seconds stored, 300000 raw is 30 seconds and shows as half a minute, while 900000 (90
// seconds) keeps its seconds part.
TEST(FormatDuration, HalfMinuteRuleOnlyForExactlyThirtySeconds) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TS;M.#;s");
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw(300000)), "0,5 min ");
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw(900000)), "1 min 30s ");
}

// In the default edit mode the edit text equals the display text. eftOnlyDigit gives a bare number
// in the edit text only.
TEST(FormatDuration, EditTexts) {
  FieldTool tool;
  EXPECT_EQ(tool.FormatDuration(false, Hours(9.5)), "1d 1,5 godz ");
  tool.SetEditFormatMode(eftOnlyDigit);
  EXPECT_EQ(tool.FormatDuration(false, Hours(1.5)), "1,5");
  EXPECT_EQ(tool.FormatDuration(true, Hours(1.5)), "1,5 godz ");
  tool.SetEditFormatMode(eftPointDH);
  // The point texts take the components after the half-hour rule: 1,5 hours round to 2.
  EXPECT_EQ(tool.FormatDuration(false, Hours(9.5)), "1,2");
  // 9.25 hours is 1 day of 8 hours and 1.25 hours, and the hour shows as 1.
  EXPECT_EQ(tool.FormatDuration(false, Hours(9.25)), "1,1");
  tool.SetEditFormatMode(eftPointHM);
  EXPECT_EQ(tool.FormatDuration(false, Hours(9.5)), "2,00");
  // The hour,minute text uses only the hours left after whole 8-hour days: 9.25 gives 1 hour and
  // 15 minutes.
  EXPECT_EQ(tool.FormatDuration(false, Hours(9.25)), "1,15");
}

TEST(FormatDuration, SixtyFourBitsAndNoWrap) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TH;d");
  // 600000 hours over 24-hour days is 25000 days, and the same holds for the negative value.
  EXPECT_EQ(tool.FormatDuration(true, Hours(600000)), "25000d ");
  EXPECT_EQ(tool.FormatDuration(true, Hours(-600000)), "-25000d ");
  TTimeFmtToolPersist days;
  days.SetCustomFormatText("#TD;s");
  // Turning these day amounts into seconds does not fit in 64 bits, and formatting raises
  // EConvertError instead of printing a wrapped value.
  EXPECT_THROW(days.FormatDuration(true, Currency::FromRaw(1'000'000'000'000'000'000LL)),
               EConvertError);
  EXPECT_THROW(days.FormatDuration(true, Currency::FromRaw(INT64_MAX)), EConvertError);
}

// Test host that answers interface queries for IApplicationHost itself, passing other queries to
// the base, and records every NotifyUser text.
struct FakeHost : TInterfacedObject, IApplicationHost {
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<FakeHost, IApplicationHost>(this, iid))
      return found;
    return TInterfacedObject::FindInterface(iid);
  }
  TComponent* FindRootComponent(const AnsiString&) override { return nullptr; }
  void NotifyUser(const AnsiString& text) override { messages.push_back(text); }
  std::vector<AnsiString> messages;
};

// With HoursPerDay 0 the tool works with 1 hour per day. DaysPerWeek keeps the stored -2 as given.
TEST(FormatDuration, ZeroHoursPerDayUsesOneAndTellsTheHost) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TD;#pd;#pw;d;h");
  tool.SetDefaultHoursPerWorkDay(0);
  tool.SetDefaultDaysPerWorkWeek(-2);
  EXPECT_EQ(tool.HoursPerDay(), 0);
  EXPECT_EQ(tool.DaysPerWeek(), -2);
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw(30000)), "3d "); // without a host
  IntfPtr<FakeHost> host = MakeIntf<FakeHost>();
  ApplicationHost() = IntfPtr<IApplicationHost>(host.get());
  // With the host set, this parse and the next format each send the zero-hours warning, which
  // makes the two recorded messages.
  EXPECT_EQ(tool.ParseDuration("2d"), Currency::FromRaw(20000));
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw(25000)), "2d 1h ");
  // The host is global, so it is cleared before the checks and later tests do not see it.
  ApplicationHost() = nullptr;
  ASSERT_EQ(host->messages.size(), 2u);
  EXPECT_EQ(host->messages[0], ZeroHoursPerDayWarning());
  EXPECT_EQ(ZeroHoursPerDayWarning(),
            "Proszę sprawdzić domyślne ustawienia dla zmiennej HoursPerDay, poniewaz teraz "
            "wartość jest zerowa"_a);
}

struct ParseRow {
  const char* text;
  double hours;
};

// Letters are read in either case, "G" stands for hours and "D" for 8-hour days. A number after
// the last letter belongs to the next smaller unit: "1h30" is 30 minutes and "2D5" is 16 + 5 = 21
// hours. "-1H45" is -1 + 0.75 = -0.25, and empty or blank text is 0.
TEST(ParseDuration, DefaultModeTable) {
  FieldTool tool;
  const ParseRow rows[] = {
      {"1h30", 1.5},
      {"1H30", 1.5},
      {"1 h 30", 1.5},
      {"2G", 2},
      {"2godz", 2},
      {"2D", 16},
      {"2D5", 21},
      {"1H30M15", 1.5 + 15.0 / 3600},
      {"1H2M3S4", 4 + 2.0 / 60 + 3.0 / 3600},
      {"-1H45", -0.25},
      {"1,5", 1.5},
      {"1,2345", 1.2344},
      {"30 min", 0.5},
      {"1d 1,5 godz ", 9.5},
      {"1D1,5GODZ", 9.5},
      {"2 godz 15 min", 2.25},
      {"", 0},
      {"  ", 0},
      {"45m", 0.75},
      {"-1d-1,5godz", -9.5},
  };
  for (const ParseRow& row : rows)
    EXPECT_EQ(tool.ParseDuration(row.text), Hours(row.hours)) << row.text;
}

TEST(ParseDuration, ExtractNumber) {
  bool found = false;
  // ExtractNumber returns the number before the given letter, or before the second letter, and
  // reports through found whether one was there.
  EXPECT_EQ(TTimeFmtToolPersist::ExtractNumber("30S", "S", {}, &found), Currency::FromRaw(300000));
  EXPECT_TRUE(found);
  // A blank between number and letter no longer hides the number.
  EXPECT_EQ(TTimeFmtToolPersist::ExtractNumber("30 S", "S", {}, &found), Currency::FromRaw(300000));
  EXPECT_TRUE(found);
  EXPECT_EQ(TTimeFmtToolPersist::ExtractNumber("2 GODZ", "H", "G", &found),
            Currency::FromRaw(20000));
  EXPECT_EQ(TTimeFmtToolPersist::ExtractNumber("S", "S", {}, &found), Currency{});
  EXPECT_FALSE(found);
  EXPECT_EQ(TTimeFmtToolPersist::ExtractNumber("XS", "S", {}, &found), Currency{});
  EXPECT_FALSE(found);
  // "END" takes the number after the last letter, here 30 at Currency scale.
  EXPECT_EQ(TTimeFmtToolPersist::ExtractNumber("1H 30 ", "END", {}, &found),
            Currency::FromRaw(300000));
  // A minus sign inside a number raises EConvertError.
  EXPECT_THROW(TTimeFmtToolPersist::ExtractNumber("1-2H", "H"), EConvertError);
}

TEST(ParseDuration, UnreadableTextRaisesAndTheValueStays) {
  FieldTool tool;
  tool.ParseDuration("2h");
  // Each bad text raises EConvertError, and the value stored by the last good parse stays 2 hours.
  for (const char* text : {"abc", "1.5", "1 2h", "1h 2h", "2x", "1W", "h5", "1-2h", "5h!7x8"})
    EXPECT_THROW(tool.ParseDuration(text), EConvertError) << text;
  EXPECT_EQ(tool.Value(), Hours(2));
  EXPECT_THROW(tool.ParseDuration("99999999999999999h"), EConvertError);
  EXPECT_EQ(tool.Value(), Hours(2));
}

// RoundTo cuts toward zero: 1H45 gives 1 hour and -0.25 gives 0. With 24-hour days, 3D23H (95
// hours) gives 72.
TEST(ParseDuration, RoundToTruncates) {
  TTimeFmtToolPersist tool;
  tool.SetRoundTo(trtHour);
  EXPECT_EQ(tool.ParseDuration("1H45"), Hours(1));
  EXPECT_EQ(tool.ParseDuration("-1H45"), Hours(0));
  tool.SetRoundTo(trtMinute);
  EXPECT_EQ(tool.ParseDuration("1H45M50S"), Hours(1.75));
  tool.SetRoundTo(trtDay);
  EXPECT_EQ(tool.ParseDuration("3D23H"), Hours(72));
}

// eftPointHM reads hours,minutes with a comma or period, so "1,5" is 1 hour and 5 minutes. A
// trailing separator or a whole part too large for an integer raises.
TEST(ParseDuration, OtherModes) {
  TTimeFmtToolPersist tool;
  tool.SetEditFormatMode(eftPointHM);
  EXPECT_EQ(tool.ParseDuration("1,5"), Hours(1 + 5.0 / 60));
  EXPECT_EQ(tool.ParseDuration("1,30"), Hours(1.5));
  EXPECT_EQ(tool.ParseDuration("1.30"), Hours(1.5));
  EXPECT_EQ(tool.ParseDuration("2"), Hours(2));
  EXPECT_EQ(tool.ParseDuration(""), Hours(0));
  EXPECT_THROW(tool.ParseDuration("abc"), EConvertError);
  EXPECT_THROW(tool.ParseDuration("1,5,"), EConvertError);
  EXPECT_THROW(tool.ParseDuration("12345678901,5"), EConvertError); // invalid integer
  tool.SetEditFormatMode(eftPointDH);
  // eftPointDH reads days,hours with 24-hour days: 2 days and 5 hours is 53.
  EXPECT_EQ(tool.ParseDuration("2,5"), Hours(53));
  EXPECT_EQ(tool.ParseDuration("2.5"), Hours(53));
  tool.SetEditFormatMode(eftOnlyDigit);
  EXPECT_EQ(tool.ParseDuration("1,5"), Hours(1.5));
  // eftOnlyDigit reads a bare number in TimeUnitsDefault, and a blank inside it raises.
  tool.SetTimeUnitsDefault(tusMinute);
  EXPECT_EQ(tool.ParseDuration("90"), Hours(1.5));
  EXPECT_THROW(tool.ParseDuration("9 0"), EConvertError);
  tool.SetTimeUnitsDefault(tusDay);
  EXPECT_EQ(tool.ParseDuration("1"), Hours(24));
}

// Days are stored with 8-hour days, so 1 day is raw 10000 and 4 hours is half a day, raw 5000.
TEST(ParseDuration, WorkDaysStoredInDays) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TD;#pd;d");
  EXPECT_EQ(tool.ParseDuration("1D"), Currency::FromRaw(10000));
  EXPECT_EQ(tool.FormatDuration(true, Currency::FromRaw(10000)), "1d ");
  EXPECT_EQ(tool.ParseDuration("4H"), Currency::FromRaw(5000));
}

// Counts StoreValue calls to show when SetValue stores.
struct CountingTool : TTimeFmtToolPersist {
  void StoreValue() override { ++stores; }
  int stores = 0;
};

TEST(ParseDuration, SetValueStoresOnlyAChange) {
  CountingTool tool;
  tool.ParseDuration("2h");
  tool.ParseDuration("2h");
  tool.ParseDuration("120m");
  // "2h" twice and "120m" are all the same amount, so only the first parse stores.
  EXPECT_EQ(tool.stores, 1);
  tool.SetValue(Hours(3));
  EXPECT_EQ(tool.stores, 2);
  tool.SetValue(Hours(3));
  EXPECT_EQ(tool.stores, 2);
}

TEST(ParseDuration, WeeksAreNeverRead) {
  TTimeFmtToolPersist tool;
  tool.SetCustomFormatText("#TH;#pw;w;d");
  // With 5-day weeks, 144 hours is 6 days, that is 1 week and 1 day. The week letter of that text
  // is refused by the parser.
  EXPECT_EQ(tool.FormatDuration(true, Hours(24 * 6)), "1t 1d "); // a week of 5 days
  EXPECT_THROW(tool.ParseDuration("1t 1d"), EConvertError);
}

TEST(ParseDuration, FieldToolRoundTripOverWholeMinutes) {
  FieldTool tool;
  // Minute counts from -3000 to 3000 are tried one by one, then every 97th up to 200000. Each edit
  // text is parsed back with its blanks removed and must give the same amount.
  for (std::int64_t minutes = -3000; minutes <= 200000; minutes += minutes < 3000 ? 1 : 97) {
    const Currency value = Currency::FromExtended(static_cast<long double>(minutes) / 60);
    const AnsiString text = RemoveChar(tool.FormatDuration(false, value), ' ');
    ASSERT_EQ(tool.ParseDuration(text), value) << minutes << " " << text;
  }
}

TEST(DurationCharacters, SetsCarryTheLocaleSeparator) {
  // The default edit set holds lowercase letters and the locale comma but no uppercase 'S' and no
  // blank. Only the digit set admits a blank.
  const TCharSet& defaults = EditFormatCharSet(eftDefault);
  EXPECT_TRUE(defaults.Contains('s'));
  EXPECT_TRUE(defaults.Contains("ń"_a[0]));
  EXPECT_TRUE(defaults.Contains(','));
  EXPECT_FALSE(defaults.Contains('S'));
  EXPECT_FALSE(defaults.Contains(' '));
  EXPECT_TRUE(EditFormatCharSet(eftOnlyDigit).Contains(' '));
  EXPECT_TRUE(EditFormatCharSet(eftPointDH).Contains('.'));
  EXPECT_TRUE(EditFormatCharSet(eftPointHM).Contains(','));
  EXPECT_FALSE(EditFormatCharSet(eftPointHM).Contains('-'));
  {
    ScopedFormatSettings saved;
    FormatSettings().DecimalSeparator = '.';
    // The locale switch follows the same Stop/Start rebuild as the text sets, and the final
    // rebuild restores the comma after the scope.
    StopDurationFormatCharacters();
    EXPECT_FALSE(EditFormatCharSet(eftDefault).Contains('5'));
    StartDurationFormatCharacters();
    EXPECT_TRUE(EditFormatCharSet(eftOnlyDigit).Contains('.'));
    TTimeFmtToolPersist tool;
    EXPECT_EQ(tool.ParseDuration("1.5h"), Hours(1.5));
  }
  StopDurationFormatCharacters();
  StartDurationFormatCharacters();
  EXPECT_FALSE(EditFormatCharSet(eftOnlyDigit).Contains('.'));
}

TEST(Registry, ToolAndUnitProperties) {
  // The published tool properties must appear in this order with these types and defaults.
  const auto& props = TTimeFmtToolPersist::StaticClassInfo().Properties();
  const char* names[] = {"TimeUnitsStore",
                         "TimeUnitsDefault",
                         "RoundTo",
                         "ZeroText",
                         "UseIntervalWeeks",
                         "UseIntervalDays",
                         "CustomFormatText",
                         "FormatText",
                         "DefaultHoursPerWorkDay",
                         "DefaultDaysPerWorkWeek",
                         "DisplayFormatMode",
                         "EditFormatMode",
                         "FmtSecond",
                         "FmtMinute",
                         "FmtHour",
                         "FmtDay",
                         "FmtWeek"};
  ASSERT_EQ(props.size(), std::size(names));
  for (std::size_t i = 0; i < props.size(); ++i)
    EXPECT_EQ(props[i]->Name, names[i]);
  EXPECT_EQ(props[0]->Type->Kind, TTypeKind::Enumeration);
  EXPECT_EQ(props[0]->Type->Name, "TTimeUnitsStore");
  EXPECT_EQ(props[0]->Default, 1);
  EXPECT_EQ(props[2]->Default, 0);
  EXPECT_EQ(props[3]->Type->Kind, TTypeKind::LString);
  EXPECT_EQ(props[4]->Type->Name, "Boolean");
  EXPECT_EQ(props[4]->Default, 0);
  // FormatText is published read-only, since the tool derives it.
  EXPECT_FALSE(props[7]->IsWritable());
  EXPECT_EQ(props[8]->Type->Kind, TTypeKind::Integer);
  EXPECT_EQ(props[8]->Default, 8);
  EXPECT_EQ(props[9]->Default, 5);
  EXPECT_EQ(props[10]->Type->Name, "TDisplayFormatTimeMode");
  EXPECT_EQ(props[11]->Type->Name, "TEditFormatTimeMode");
  // The five unit properties are published as class properties of type TTimeSecCalc.
  for (std::size_t i = 12; i < 17; ++i) {
    EXPECT_EQ(props[i]->Type->Kind, TTypeKind::Class);
    EXPECT_EQ(props[i]->Type->ClassType(), &TTimeSecCalc::StaticClassInfo());
  }
  const auto& unitProps = TTimeSecCalc::StaticClassInfo().Properties();
  const char* unitNames[] = {"Visible",  "DisplayFormat", "FmtPre",       "FmtValue",
                             "FmtUnits", "FmtEmptyInfo",  "FmtLongUnits", "FmtNeedFrac"};
  ASSERT_EQ(unitProps.size(), std::size(unitNames));
  for (std::size_t i = 0; i < unitProps.size(); ++i) {
    EXPECT_EQ(unitProps[i]->Name, unitNames[i]);
    EXPECT_FALSE(unitProps[i]->Default.has_value());
  }
  FieldTool tool;
  EXPECT_EQ(GetPropValue(tool, "FormatText").AsString(), kFieldFormat);
  EXPECT_EQ(GetPropValue(tool, "TimeUnitsStore").AsString(), "tusHour");
  // Setting the mode by its enum name applies the hour,minute preset and keeps the day marker and
  // the zero text in FormatText.
  SetPropValue(tool, "DisplayFormatMode", "dftPointHM");
  EXPECT_EQ(tool.FormatText(), "#TH;#pd;[h|m];\"(brak)\"");
  // Reading FmtHour gives the owned unit as a TObject, whose own properties can then be read.
  TObject* hours = std::get<TObject*>(GetPropInfo(tool, "FmtHour").Get(tool));
  EXPECT_EQ(GetPropValue(*hours, "DisplayFormat").AsString(), "0\",\"");
}

} // namespace
