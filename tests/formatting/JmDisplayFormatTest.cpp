/*
 * Tests the display-format helpers, the unit tables and the numeric edit calculator, under a
 * locale that writes a decimal comma and a space between thousands. First come number patterns
 * with bracketed decimals, text embedding and genitive month names. Unit tables are filled per
 * group with factors that convert from the group's base unit. They then parse input that carries a
 * unit, format with a unit and shrink to another unit, including a round trip over thousands of
 * values. The calculator is reached through its published properties and the class registry, in
 * the order streaming would use. Further tests check how a descendant supplies its own duration
 * tool and how Assign copies in both directions; ScopedFormatSettings undoes each locale change.
 */
#include "formatting/JmDisplayFormat.h"

#include "formatting/JmTimeText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "util/JStrUtils.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// ---- display formats ----

TEST(FormatFloatEx, UnderscoredDecimals) {
  // When the fraction is zero, a "[00]" group prints underscores in its place; a nonzero fraction
  // prints its digits.
  EXPECT_EQ(FormatFloatEx("#,##0.[00]", 12), "12,__");
  EXPECT_EQ(FormatFloatEx("#,##0.[00]", 12.5), "12,50");
  EXPECT_EQ(FormatFloatEx("#,##0.[00]", 1234), "1 234,__");
  // Once the pattern has a "[00]", the brackets are dropped: the first group becomes underscores
  // and the second prints plain zeros.
  EXPECT_EQ(FormatFloatEx("[0].[00][00]", 3), "3,__00");
  // The section after ';' formats the negative value.
  EXPECT_EQ(FormatFloatEx("0.[00];-0.[00]", -7), "-7,__");
  EXPECT_EQ(FormatFloatEx("0.00", 12), "12,00");
  EXPECT_EQ(FormatFloatEx("[0].00", 12), "[12],00"); // no "[00]": the pattern as it is
  ScopedFormatSettings saved;
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  // With a decimal point as the separator, a zero fraction still shows underscores after a comma,
  // while a real fraction uses the point.
  EXPECT_EQ(FormatFloatEx("#,##0.[00]", 12), "12,__");
  EXPECT_EQ(FormatFloatEx("#,##0.[00]", 12.25), "12.25");
}

TEST(FormatStringDisplay, EmbedsTheText) {
  EXPECT_EQ(FormatStringDisplay("Nr %s", "A12"), "Nr A12");
  // Every %s takes the text. A pattern without one, or an empty pattern, gives the text alone.
  EXPECT_EQ(FormatStringDisplay("%s/%s", "A"), "A/A");
  EXPECT_EQ(FormatStringDisplay("", "A12"), "A12");
  EXPECT_EQ(FormatStringDisplay("Nr", "A12"), "A12");
}

TEST(FormatDateDisplay, GenitiveMonths) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  // Five month letters in a single case give the genitive name. Four give the locale's long name,
  // whose array is indexed from zero, so March is [2].
  EXPECT_EQ(FormatDateDisplay("d MMMMM yyyy", day), "5 marca 2024");
  EXPECT_EQ(FormatDateDisplay("d mmmmm yyyy", day), "5 marca 2024");
  EXPECT_EQ(FormatDateDisplay("d MMMM yyyy", day),
            "5 " + FormatSettings().LongMonthNames[2] + " 2024");
  // Mixed case is not read as the genitive form.
  EXPECT_EQ(FormatDateDisplay("MmMmM", day), FormatSettings().LongMonthNames[2]);
  // ww is the week number: 30 September 2024 falls in week 40.
  EXPECT_EQ(FormatDateDisplay("dd MMMMM, ww", EncodeDate(2024, 9, 30)), "30 września, 40"_a);
  EXPECT_EQ(GenitiveMonthName(10), "października"_a);
  EXPECT_EQ(GenitiveMonthName(12), "grudnia");
  // Month numbers run from 1 to 12, so 13 raises EListError.
  EXPECT_THROW(GenitiveMonthName(13), EListError);
}

// ---- unit tables ----

TMultiplyFormatCalcCollection& Filled(TMultiplyFormatCalcCollection& table, TMultiplyFormat group) {
  // Fill rebuilds the units for the group just set.
  table.MultiplyFormat = group;
  table.Fill();
  return table;
}

TEST(UnitTable, NewAndFilled) {
  TMultiplyFormatCalcCollection table;
  // A new table has no units, yet its indices sit at 0 and CalcShrink is on.
  EXPECT_EQ(table.DefaultIndex, 0);
  EXPECT_EQ(table.OutIndex, 0);
  EXPECT_EQ(table.InIndex, 0);
  EXPECT_TRUE(table.CalcShrink);
  EXPECT_EQ(table.MultiplyFormat, mfNone);
  Filled(table, mfMetr);
  ASSERT_EQ(table.Count(), 10);
  EXPECT_EQ(table.DefaultName, "m");
  EXPECT_EQ(table.Unit(4)->Name, "mm");
  EXPECT_EQ(table.Unit(4)->DisplayFormat, " #,##0.#");
  // A factor converts from the base unit: 1 m is 0.001 km, which is why 2500 m formats as 2,5km
  // further down.
  EXPECT_EQ(table.Unit(1)->Factor, 0.001L);
  // IndexOfUnit ignores case and gives -1 for an unknown name.
  EXPECT_EQ(table.IndexOfUnit("KM"), 1);
  EXPECT_EQ(table.IndexOfUnit("xx"), -1);
  // Unit counts are indexed by group ordinal; the first two groups have no units.
  const int counts[] = {0, 0, 10, 7, 6, 5, 8, 9};
  for (int g = 0; g < 8; ++g)
    EXPECT_EQ(Filled(table, static_cast<TMultiplyFormat>(g)).Count(), counts[g]) << g;
  // The table now holds the group with ordinal 7, the last one filled.
  EXPECT_EQ(table.Unit(8)->Factor, 1.0L / 300000000);
  Filled(table, mfNone);
  // Filling a group without units sets every index to -1 and clears the default name.
  EXPECT_EQ(table.DefaultIndex, -1);
  EXPECT_EQ(table.OutIndex, -1);
  EXPECT_EQ(table.InIndex, -1);
  EXPECT_EQ(table.DefaultName, "");
}

TEST(UnitTable, AddUnitRefusesAZeroFactor) {
  TMultiplyFormatCalcCollection table;
  // A zero factor is refused, and nothing is added.
  EXPECT_EQ(table.AddUnit("x", "", 0), nullptr);
  EXPECT_EQ(table.Count(), 0);
  TMultiplyFormatItem* item = table.AddUnit("x", "0.0", 2);
  ASSERT_NE(item, nullptr);
  // A name that differs only in case finds the existing unit, but a zero factor refuses the call,
  // so the item keeps factor 2.
  EXPECT_EQ(table.AddUnit("X", "", 0), nullptr);
  EXPECT_EQ(item->Factor, 2);
  // With a nonzero factor the existing item is rewritten in place, name included, and returned;
  // the count stays at one.
  EXPECT_EQ(table.AddUnit("X", "0", 4), item);
  EXPECT_EQ(item->Name, "X");
  EXPECT_EQ(item->Factor, 4);
  EXPECT_EQ(table.Count(), 1);
}

TEST(UnitTable, SettingUnitsByName) {
  TMultiplyFormatCalcCollection table;
  table.SetOutUnit("km"); // lost: the table is empty
  EXPECT_EQ(table.OutName, "");
  Filled(table, mfMetr);
  table.SetOutUnit("KM");
  EXPECT_EQ(table.OutIndex, 1);
  EXPECT_EQ(table.OutName, "km");
  // An unknown name leaves the previous output unit in place.
  table.SetOutUnit("yard");
  EXPECT_EQ(table.OutIndex, 1);
  EXPECT_EQ(table.OutName, "km");
  table.SetInUnit("cm");
  // Fill keeps out and in: "km" is not in the weights, display falls back to the base unit.
  Filled(table, mfWeight);
  EXPECT_EQ(table.OutName, "km");
  EXPECT_EQ(table.OutIndex, 1);
  EXPECT_EQ(table.InIndex, 3);
  // The weights have no "km" unit, so the base "kg" is used and 3 stays 3.
  EXPECT_EQ(table.FormatShrink("km", 3), "3kg");
}

TEST(UnitTable, ParseWithUnit) {
  TMultiplyFormatCalcCollection table;
  Filled(table, mfMetr);
  // Parsing divides the number by the unit's factor: 2,5 km gives 2,5 / 0.001 = 2500 m. Unit names
  // ignore case and may follow a space.
  EXPECT_EQ(table.ParseWithUnit("2,5KM", ""), 2500);
  EXPECT_EQ(table.ParseWithUnit("2,5 km", ""), 2500);
  EXPECT_EQ(table.ParseWithUnit("1 234,5 km", ""), 1234500);
  EXPECT_EQ(table.ParseWithUnit("-3m", ""), -3);
  // When the text has no unit, the given unit applies, or else the input unit; 12 cm is 0.12 m.
  EXPECT_EQ(table.ParseWithUnit("12", ""), 12);
  EXPECT_EQ(table.ParseWithUnit("12", "cm"), 0.12L);
  // Empty or blank text parses as 0.
  EXPECT_EQ(table.ParseWithUnit("", "cm"), 0);
  EXPECT_EQ(table.ParseWithUnit("  ", ""), 0);
  EXPECT_EQ(table.ParseWithUnit("12", "furlong"), 12); // an unknown given name: unconverted
  table.SetInUnit("cm");
  EXPECT_EQ(table.InName, "cm");
  // With the input unit set to cm, a bare 5 is 0.05 m.
  EXPECT_EQ(table.ParseWithUnit("5", ""), 0.05L);
  // A keypad point is a decimal point where the locale writes "1 234,5".
  EXPECT_EQ(table.ParseWithUnit("2.5km", ""), 2500);
  EXPECT_EQ(table.ParseWithUnit("2.5", "m"), 2.5);
  // Text that is not a number with a unit of the table is refused.
  for (const char* text : {"km", "5 furlongs", "5km3", "1-2m", "2,5,5m", "abc", "2.5.1km"})
    EXPECT_THROW(table.ParseWithUnit(text, ""), EConvertError) << text;
  ScopedFormatSettings saved;
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  EXPECT_EQ(table.ParseWithUnit("2.5km", ""), 2500);
  // With the locale switched, ',' groups thousands and '.' is the decimal separator.
  EXPECT_EQ(table.ParseWithUnit("1,234.5m", ""), 1234.5L);
}

TEST(UnitTable, FormatWithUnit) {
  TMultiplyFormatCalcCollection table;
  // An empty table has no unit at output index 0, so the call raises EListError.
  EXPECT_THROW(table.FormatWithUnit("", 1), EListError);
  Filled(table, mfMetr);
  EXPECT_EQ(table.FormatWithUnit("km", 2500), "2,5km");
  EXPECT_EQ(table.FormatWithUnit("km", -12345678), "-12 345,678km");
  // Zero formats as an empty string.
  EXPECT_EQ(table.FormatWithUnit("", 0), "");
  // The leading space of the mm pattern shows in the result: 0.0125 m * 1000 = 12,5.
  EXPECT_EQ(table.FormatWithUnit("mm", 0.0125), " 12,5mm");
  // An unknown unit falls back to the base unit.
  EXPECT_EQ(table.FormatWithUnit("nope", 2), "2m");
  table.Unit(1)->DisplayFormat = "0.00;(0.00)";
  EXPECT_EQ(table.FormatWithUnit("km", 2500), "2,50km");
  // The bracketed negative section is not used; the value gets a leading minus instead.
  EXPECT_EQ(table.FormatWithUnit("km", -2500), "-2,50km");
  table.Unit(1)->DisplayFormat = "0.[00]";
  EXPECT_EQ(table.FormatWithUnit("km", 2000), "2,__km");
  // An index outside the table raises an error rather than formatting.
  table.OutIndex = 42; // stale
  EXPECT_THROW(table.FormatWithUnit("", 1), EListError);
}

TEST(UnitTable, FormatShrinkExamples) {
  TMultiplyFormatCalcCollection table;
  Filled(table, mfMetr);
  table.SetOutUnit("m");
  // With shrinking on, 2500 m moves up to 2,5km while 2530 m stays in metres.
  EXPECT_EQ(table.FormatShrink("", 2500), "2,5km");
  EXPECT_EQ(table.FormatShrink("", 2530), "2 530m");
  EXPECT_EQ(table.FormatShrink("", 3), "3m");
  // Values below one metre move down: 0.25 m is 25cm, and 0.125 m is 125mm with the leading space
  // of the mm pattern.
  EXPECT_EQ(table.FormatShrink("", 0.25), "25cm");
  EXPECT_EQ(table.FormatShrink("", 0.125), " 125mm");
  EXPECT_EQ(table.FormatShrink("", -3), "- 3 000mm"); // negative values shrink to "mm"
  table.SetOutUnit("km");
  // With km as the output unit, 5 m shows as 0,005km, but 5,01 m drops to metres.
  EXPECT_EQ(table.FormatShrink("", 5), "0,005km");
  EXPECT_EQ(table.FormatShrink("", 5.01), "5,01m");
  table.CalcShrink = false;
  // Without shrinking, the given unit or else the output unit is used as it is: 2530 m is 2,53km,
  // or 253 000cm.
  EXPECT_EQ(table.FormatShrink("", 2530), "2,53km");
  EXPECT_EQ(table.FormatShrink("cm", 2530), "253 000cm");

  Filled(table, mfWeight);
  table.CalcShrink = true;
  table.SetOutUnit("kg");
  // The same shrinking is applied in the other groups, each starting from its chosen output unit.
  EXPECT_EQ(table.FormatShrink("", 3000), "3t");
  EXPECT_EQ(table.FormatShrink("", 0.5), "50dag");
  EXPECT_EQ(table.FormatShrink("", 0.0055), "5,5g");
  Filled(table, mfVolume);
  table.SetOutUnit("l");
  EXPECT_EQ(table.FormatShrink("", 6000), "6m3");
  EXPECT_EQ(table.FormatShrink("", 4000), "4 000l");
  EXPECT_EQ(table.FormatShrink("", 0.01), "1cl");
  EXPECT_EQ(table.FormatShrink("", 0.0015), "1,5ml");
  Filled(table, mfMetr2);
  table.SetOutUnit("m2");
  EXPECT_EQ(table.FormatShrink("", 2000000), "2km2");
  EXPECT_EQ(table.FormatShrink("", 20), "20m2");
  EXPECT_EQ(table.FormatShrink("", 0.5), "50dm2");
  EXPECT_EQ(table.FormatShrink("", 0.125), "1 250cm2");
  Filled(table, mfMetr3);
  table.SetOutUnit("m3");
  EXPECT_EQ(table.FormatShrink("", 6), "6m3");
  EXPECT_EQ(table.FormatShrink("", 0.5), "500dm3");
  Filled(table, mfSpeed);
  table.SetOutUnit("km/h");
  // 10 in the base unit shows as 36km/h, which is a factor of 3.6.
  EXPECT_EQ(table.FormatShrink("", 10), "36km/h");
}

TEST(UnitTable, ShrinkAndParseRoundTrip) {
  TMultiplyFormatCalcCollection table;
  Filled(table, mfMetr);
  table.SetOutUnit("m");
  for (int i = -2000; i <= 20000; ++i) {
    // Steps of 0.37 m plus a small offset, from -740 m to about 7400 m. i % 7 is negative for
    // negative i, so the offsets go both ways.
    const Extended x = i * 0.37L + (i % 7) * 0.00013L;
    const AnsiString text = table.FormatShrink("", x);
    // Only values close to zero may format as empty text.
    if (text.empty()) {
      EXPECT_LT(std::fabs(x), 1e-4L);
      continue;
    }
    // Spaces are removed, as a user would type the value, before the parser reads the text with
    // its unit.
    const AnsiString edit = RemoveChar(text, ' ');
    const Extended back = table.ParseWithUnit(edit, "");
    // Within half of the last decimal the pattern shows: 1 for "mm", 4 otherwise.
    const bool mm = edit.size() > 2 && edit.substr(edit.size() - 2) == "mm" &&
                    (edit.size() < 3 || edit[edit.size() - 3] != 'm');
    // The tolerance is half of the last decimal shown, converted to metres by the unit factor and
    // scaled by 1000 for km; 1e-9 absorbs Extended rounding.
    const int unit = table.IndexOfUnit(mm ? "mm" : "m");
    const Extended tolerance = (mm ? 0.05L : 0.00005L) / table.Unit(unit)->Factor *
                               (edit.find("km") != edit.npos ? 1000 : 1);
    ASSERT_LE(std::fabs(back - x), tolerance + 1e-9L) << i << " " << edit;
  }
}

TEST(UnitItem, AssignKeepsTheDisplayFormat) {
  TMultiplyFormatCalcCollection table;
  Filled(table, mfMetr);
  TMultiplyFormatCalcCollection copy;
  // Assign copies the units with their display formats, the group and the default name.
  copy.Assign(&table);
  ASSERT_EQ(copy.Count(), 10);
  EXPECT_EQ(copy.Unit(4)->DisplayFormat, " #,##0.#");
  EXPECT_EQ(copy.Unit(2)->Factor, 10);
  EXPECT_EQ(copy.MultiplyFormat, mfMetr);
  EXPECT_EQ(copy.DefaultName, "m");
  EXPECT_EQ(copy.FormatShrink("", 0.125), " 125mm");
  EXPECT_EQ(copy.Unit(1)->GetDisplayName(), "km");
}

TEST(KeySets, ByGroup) {
  // mfNone accepts signs but no unit letters, and '.' is outside the mfMetr and mfSpeed sets.
  EXPECT_TRUE(MultiplyFormatKeySet(mfNone).Contains('+'));
  EXPECT_FALSE(MultiplyFormatKeySet(mfNone).Contains('m'));
  EXPECT_TRUE(MultiplyFormatKeySet(mfMetr).Contains('k'));
  EXPECT_FALSE(MultiplyFormatKeySet(mfMetr).Contains('l'));
  EXPECT_TRUE(MultiplyFormatKeySet(mfMetr3).Contains('l'));
  EXPECT_TRUE(MultiplyFormatKeySet(mfWeight).Contains('t'));
  EXPECT_TRUE(MultiplyFormatKeySet(mfVolume).Contains('u'));
  EXPECT_TRUE(MultiplyFormatKeySet(mfSpeed).Contains('/'));
  EXPECT_FALSE(MultiplyFormatKeySet(mfSpeed).Contains('.'));
  EXPECT_FALSE(MultiplyFormatKeySet(mfMetr).Contains('.'));
}

// ---- the calculator ----

TEST(NumericEditCalculator, NewCalculator) {
  TNumericEditCalculator calculator;
  EXPECT_EQ(calculator.MultiplyFormat(), mfNone);
  // A new calculator starts with no units, shrinking switched on and a duration tool of its own.
  EXPECT_TRUE(calculator.CalcShrink());
  EXPECT_FALSE(calculator.DisplayFormatWithUnits());
  EXPECT_EQ(calculator.Units().Count(), 0);
  ASSERT_NE(calculator.DurationTool(), nullptr);
  EXPECT_EQ(calculator.DurationTool()->FormatText(), "#TH");
  EXPECT_EQ(calculator.DurationTool()->ClassName(), "TTimeFmtToolPersist");
}

TEST(NumericEditCalculator, PublishedProperties) {
  const auto& props = TNumericEditCalculator::StaticClassInfo().Properties();
  const char* names[] = {"DefaultCalcUnit", "DefaultCalcOutUnit", "DefaultCalcInUnit",
                         "MultiplyFormat",  "CalcShrink",         "DisplayFormatWithUnits",
                         "DurationTool"};
  // The order checked is the published order, which streaming follows.
  ASSERT_EQ(props.size(), std::size(names));
  for (std::size_t i = 0; i < props.size(); ++i)
    EXPECT_EQ(props[i]->Name, names[i]);
  EXPECT_EQ(props[0]->Type->Kind, TTypeKind::LString);
  EXPECT_EQ(props[3]->Type->Name, "TMultiplyFormat");
  // Defaults are stored as ordinals: mfNone is 0 and true is 1.
  EXPECT_EQ(props[3]->Default, 0);
  EXPECT_EQ(props[4]->Type->Name, "Boolean");
  EXPECT_EQ(props[4]->Default, 1);
  EXPECT_EQ(props[5]->Default, 1);
  EXPECT_EQ(props[6]->Type->Kind, TTypeKind::Class);
  EXPECT_EQ(props[6]->Type->ClassType(), &TTimeFmtToolPersist::StaticClassInfo());
  EXPECT_TRUE(TNumericEditCalculator::StaticClassInfo().InheritsFrom(
      TInterfacedPersistent::StaticClassInfo()));
  // The class info can construct the calculator without an owner.
  std::unique_ptr<TObject> made(TNumericEditCalculator::StaticClassInfo().Create(nullptr));
  EXPECT_EQ(made->ClassName(), "TNumericEditCalculator");
}

// The registry makes the calculator by name, and its published properties lead, by class
// properties, to the tool and its units.
TEST(NumericEditCalculator, NestedPropertiesThroughTheRegistry) {
  const TClassInfo* info = FindClass("TNumericEditCalculator");
  ASSERT_NE(info, nullptr);
  std::unique_ptr<TObject> made(info->Create(nullptr));
  auto& calculator = dynamic_cast<TNumericEditCalculator&>(*made);
  // The tool is reached as a class property, and it is the same object the calculator returns.
  const TPropInfo& toolProp = GetPropInfo(calculator, "DurationTool");
  auto* tool = dynamic_cast<TTimeFmtToolPersist*>(std::get<TObject*>(toolProp.Get(calculator)));
  ASSERT_EQ(tool, calculator.DurationTool());
  EXPECT_EQ(FindClass("TTimeFmtToolPersist"), &TTimeFmtToolPersist::StaticClassInfo());
  // Setting the custom format text configures the day part, which is then reached as a nested
  // class property.
  SetPropValue(*tool, "CustomFormatText", "#TM;d\"dni\"");
  TObject* days = std::get<TObject*>(GetPropInfo(*tool, "FmtDay").Get(*tool));
  EXPECT_EQ(GetPropValue(*days, "Visible").AsBoolean(), true);
  EXPECT_EQ(GetPropValue(*days, "FmtUnits").AsString(), "dni");
  EXPECT_EQ(GetPropValue(*days, "DisplayFormat").AsString(), "0\"dni \";-0\"dni \";\"\"");
  EXPECT_EQ(GetPropValue(*tool, "TimeUnitsStore").AsString(), "tusMinute");
  // Every property of the three classes reads back through the table.
  for (const TObject* object :
       {static_cast<const TObject*>(&calculator), static_cast<const TObject*>(tool),
        static_cast<const TObject*>(days)})
    for (const TPropInfo* prop : object->ClassInfo().Properties())
      EXPECT_NO_THROW(prop->Get(*object)) << prop->Name;
  // An ordinal outside its enumeration is refused before the tool could index a table by it.
  EXPECT_THROW(SetPropRaw(*tool, GetPropInfo(*tool, "DisplayFormatMode"), std::int64_t{8}),
               EPropertyConvertError);
  EXPECT_THROW(SetPropRaw(calculator, GetPropInfo(calculator, "MultiplyFormat"), std::int64_t{-1}),
               EPropertyConvertError);
  // The refused writes left the mode that the custom format text had set.
  EXPECT_EQ(tool->DisplayFormatMode(), dftCustom);
}

TEST(NumericEditCalculator, UnitNamesSetBeforeTheGroupSurviveLoading) {
  TNumericEditCalculator calculator;
  // The published order, as streaming applies it.
  SetPropValue(calculator, "DefaultCalcUnit", "m");
  SetPropValue(calculator, "DefaultCalcOutUnit", "km");
  SetPropValue(calculator, "DefaultCalcInUnit", "cm");
  SetPropValue(calculator, "MultiplyFormat", "mfMetr");
  EXPECT_EQ(calculator.DefaultCalcUnit(), "m");
  EXPECT_EQ(calculator.DefaultCalcOutUnit(), "km");
  EXPECT_EQ(calculator.DefaultCalcInUnit(), "cm");
  EXPECT_EQ(calculator.Units().OutIndex, 1);
  EXPECT_EQ(calculator.Units().InIndex, 3);
  // With cm as the input unit, 250 equals 2.5 m.
  EXPECT_EQ(calculator.Units().ParseWithUnit("250", ""), 2.5L);
  // Without wanted names the output unit keeps its index across groups.
  SetPropValue(calculator, "MultiplyFormat", "mfWeight");
  // The default unit follows the base of the new group, while the output name is kept.
  EXPECT_EQ(calculator.DefaultCalcUnit(), "kg");
  EXPECT_EQ(calculator.DefaultCalcOutUnit(), "km");
}

// A descendant with a tool of its own class, as the field calculator of the field model.
struct OwnTool : TTimeFmtToolPersist {
  // Sets a format of its own, so the tests can tell this tool from a default one.
  explicit OwnTool(TNumericEditCalculator* calculator) : Calculator(calculator) {
    SetCustomFormatText("#TH;#pd;d;H.#;MM;\"(brak)\"");
  }
  // Counts calls instead of storing a value.
  void StoreValue() override { ++stores; }
  TNumericEditCalculator* Calculator;
  int stores = 0;
};

struct OwnCalculator : TNumericEditCalculator {
  // The factory goes to the base constructor, because a virtual CreateDurationTool called there
  // would reach the base version. InitDefaults is likewise run here, after construction, and the
  // flags record that.
  OwnCalculator() : TNumericEditCalculator(&MakeTool) {
    constructed = true;
    InitDefaults();
  }
  static std::unique_ptr<TTimeFmtToolPersist> MakeTool(TNumericEditCalculator& self) {
    return std::make_unique<OwnTool>(&self);
  }
  // Returns the same class as the factory, which the test checks.
  std::unique_ptr<TTimeFmtToolPersist> CreateDurationTool() override { return MakeTool(*this); }
  void InitDefaults() override {
    ++inits;
    initAfterConstructor = constructed;
  }
  void Changed() override { ++changes; }
  bool constructed = false;
  bool initAfterConstructor = false;
  int inits = 0;
  int changes = 0;
};

TEST(NumericEditCalculator, DescendantOwnsItsToolFromTheStart) {
  OwnCalculator calculator;
  auto* tool = dynamic_cast<OwnTool*>(calculator.DurationTool());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->Calculator, &calculator);
  EXPECT_EQ(calculator.inits, 1);
  EXPECT_TRUE(calculator.initAfterConstructor);
  // The custom format that OwnTool sets produces this text for 9.5.
  EXPECT_EQ(calculator.DurationTool()->FormatDuration(true, Currency::FromExtended(9.5)),
            "1d 1,5 godz ");
  EXPECT_EQ(calculator.CreateDurationTool()->ClassName(), tool->ClassName());

  // DurationTool assigns into the owned tool, never replaces it.
  TTimeFmtToolPersist plain;
  plain.SetRoundTo(trtMinute);
  // Writing the property assigns into the owned tool: the pointer is the same, the rounding is
  // new, the back-pointer is kept, and Changed is called once.
  SetPropRaw(calculator, GetPropInfo(calculator, "DurationTool"), static_cast<TObject*>(&plain));
  EXPECT_EQ(calculator.DurationTool(), tool);
  EXPECT_EQ(tool->RoundTo(), trtMinute);
  EXPECT_EQ(tool->Calculator, &calculator);
  EXPECT_EQ(calculator.changes, 1);
  calculator.SetMultiplyFormat(mfDuration);
  calculator.SetCalcShrink(false);
  calculator.SetDefaultCalcUnit("x");
  // Each setter calls Changed once, which adds three more calls.
  EXPECT_EQ(calculator.changes, 4);
}

TEST(NumericEditCalculator, AssignEitherWay) {
  TNumericEditCalculator source;
  source.SetMultiplyFormat(mfMetr);
  source.SetDefaultCalcOutUnit("cm");
  source.SetCalcShrink(false);
  source.SetDisplayFormatWithUnits(true);
  source.DurationTool()->SetZeroText("-");
  OwnCalculator target;
  OwnTool* const tool = static_cast<OwnTool*>(target.DurationTool());
  target.Assign(&source);
  // Assign copies without calling Changed, and it keeps the target's own tool together with its
  // back-pointer.
  EXPECT_EQ(target.changes, 0);
  EXPECT_EQ(target.MultiplyFormat(), mfMetr);
  EXPECT_EQ(target.Units().Count(), 10);
  EXPECT_EQ(target.Units().Unit(4)->DisplayFormat, " #,##0.#");
  EXPECT_EQ(target.DefaultCalcOutUnit(), "cm");
  EXPECT_FALSE(target.CalcShrink());
  EXPECT_TRUE(target.DisplayFormatWithUnits());
  EXPECT_EQ(target.DurationTool(), tool);
  EXPECT_EQ(tool->ZeroText(), "-");
  EXPECT_EQ(tool->Calculator, &target);

  TNumericEditCalculator back;
  target.DurationTool()->SetRoundTo(trtDay);
  back.Assign(&target);
  EXPECT_EQ(back.DurationTool()->RoundTo(), trtDay);
  // The copied output unit cm, with shrinking off, shows 2 m as 200cm.
  EXPECT_EQ(back.Units().FormatShrink("", 2), "200cm");
  TTimeFmtToolPersist other;
  // A duration tool is not a calculator, so Assign refuses it with EConvertError.
  EXPECT_THROW(back.Assign(&other), EConvertError);
}

} // namespace
