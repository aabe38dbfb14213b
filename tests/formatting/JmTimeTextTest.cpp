/*
 * Tests FormatTimeText and ParseTimeText, which turn a Currency amount of hours or minutes into
 * text and back. The format string controls both directions: a leading "TH" or "TM" names the
 * stored unit, and "#" markers pick a style, a bare-value mode or 8-hour days. The tests also
 * check the character sets used while reading. These sets are rebuilt from the locale decimal
 * separator by a Stop/Start pair, so tests that change FormatSettings rebuild them and restore the
 * settings inside a scope.
 */
#include "formatting/JmTimeText.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Lets the table rows state amounts as plain doubles, so 2.25 becomes the Currency amount that the
// formatter gets and the parser is compared with.
Currency Of(double value) {
  return Currency::FromExtended(value);
}

// One amount in hours with its expected text for "TH" (style 0), "TH#Fmt1" and "TH#Fmt2".
struct FormatRow {
  double hours;
  const char* style0;
  const char* style1;
  const char* style2;
};

// The rows cover hours with a quarter, an exact half hour, less than an hour, whole hours and a
// negative value. For 2.5 the half-hour case prints a comma fraction instead of hours and minutes,
// and -1.5 puts the sign on each part.
TEST(FormatTimeText, HoursTable) {
  const FormatRow rows[] = {
      {2.25, "2 godz.15 min.", "2 h 15 m ", "0.215"},
      {2.5, "2,5  godz.", "2,5  h ", "0.2,5 "},
      {0.5, "30 min.", "30 m ", "0.030"},
      {3, "3 godz.", "3 h ", "0.3"},
      {-1.5, "-1 godz.-30 min.", "-1 h -30 m ", "0.-1-30"},
  };
  for (const FormatRow& row : rows) {
    EXPECT_EQ(FormatTimeText("TH", true, Of(row.hours)), row.style0) << row.hours;
    EXPECT_EQ(FormatTimeText("TH#Fmt1", true, Of(row.hours)), row.style1) << row.hours;
    EXPECT_EQ(FormatTimeText("TH#Fmt2", true, Of(row.hours)), row.style2) << row.hours;
  }
}

TEST(FormatTimeText, Edges) {
  // Shown as hours unless "TM" starts the text.
  EXPECT_EQ(FormatTimeText("", true, Of(2.5)), "2,5  godz.");
  // "#TM" does not start the text, so 90 is taken as hours. With "TM" first, 90 minutes is exactly
  // 1.5 hours and takes the half-hour form.
  EXPECT_EQ(FormatTimeText("#TM", true, Of(90)), "90 godz.");
  EXPECT_EQ(FormatTimeText("TM", true, Of(90)), "1,5  godz.");
  EXPECT_EQ(FormatTimeText("TM", true, Of(135)), "2 godz.15 min.");
  // 135 minutes gives 2 hours and 15 minutes, and -45 minutes stays below an hour.
  EXPECT_EQ(FormatTimeText("TM", true, Of(-45)), "-45 min.");
  // "#v" from position 3 only.
  EXPECT_EQ(FormatTimeText("TH#v", false, Of(2.25)), "2,25");
  // With the second argument true, "#v" is ignored and the full unit text is made.
  EXPECT_EQ(FormatTimeText("TH#v", true, Of(2.25)), "2 godz.15 min.");
  EXPECT_EQ(FormatTimeText("#vTH", false, Of(2.25)), "2 godz.15 min.");
  EXPECT_EQ(FormatTimeText("T#v", false, Of(2.25)), "2 godz.15 min.");
  // 0.9999 hours rounds to 60 minutes, and the result stays in the minutes part.
  EXPECT_EQ(FormatTimeText("TH", true, Of(0.9999)), "60 min.");
  // The half-hour form needs a whole hour.
  EXPECT_EQ(FormatTimeText("TH#Fmt1", true, Of(0.5)), "30 m ");
  // Zero texts.
  EXPECT_EQ(FormatTimeText("TH", true, {}), "0");
  // A quoted text after the format is returned for a zero amount whatever the flag. The last case
  // shows that an unclosed quote still yields its text.
  EXPECT_EQ(FormatTimeText("TH\"brak\"", false, {}), "brak");
  EXPECT_EQ(FormatTimeText("TH#Fmt2\"-\"", true, {}), "-");
  EXPECT_EQ(FormatTimeText("TH\"otwarty", true, {}), "otwarty");
  // Style lookup order.
  EXPECT_EQ(FormatTimeText("TH#Fmt1#Fmt0", true, Of(3)), "3 godz.");
  // The half-hour comma stays a comma in every locale.
  ScopedFormatSettings saved;
  // ScopedFormatSettings puts the separator back at scope end. The half-hour text keeps its
  // literal comma, while the bare "#v" value follows the locale.
  FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(FormatTimeText("TH", true, Of(2.5)), "2,5  godz.");
  EXPECT_EQ(FormatTimeText("TH#v", false, Of(2.25)), "2.25");
}

TEST(FormatTimeText, SixtyFourBitMinutes) {
  // The raw amount is 4e9 hours in minutes at Currency scale, well beyond 32 bits.
  const Currency big = Currency::FromRaw(4'000'000'000LL * 60 * 10000);
  EXPECT_EQ(FormatTimeText("TM", true, big), "4000000000 godz.");
  // INT64_MAX raw is 922337203685477.5807 hours. Its fraction times 60 is about 34.84, which
  // rounds to 35 minutes.
  EXPECT_EQ(FormatTimeText("TH", true, Currency::FromRaw(INT64_MAX)),
            "922337203685477 godz.35 min.");
}

// One text with its expected result when read under "TH" (hours) and under "TM" (minutes).
struct ParseRow {
  const char* text;
  double hours;   // "TH"
  double minutes; // "TM"
};

// Under "TM" a comma parts hours from minutes: "1,5" is 1 h 5 min = 65 and "1,30" is 90. Under
// "TH" the comma is a decimal point, giving 1.5 and 1.3. "2d8" is two 24-hour days plus 8 hours =
// 56 hours.
TEST(ParseTimeText, Table) {
  const ParseRow rows[] = {
      {"1,5", 1.5, 65},   {"90", 90, 90},    {"1h30", 1.5, 90},
      {"1H 30", 1.5, 90}, {"2d", 48, 2880},  {"2 godz 15 min", 2.25, 135},
      {"45m", 0.75, 45},  {"2d8", 56, 2888}, {"1,30", 1.3, 90},
      {"", 0, 0},
  };
  for (const ParseRow& row : rows) {
    EXPECT_EQ(ParseTimeText(row.text, "TH"), Of(row.hours)) << row.text;
    EXPECT_EQ(ParseTimeText(row.text, "TM"), Of(row.minutes)) << row.text;
  }
  // "#pd" makes a day 8 hours, so "2d" is 16 hours or 960 minutes. At any other position than 3 it
  // has no effect.
  EXPECT_EQ(ParseTimeText("2d", "TH#pd"), Of(16));
  EXPECT_EQ(ParseTimeText("2d", "TM#pd"), Of(960));
  // "#pd" from position 3 only.
  EXPECT_EQ(ParseTimeText("2d", "#pdTH"), Of(2880));
  // Read as minutes unless "TH" starts the text.
  EXPECT_EQ(ParseTimeText("1h", ""), Of(60));
}

TEST(ParseTimeText, MendedReadings) {
  // The sign of a later component counts.
  EXPECT_EQ(ParseTimeText("-1 godz.-30 min.", "TH"), Of(-1.5));
  EXPECT_EQ(ParseTimeText("-1 h -30 m ", "TM"), Of(-90));
  // The half-hour text in a minutes field is 2,5 hours.
  EXPECT_EQ(ParseTimeText("2,5  godz.", "TM"), Of(150));
  EXPECT_EQ(ParseTimeText("2,5  h ", "TH"), Of(2.5));
  // Blanks belong to a number: "1 2h" is 12 hours.
  EXPECT_EQ(ParseTimeText("1 2h", "TH"), Of(12));
  // A text that cannot be read whole raises.
  for (const char* text :
       {"1.5", "abc", "1x2h", "3 godz 2 dni", "h5 6", "1-2h", "99999999999999999h"})
    EXPECT_THROW(ParseTimeText(text, "TH"), EConvertError) << text;
  // With the default comma separator, a period is not a number character under either unit.
  EXPECT_THROW(ParseTimeText("1.5", "TM"), EConvertError);
}

TEST(ParseTimeText, FirstLetterOnly) {
  // The first "D" is the one of "godz": the days of a later "dni" are not read, and the text is
  // refused rather than read as 3 hours.
  EXPECT_THROW(ParseTimeText("3 godz 2 dni", "TH"), EConvertError);
  // Here the first "D" belongs to "dni", so 2 days of 24 hours plus 3 hours give 51.
  EXPECT_EQ(ParseTimeText("2 dni 3 godz", "TH"), Of(51));
  EXPECT_EQ(ParseTimeText("2 godz", "TH"), Of(2));
}

// Each whole minute count from 0 to 3000, then every 37th up to 100000, is formatted as hours in
// styles 0 and 1. Each text must parse back to exactly the same Currency amount.
TEST(ParseTimeText, RoundTripOverWholeMinutesInHours) {
  for (int style = 0; style < 2; ++style) {
    const char* format = style == 0 ? "TH" : "TH#Fmt1";
    for (std::int64_t minutes = 0; minutes <= 100000; minutes += minutes < 3000 ? 1 : 37) {
      const Currency value = Currency::FromExtended(static_cast<long double>(minutes) / 60);
      const AnsiString text = FormatTimeText(format, true, value);
      ASSERT_EQ(ParseTimeText(text, format), value) << minutes << " " << text;
    }
  }
}

TEST(DurationTextCharacters, KeysAndNumbers) {
  const TCharSet& keys = DurationKeySet();
  // The key set holds the signs, the comma, the digits and the lowercase letters of the unit
  // words, but not 's' or uppercase 'H'.
  for (char c : AnsiString("+,-0123456789adeghimnoz"))
    EXPECT_TRUE(keys.Contains(c)) << c;
  EXPECT_TRUE(keys.Contains("ń"_a[0]));
  EXPECT_FALSE(keys.Contains('s'));
  EXPECT_FALSE(keys.Contains('H'));
  // Blanks count as number characters and '-' does not, which is why "1 2h" reads as 12.
  EXPECT_TRUE(TimeNumberCharSet().Contains(' '));
  EXPECT_TRUE(TimeNumberCharSet().Contains(','));
  EXPECT_FALSE(TimeNumberCharSet().Contains('-'));
  {
    ScopedFormatSettings saved;
    FormatSettings().DecimalSeparator = '.';
    // Stop empties the sets, and Start rebuilds them from the current separator, which now adds
    // '.' in place of ','.
    StopDurationTextCharacters();
    EXPECT_FALSE(TimeNumberCharSet().Contains('1'));
    StartDurationTextCharacters();
    EXPECT_TRUE(TimeNumberCharSet().Contains('.'));
    EXPECT_FALSE(TimeNumberCharSet().Contains(','));
    EXPECT_TRUE(DurationKeySet().Contains('.'));
    EXPECT_EQ(ParseTimeText("1.5", "TH"), Of(1.5));
    // The literal comma of the half-hour text is still read after the switch.
    EXPECT_EQ(ParseTimeText("2,5  godz.", "TH"), Of(2.5));
  }
  // The settings are restored by now, so this rebuild brings back the comma sets for later tests.
  StopDurationTextCharacters();
  StartDurationTextCharacters();
  EXPECT_FALSE(TimeNumberCharSet().Contains('.'));
}

} // namespace
