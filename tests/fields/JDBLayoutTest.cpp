#include "fields/JDB2Collection.h"
#include "fields/JDB2Fields.h"
#include "fields/JDBExtraLayout.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"
#include "util/JStrUtils.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The display format a float column's definition gets by default; it has a quoted section.
AnsiString DefaultNumericFormat() {
  TFieldDefsCollection defs(nullptr);
  TFieldDefsItem* item = defs.Add();
  item->SetDataType(ftFloat);
  return item->DisplayFormat;
}

// Unopened data sets: a layout touches only the fields' settings and order.
class LayoutTest : public testing::Test {
 protected:
  std::unique_ptr<TClientDataSet> data = std::make_unique<TClientDataSet>(nullptr);

  static TField& Add(TDataSet& dataSet, const TClassInfo& fieldClass, std::string_view name) {
    auto* field = static_cast<TField*>(fieldClass.Create(&dataSet));
    field->SetFieldName(name);
    field->SetDataSet(&dataSet);
    return *field;
  }
  TField& Add(std::string_view name) { return Add(*data, TIntegerField::StaticClassInfo(), name); }

  // Label, width, read-only, visible, alignment, tag.
  static void Set(TField& field, std::string_view label, int width, bool readOnly, bool visible,
                  TAlignment alignment, int tag) {
    field.SetDisplayLabel(label);
    field.SetDisplayWidth(width);
    field.SetReadOnly(readOnly);
    field.SetVisible(visible);
    field.SetAlignment(alignment);
    field.SetTag(tag);
  }

  static AnsiString Saved(TDataSet& dataSet) { return WideToAnsi(SaveLayout(&dataSet)); }
  AnsiString Saved() const { return Saved(*data); }
  void Apply(std::string_view text) { ApplyLayout(AnsiToWide(text), data.get()); }
  AnsiString Order() const {
    AnsiString names;
    for (const TField* field : data->Fields())
      names = JoinWith(names, field->FieldName(), ",");
    return names;
  }
};

TEST_F(LayoutTest, EveryFieldIsOneNineWordLineInFieldOrder) {
  auto& amount = static_cast<TNumericField&>(Add("ILOŚĆ"_a));
  Set(amount, "Ilość"_a, 12, true, false, taRightJustify, 7);
  amount.SetDisplayFormat("0.00");
  auto& name = Add(*data, TStringField::StaticClassInfo(), "NAZWA");
  Set(name, "", 20, false, true, taCenter, -4);

  EXPECT_EQ(Saved(), "ILOŚĆ=ILOŚĆ|0|Ilość|0.00|12|1|0|1|7\r\n"
                     "NAZWA=NAZWA|1|NAZWA|_|20|0|1|2|-4\r\n"_a);
  EXPECT_EQ(EncodeFieldLayout(&name), "NAZWA|1|NAZWA|_|20|0|1|2|-4");
  EXPECT_EQ(Saved(*std::make_unique<TClientDataSet>(nullptr)), "");
}

// One integer field "A" labelled "Stara", format "0.0", width 8, visible, left, tag 3, then one
// line applied; the field's settings as the writer puts them afterwards.
TEST_F(LayoutTest, OneLineAppliedToOneField) {
  const struct {
    const char* line;
    const char* after;
  } cases[] = {
      // a label equal to the field name leaves the field without one of its own
      {"A=A|0|A|_|10|1|0|1|0", "A|0|A|_|10|1|0|1|0"},
      {"A=A|0|_|0.00|8|0|1|0|3", "A|0| |0.00|8|0|1|0|3"},
      {"A=A||0|||Nowa||0.00|8|0|1|0|3|", "A|0|Nowa|0.00|8|0|1|0|3"},
      {"a=x|0|Nowa|0.00|8|0|1|0|3", "A|0|Nowa|0.00|8|0|1|0|3"},
      {"B=B|0|Nowa|0.00|9|1|0|1|1", "A|0|Stara|0.0|8|0|1|0|3"},
      // words that are no numbers change nothing, an alignment outside 0-2 included
      {"A=A|x|Nowa|0.00|x|y|z|3|w", "A|0|Nowa|0.00|8|0|1|0|3"},
      {"A=A|0|Nowa|0.00|8|0|1|-1|2147483648", "A|0|Nowa|0.00|8|0|1|0|3"},
      {"A=A|0|Nowa|0.00|$10|2|0|2|-7", "A|0|Nowa|0.00|16|1|0|2|-7"},
      // fewer than nine words: a damaged line, or an old one left unrepaired
      {"A=A|0|Nowa|0.00|20|1|0|1", "A|0|Stara|0.0|8|0|1|0|3"},
      {"A=A;0;Nowa;0.00;20;1;0;1;0", "A|0|Stara|0.0|8|0|1|0|3"},
      // a "|" inside a label: the last five words are the numbers, the one before the format
      {"A=A|0|Ilość|szt.|#,##0|15|1|0|2|5", "A|0|Ilość|szt.|#,##0|15|1|0|2|5"},
      {"A=A|0|a|b|c|#|15|1|0|2|5", "A|0|a|b|c|#|15|1|0|2|5"},
      // the old ";" form with the default numeric format keeps the format's own ";"
      {"A=A;0;Kwota;###,##0.00;-###,##0.00;\"\";12;0;1;1;0",
       "A|0|Kwota|###,##0.00;-###,##0.00;\"\"|12|0|1|1|0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    data = std::make_unique<TClientDataSet>(nullptr);
    auto& field = static_cast<TNumericField&>(Add("A"));
    Set(field, "Stara", 8, false, true, taLeftJustify, 3);
    field.SetDisplayFormat("0.0");
    Apply(Utf8ToAnsi(c.line));
    EXPECT_EQ(EncodeFieldLayout(&field), Utf8ToAnsi(c.after));
    EXPECT_FALSE(data->ControlsDisabled());
  }
}

TEST_F(LayoutTest, RepairTurnsOnlyOldLinesWithAQuotedNumericFormat) {
  const struct {
    const char* line;
    const char* repaired; // nullptr: unchanged
  } cases[] = {
      {"K=K;3;Kwota;###,##0.00;-###,##0.00;\"\";12;0;1;1;0",
       "K=K|3|Kwota|###,##0.00;-###,##0.00;\"\"|12|0|1|1|0"},
      {"K=K;3;Kwota;###0;\"\"", "K=K|3|Kwota|###0;\"\""},
      // a quoted section but no "|###" before it
      {"K=K;3;Kwota;0.00;\"\";12;0;1;1;0", nullptr},
      {"K=K;3;Kwota;0;\"x\";###;12;0;1;1;0", nullptr},
      {"K=K;3;Kwota;###,##0.00;12;0;1;1;0", nullptr},
      {"K=K|3|Kwota|###,##0.00;-###,##0.00;\"\"|12|0|1|1|0", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RepairLayoutLine(c.line), c.repaired ? c.repaired : c.line);
  }
  const AnsiString format = DefaultNumericFormat();
  EXPECT_EQ(RepairLayoutLine("K=K;3;Kwota;" + format + ";12;0;1;1;0"),
            "K=K|3|Kwota|" + format + "|12|0|1|1|0");
}

TEST_F(LayoutTest, ApplyingRestoresTheSavedOrder) {
  for (const char* name : {"A", "B", "C"})
    Add(name);
  const WideString layout = SaveLayout(data.get());
  data->FieldByName("C").SetIndex(0);
  ASSERT_EQ(Order(), "C,A,B");
  ApplyLayout(layout, data.get());
  EXPECT_EQ(Order(), "A,B,C");
  EXPECT_EQ(WideToAnsi(layout), Saved());

  // of two lines wanting one place the field that stood earlier gets it
  Apply("C=C|0|C|_|10|0|1|0|0\r\nB=B|0|B|_|10|0|1|0|0\r\nA=A|2|A|_|10|0|1|0|0\r\n");
  EXPECT_EQ(Order(), "B,C,A");
}

TEST_F(LayoutTest, AnExtraFieldKeepsItsSettingsAndALineWithoutAFieldIsIgnored) {
  for (const char* name : {"A", "B", "C"})
    Set(Add(name), "", 10, false, true, taLeftJustify, 0);
  const WideString layout = SaveLayout(data.get()) + u"Z=Z|0|Zet|_|5|1|0|2|9\r\n";

  data = std::make_unique<TClientDataSet>(nullptr);
  for (const char* name : {"C", "X", "A", "B"})
    Set(Add(name), "Etykieta", 4, true, false, taCenter, 1);
  ApplyLayout(layout, data.get());
  // X, standing before B, keeps the place B wanted
  EXPECT_EQ(Order(), "A,X,C,B");
  EXPECT_EQ(EncodeFieldLayout(&data->FieldByName("X")), "X|1|Etykieta|_|4|1|0|2|1");
  EXPECT_EQ(EncodeFieldLayout(&data->FieldByName("A")), "A|0|A|_|10|0|1|0|0");
}

TEST_F(LayoutTest, EveryFieldClassRoundTrips) {
  // aggregate fields stand outside the data set's fields, so no layout line is theirs
  std::vector<const TClassInfo*> classes = FieldClasses();
  std::erase(classes, &TAggregateField::StaticClassInfo());
  classes.insert(classes.end(),
                 {&TJStringField::StaticClassInfo(), &TJDateTimeField::StaticClassInfo(),
                  &TJSQLTimeStampField::StaticClassInfo(), &TJFloatField::StaticClassInfo(),
                  &TJFMTBCDField::StaticClassInfo()});
  const AnsiString format = DefaultNumericFormat();
  for (const TClassInfo* fieldClass : classes) {
    SCOPED_TRACE(fieldClass->Name);
    data = std::make_unique<TClientDataSet>(nullptr);
    Add("P");
    TField& field = Add(*data, *fieldClass, "POLE");
    Set(field, "Pole źródłowe"_a, 17, true, false, taRightJustify, 42);
    auto* numeric = dynamic_cast<TNumericField*>(&field);
    if (numeric)
      numeric->SetDisplayFormat(format);
    const AnsiString saved = Saved();

    Set(field, "", 3, false, true, taLeftJustify, 0);
    if (numeric)
      numeric->SetDisplayFormat("");
    field.SetIndex(0);
    Apply(saved);
    EXPECT_EQ(Saved(), saved);
    EXPECT_EQ(field.DisplayLabel(), "Pole źródłowe"_a);
    if (numeric) {
      EXPECT_EQ(numeric->DisplayFormat(), format);
    }
  }
}

// The writer never writes a date field's format, so applying a layout empties it.
TEST_F(LayoutTest, ApplyingEmptiesADateFieldsDisplayFormat) {
  auto& date = static_cast<TDateField&>(Add(*data, TDateField::StaticClassInfo(), "D"));
  auto& stamp = static_cast<TDateTimeField&>(Add(*data, TDateTimeField::StaticClassInfo(), "T"));
  date.SetDisplayFormat("yyyy-mm-dd");
  stamp.SetDisplayFormat("hh:nn");
  ApplyLayout(SaveLayout(data.get()), data.get());
  EXPECT_EQ(date.DisplayFormat(), "");
  EXPECT_EQ(stamp.DisplayFormat(), "hh:nn");
}

TEST_F(LayoutTest, TextOutsideWindows1250IsRefusedAndTheDataSetStaysAsItWas) {
  Set(Add("A"), "Stara", 8, false, true, taLeftJustify, 3);
  Add("B");
  const AnsiString before = Saved();
  try {
    ApplyLayout(u"B=B|0|Nowa|_|8|0|1|0|3\r\nA=A|1|\u03a9mega|_|8|0|1|0|3\r\n", data.get());
    FAIL() << "no error";
  } catch (const EEncodingError& error) {
    EXPECT_EQ(error.Message(), "Nie można zastosować układu pól: Znak U+03A9 na pozycji 31 nie "
                               "występuje w stronie kodowej Windows-1250."_a);
  }
  EXPECT_EQ(Saved(), before);
  EXPECT_FALSE(data->ControlsDisabled());
}

TEST_F(LayoutTest, ControlsDisabledBeforeStayDisabledAndOthersComeBack) {
  Add("A");
  data->DisableControls();
  Apply("A=A|0|Nowa|_|8|0|1|0|3\r\n");
  EXPECT_TRUE(data->ControlsDisabled());
  data->EnableControls();
  EXPECT_FALSE(data->ControlsDisabled());
}

// A layout made through the slot the start-up filled, used as a profile.
TEST_F(LayoutTest, TheFactorysLayoutIsAProfileOfItsDataSet) {
  ASSERT_NE(LayoutFactory(), nullptr);
  Set(Add("A"), "Ilość"_a, 8, false, true, taLeftJustify, 3);
  Add("B");
  IntfPtr<ILayout> layout = LayoutFactory()(data.get());
  EXPECT_TRUE(layout->GetActive());
  EXPECT_TRUE(layout->GetText().empty());
  IntfPtr<IProfileStored> profile = Supports<ILayoutProfileStored>(IntfPtr<IInterface>(layout));
  ASSERT_TRUE(profile);

  const WideString stored = profile->GetStoredText();
  EXPECT_EQ(stored, SaveLayout(data.get()));
  EXPECT_EQ(layout->GetText(), stored);

  data->FieldByName("B").SetIndex(0);
  data->FieldByName("A").SetDisplayLabel("Inna");
  profile->SetStoredText(stored);
  EXPECT_EQ(SaveLayout(data.get()), stored);

  // the profile outlives its layout: it then neither reads nor applies, only keeps its text
  layout.reset();
  data->FieldByName("A").SetIndex(1);
  EXPECT_TRUE(profile->GetStoredText().empty());
  profile->SetStoredText(stored);
  EXPECT_EQ(Order(), "B,A");
}

TEST_F(LayoutTest, ALayoutWithoutADataSetTouchesNothing) {
  IntfPtr<ILayout> layout = MakeIntf<TLayout>();
  layout->SetText(u"A=A|0|Nowa|_|8|0|1|0|3\r\n");
  layout->Apply();
  layout->Save();
  EXPECT_EQ(layout->GetText(), u"A=A|0|Nowa|_|8|0|1|0|3\r\n");
  Add("A");
  layout->SetDataSet(data.get());
  layout->Apply();
  EXPECT_EQ(data->FieldByName("A").DisplayLabel(), "Nowa");
}

} // namespace
