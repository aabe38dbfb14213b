/*
 * Tests the field classes of the data set layer: which class and storage each field type gets,
 * published properties and what a writer would store, how stored values read as Variant and texts,
 * how edits write back, which values are refused, Null handling, and date conversion through the
 * data set. TTestDataSet serves columns and rows given in storage form. The fixture's Open reopens
 * it with one column and one value and returns the field. Stored reads the raw stored value of the
 * first row, so tests can check what a Post wrote. The expected texts assume the fixture's format
 * settings: comma decimal separator, space thousands separator and year-first dates.
 */
#include "platform/db/FieldTypes.h"

#include "StoredValues.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>

namespace {

// A column's field type and size. Size stays 0 unless given; for ftFMTBcd it is the number of
// decimals, as {ftFMTBcd, 4} stores "-123.4500", and for ftString it is the length, as size 5 cuts
// text to five characters.
struct TColumn {
  TFieldType Type;
  int Size = 0;
};

// Rows in storage form, one column per definition.
class TTestDataSet : public TDataSet {
 public:
  using TDataSet::TDataSet;

  // Both are read only when the data set opens: Columns by InternalInitFieldDefs and Rows by
  // LoadRecords. Each row must hold one TFieldValue per column.
  std::vector<TColumn> Columns;
  std::vector<std::vector<TFieldValue>> Rows;

 protected:
  // Clears first so that reopening with new Columns leaves no stale defs. Defs are named F0, F1
  // and so on by column index, which is why persistent fields below use SetFieldName("F0").
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    for (std::size_t i = 0; i < Columns.size(); ++i)
      FieldDefs().Add(AnsiString(1, 'F').append(std::to_string(i)), Columns[i].Type,
                      Columns[i].Size);
  }
  // Appends each row unchanged, so the values must already be in the storage form of their column.
  void LoadRecords() override {
    for (const auto& row : Rows)
      MutableRecords().Append(row);
  }
};

// A descendant with the client data set's native date rule: a day number of 0 or less is itself.
class TDayZeroDataSet : public TTestDataSet {
 public:
  using TTestDataSet::TTestDataSet;
  // Mutable because both DataConvert overrides are const. They count the calls made in each
  // direction.
  mutable int conversionsIn = 0, conversionsOut = 0;

  // For ftDate, a stored day number of 0 or less becomes that number directly as a TDateTime: a
  // stored 0 reads as 0.0, the day-zero date. Every other case uses the base rule.
  TDateTime DataConvert(const TField& field, const TFieldData& native) const override {
    ++conversionsIn;
    if (field.DataType() == ftDate && native.Int <= 0)
      return static_cast<TDateTime>(native.Int);
    return TDataSet::DataConvert(field, native);
  }
  // Only counts the write direction; the base rule does the conversion.
  TFieldValue DataConvert(const TField& field, TDateTime value) const override {
    ++conversionsOut;
    return TDataSet::DataConvert(field, value);
  }
};

// Milliseconds since the time-stamp base, the storage form of ftDateTime and ftTimeStamp columns.
double MSecs(TDateTime value) {
  return TimeStampToMSecs(DateTimeToTimeStamp(value));
}

// Three format sections for positive, negative and zero values. The zero section is an empty
// quoted string, so 0 displays as "", as the ftSmallint row shows.
const AnsiString kMoney = "###,##0.00;-###,##0.00;\"\"";

class FieldTypesTest : public testing::Test {
 protected:
  // One column holding one value; the field is the data set's default field.
  TField& Open(TColumn column, const TFieldValue& value, TTestDataSet* dataSet = nullptr) {
    // Close comes first because Columns and Rows are only read on open. The optional dataSet lets
    // a descendant such as TDayZeroDataSet stand in for data.
    TTestDataSet& target = dataSet ? *dataSet : data;
    target.Close();
    target.Columns = {column};
    target.Rows = {{value}};
    target.Open();
    return *target.Fields()[0];
  }
  // Reads the record store directly at the first cursor row, bypassing the field's conversion, so
  // after Post it shows the value exactly as written.
  TFieldData Stored(int column = 0) const {
    TFieldData native;
    data.Records().Get(data.CursorRows()[0], column, native);
    return native;
  }

  // Declared before data, so the format settings are in place while the data set exists and are
  // torn down after it.
  ScopedFormatSettings locale;
  TTestDataSet data{nullptr};
};

// ---- classes per type ----

TEST(FieldTypes, DefaultClassAndStoragePerType) {
  // A null className marks a type with no field class.
  struct Row {
    TFieldType type;
    const char* className; // null: no field class
    TStorage storage;
  };
  using enum TStorage;
  const Row rows[] = {
      {ftUnknown, nullptr, None},
      {ftString, "TStringField", Text},
      {ftSmallint, "TSmallintField", Int},
      {ftInteger, "TIntegerField", Int},
      {ftWord, "TWordField", Int},
      {ftBoolean, "TBooleanField", Int},
      {ftFloat, "TFloatField", Float},
      {ftCurrency, "TCurrencyField", Float},
      {ftBCD, "TBCDField", Int},
      {ftDate, "TDateField", Int},
      {ftTime, "TTimeField", Int},
      {ftDateTime, "TDateTimeField", Float},
      {ftBytes, "TBlobField", Text},
      {ftVarBytes, "TBlobField", Text},
      {ftAutoInc, "TAutoIncField", Int},
      {ftBlob, "TBlobField", Text},
      {ftMemo, "TMemoField", Text},
      {ftGraphic, "TBlobField", Text},
      {ftFmtMemo, "TMemoField", Text},
      {ftParadoxOle, "TBlobField", Text},
      {ftDBaseOle, "TBlobField", Text},
      {ftTypedBinary, "TBlobField", Text},
      {ftCursor, nullptr, None},
      {ftFixedChar, "TStringField", Text},
      {ftWideString, "TStringField", Text},
      {ftLargeint, "TLargeintField", Int},
      {ftADT, nullptr, None},
      {ftArray, nullptr, None},
      {ftReference, nullptr, None},
      {ftDataSet, nullptr, None},
      {ftOraBlob, "TBlobField", Text},
      {ftOraClob, "TMemoField", Text},
      {ftVariant, nullptr, None},
      {ftInterface, nullptr, None},
      {ftIDispatch, nullptr, None},
      {ftGuid, "TGuidField", Text},
      {ftTimeStamp, "TSQLTimeStampField", Float},
      {ftFMTBcd, "TFMTBCDField", Text},
  };
  ASSERT_EQ(std::size(rows), EnumTraits<TFieldType>::Names.size());

  // A data set with a column of every type that has a class makes exactly those fields.
  TTestDataSet data(nullptr);
  std::vector<const Row*> withClass;
  for (const Row& row : rows) {
    SCOPED_TRACE(EnumTraits<TFieldType>::Names[row.type]);
    EXPECT_EQ(row.type, static_cast<TFieldType>(&row - rows));
    EXPECT_EQ(StorageOf(row.type), row.storage);
    const TClassInfo* info = DefaultFieldClass(row.type);
    EXPECT_EQ(info ? info->Name : "", row.className ? row.className : "");
    if (info) {
      // Only types with a default class become columns, so the opened data set should make exactly
      // withClass.size() fields, in the same order.
      data.Columns.push_back({row.type});
      withClass.push_back(&row);
    }
  }
  // A single row of default-constructed values, which every field must read as Null.
  data.Rows = {std::vector<TFieldValue>(data.Columns.size())};
  data.Open();
  ASSERT_EQ(data.Fields().Count(), static_cast<int>(withClass.size()));
  for (std::size_t i = 0; i < withClass.size(); ++i) {
    const TField& field = *data.Fields()[static_cast<int>(i)];
    EXPECT_EQ(field.ClassName(), withClass[i]->className);
    EXPECT_EQ(field.DataType(), withClass[i]->type);
    EXPECT_TRUE(field.IsNull());
  }
}

// Each class is created by name through the class registry with no owner and no data set, so only
// class defaults are seen. DisplayLabel falls back to the field name. Clear throws EDatabaseError
// because no data set is attached.
TEST(FieldTypes, FieldMadeWithoutDataSetReportsItsClassDefaults) {
  struct Row {
    const char* className;
    int size, displayWidth;
    TAlignment alignment;
  };
  const Row rows[] = {
      {"TStringField", 20, 20, taLeftJustify},   {"TGuidField", 38, 38, taLeftJustify},
      {"TIntegerField", 0, 11, taRightJustify},  {"TSmallintField", 0, 6, taRightJustify},
      {"TWordField", 0, 5, taRightJustify},      {"TAutoIncField", 0, 11, taRightJustify},
      {"TLargeintField", 0, 20, taRightJustify}, {"TFloatField", 0, 10, taRightJustify},
      {"TCurrencyField", 0, 10, taRightJustify}, {"TBCDField", 4, 10, taRightJustify},
      {"TFMTBCDField", 8, 10, taRightJustify},   {"TBooleanField", 0, 5, taLeftJustify},
      {"TDateField", 0, 10, taLeftJustify},      {"TTimeField", 0, 8, taLeftJustify},
      {"TDateTimeField", 0, 19, taLeftJustify},  {"TSQLTimeStampField", 0, 19, taLeftJustify},
      {"TBlobField", 0, 10, taLeftJustify},      {"TMemoField", 0, 10, taLeftJustify},
      {"TAggregateField", 0, 10, taLeftJustify},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.className);
    std::unique_ptr<TObject> object(GetClass(row.className).Create(nullptr));
    auto& field = dynamic_cast<TField&>(*object);
    field.SetFieldName("Ilość"_a);
    EXPECT_EQ(field.Size(), row.size);
    EXPECT_EQ(field.DisplayWidth(), row.displayWidth);
    EXPECT_EQ(field.Alignment(), row.alignment);
    EXPECT_EQ(field.DisplayLabel(), "Ilość"_a);
    EXPECT_TRUE(field.IsNull());
    EXPECT_TRUE(field.Value().IsNull());
    EXPECT_EQ(field.DisplayText(), "");
    EXPECT_THROW(field.Clear(), EDatabaseError);
  }
}

// ---- published properties ----

// Simple stored properties that differ from their default, as a writer walks them.
std::map<AnsiString, Variant> Written(const TObject& object) {
  // Mirrors a property writer: read-only, not-stored, class and method properties are skipped. An
  // ordinal property whose raw value equals its declared Default is skipped, as is an empty
  // string. Enumerations come back as names, such as "taRightJustify".
  std::map<AnsiString, Variant> written;
  for (const TPropInfo* prop : object.ClassInfo().Properties()) {
    const TTypeKind kind = prop->Type->Kind;
    if (!prop->IsWritable() || !prop->IsStored(object) || kind == TTypeKind::Class ||
        kind == TTypeKind::Method)
      continue;
    if (prop->Default && std::get<std::int64_t>(GetPropRaw(object, *prop)) == *prop->Default)
      continue;
    const Variant value = GetPropValue(object, prop->Name);
    if (!(value.IsString() && VarToStr(value).empty()))
      written[AnsiString(prop->Name)] = value;
  }
  return written;
}

TEST(FieldTypes, PublishedPropertiesOfTheBaseClasses) {
  // The extended field classes add their own to these totals.
  EXPECT_EQ(TStringField::StaticClassInfo().Properties().size(), 32u);
  EXPECT_EQ(TDateTimeField::StaticClassInfo().Properties().size(), 30u);
  EXPECT_EQ(TSQLTimeStampField::StaticClassInfo().Properties().size(), 30u);
  EXPECT_EQ(TFloatField::StaticClassInfo().Properties().size(), 34u);
  EXPECT_EQ(TFMTBCDField::StaticClassInfo().Properties().size(), 35u);

  TStringField text(nullptr);
  TFloatField number(nullptr);
  TCurrencyField money(nullptr);
  TFMTBCDField decimal(nullptr);
  TSQLTimeStampField stamp(nullptr);
  // Setting through SetPropValue checks that the published names reach the typed setters, read
  // back through the getters below.
  SetPropValue(text, "Size", 40);
  SetPropValue(number, "DisplayFormat", "0.00");
  SetPropValue(number, "Precision", 7);
  SetPropValue(decimal, "Precision", 20);
  SetPropValue(stamp, "DisplayFormat", "yyyy");
  EXPECT_EQ(text.Size(), 40);
  EXPECT_EQ(number.DisplayFormat(), "0.00");
  EXPECT_EQ(number.Precision(), 7);
  EXPECT_EQ(decimal.Precision(), 20);
  EXPECT_EQ(stamp.DisplayFormat(), "yyyy");

  // A fresh field writes nothing but what differs from the published defaults.
  using Map = std::map<AnsiString, Variant>;
  // The numeric classes start right-aligned, which differs from the published Alignment default,
  // so even a fresh one writes Alignment. The text and Boolean fields write nothing.
  const Map rightAligned{{"Alignment", "taRightJustify"}};
  EXPECT_EQ(Written(TStringField(nullptr)), Map{});
  EXPECT_EQ(Written(TFloatField(nullptr)), rightAligned);
  EXPECT_EQ(Written(TCurrencyField(nullptr)), rightAligned);
  EXPECT_EQ(Written(TFMTBCDField(nullptr)), rightAligned);
  EXPECT_EQ(Written(TBooleanField(nullptr)), Map{});
  // Clearing Currency makes it differ from TCurrencyField's default, so the writer now includes
  // it.
  money.SetCurrency(false);
  EXPECT_EQ(Written(money).count("Currency"), 1u);
  EXPECT_EQ(Written(text), (Map{{"Size", 40}}));
  EXPECT_EQ(Written(decimal).count("Precision"), 1u);
}

// ---- values and texts ----

TEST_F(FieldTypesTest, ReadsValuesAndTexts) {
  const TDateTime day = EncodeDate(2026, 12, 12);
  const TDateTime moment = EncodeDateTime(2026, 12, 12, 12, 34, 56, 789);
  struct Row {
    TColumn column;
    TFieldValue native;
    AnsiString displayFormat;
    Variant value;
    AnsiString asString, displayText, text;
  };
  // In each row, value is Value(), asString is AsString(), displayText is DisplayText() and text
  // is the edit text Text(). Storage forms are visible here: ftBCD Int(12345678) is a currency raw
  // with four decimals, read as 1234,5678. ftTime Int(45296789) is milliseconds since midnight,
  // that is 12:34:56.789. ftFMTBcd is stored with '.' and shown with the locale's comma.
  // ftLargeint 9007199254740993 is 2^53+1, which a double cannot hold, so it checks that the value
  // stays 64-bit.
  const Row rows[] = {
      {{ftString}, Text("Żółć"_a), "", "Żółć"_a, "Żółć"_a, "Żółć"_a, "Żółć"_a},
      {{ftInteger}, Int(1234567), "", 1234567, "1234567", "1234567", "1234567"},
      // the edit text falls back to the display format
      {{ftInteger}, Int(-1234567), kMoney, -1234567, "-1234567", "-1 234 567,00", "-1 234 567,00"},
      {{ftSmallint}, Int(0), kMoney, std::int32_t{0}, "0", "", ""},
      {{ftLargeint},
       Int(9007199254740993),
       "",
       std::int64_t{9007199254740993},
       "9007199254740993",
       "9007199254740993",
       "9007199254740993"},
      {{ftFloat}, Float(-1234.5), kMoney, -1234.5, "-1234,5", "-1 234,50", "-1 234,50"},
      {{ftFloat}, Float(0.1), "", 0.1, "0,1", "0,1", "0,1"},
      {{ftCurrency}, Float(1234.5), "", 1234.5, "1234,5", "1 234,50", "1234,5"},
      {{ftBCD},
       Int(12345678),
       "",
       Currency::FromRaw(12345678),
       "1234,5678",
       "1234,5678",
       "1234,5678"},
      {{ftFMTBcd, 4},
       Text("-123.4500"),
       kMoney,
       Currency::FromRaw(-1234500),
       "-123,45",
       "-123,45",
       "-123,45"},
      {{ftFMTBcd},
       Text("12345678901234567.12345678"),
       "",
       12345678901234567.12345678,
       "12345678901234567,12345678",
       "12345678901234567,12345678",
       "12345678901234567,12345678"},
      {{ftBoolean}, Int(1), "", true, "True", "True", "True"},
      {{ftDate},
       Int(DateTimeToTimeStamp(day).Date),
       "dd.mm.yyyy",
       Variant::FromDate(day),
       "2026-12-12",
       "12.12.2026",
       "2026-12-12"},
      {{ftTime},
       Int(45296789),
       "",
       Variant::FromDate(TimeOf(moment)),
       "12:34:56",
       "12:34:56",
       "12:34:56"},
      {{ftDateTime},
       Float(MSecs(moment)),
       "YYYY-MM-DD HH:MM:SS.zzz",
       Variant::FromDate(moment),
       "2026-12-12 12:34:56",
       "2026-12-12 12:34:56.789",
       "2026-12-12 12:34:56"},
      {{ftTimeStamp},
       Float(MSecs(day)),
       "d mmmm yyyy",
       Variant::FromDate(day),
       "2026-12-12",
       "12 grudzień 2026"_a,
       "2026-12-12"},
      {{ftMemo},
       Text("Zadanie zakończone.\r\nDziękujemy"_a),
       "",
       "Zadanie zakończone.\r\nDziękujemy"_a,
       "Zadanie zakończone.\r\nDziękujemy"_a,
       "Zadanie zakończone.\r\nDziękujemy"_a,
       "Zadanie zakończone.\r\nDziękujemy"_a},
      {{ftBlob}, Text("\x01\xFF"), "", "\x01\xFF", "\x01\xFF", "(BLOB)", "\x01\xFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << EnumTraits<TFieldType>::Names[row.column.Type] << " " << row.asString);
    TField& field = Open(row.column, row.native);
    // Set through the published property so the same code works for every class that has one.
    if (!row.displayFormat.empty())
      SetPropValue(field, "DisplayFormat", row.displayFormat);
    EXPECT_FALSE(field.IsNull());
    EXPECT_EQ(field.Value(), row.value);
    EXPECT_EQ(field.AsString(), row.asString);
    EXPECT_EQ(field.DisplayText(), row.displayText);
    EXPECT_EQ(field.Text(), row.text);
  }
}

TEST_F(FieldTypesTest, NumericTextFollowsTheFormatsAndTheLocale) {
  auto& field = dynamic_cast<TFloatField&>(Open({ftFloat}, Float(1234.5678)));
  // Precision 5 limits DisplayText to five significant digits, giving 1234,6, while Text keeps
  // every digit until an EditFormat is set.
  field.SetPrecision(5);
  EXPECT_EQ(field.DisplayText(), "1234,6");
  EXPECT_EQ(field.Text(), "1234,5678");
  field.SetDisplayFormat("#,##0.00\" zł\""_a);
  field.SetEditFormat("0.00");
  EXPECT_EQ(field.DisplayText(), "1 234,57 zł"_a);
  EXPECT_EQ(field.Text(), "1234,57");

  // Changing the separators affects later texts in both directions: AsString now writes '.', and
  // SetAsString refuses the comma form with EConvertError.
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  EXPECT_EQ(field.DisplayText(), "1,234.57 zł"_a);
  EXPECT_EQ(field.AsString(), "1234.5678");
  data.Edit();
  field.SetAsString("2.5");
  EXPECT_EQ(field.AsFloat(), 2.5);
  EXPECT_THROW(field.SetAsString("2,5"), EConvertError);
}

TEST_F(FieldTypesTest, EditsAndPostsThroughEveryAccessor) {
  const TDateTime day = EncodeDate(2026, 12, 12);
  struct Row {
    TColumn column;
    std::function<void(TField&)> set;
    AnsiString asString;
  };
  const Row rows[] = {
      {{ftInteger}, [](TField& f) { f.SetAsString(" -42"); }, "-42"},
      {{ftInteger}, [](TField& f) { f.SetAsFloat(2.5); }, "2"}, // half to even
      {{ftInteger}, [](TField& f) { f.SetAsFloat(3.5); }, "4"},
      {{ftWord}, [](TField& f) { f.SetValue(65535); }, "65535"},
      {{ftLargeint},
       [](TField& f) { f.SetAsLargeInt(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775808"},
      // the edit form, thousands included, reads back
      {{ftFloat}, [](TField& f) { f.SetText("-1 234,5"); }, "-1234,5"},
      {{ftFloat}, [](TField& f) { f.SetValue(Currency::FromRaw(15)); }, "0,0015"},
      {{ftCurrency}, [](TField& f) { f.SetAsCurrency(Currency::FromRaw(-12345)); }, "-1,2345"},
      {{ftBCD}, [](TField& f) { f.SetAsString("0,00005"); }, "0,0001"},
      {{ftBCD}, [](TField& f) { f.SetAsFloat(0.1); }, "0,1"},
      {{ftFMTBcd, 2}, [](TField& f) { f.SetAsFloat(1.005); }, "1,01"},
      {{ftFMTBcd, 2}, [](TField& f) { f.SetAsString("-0,004"); }, "0"},
      {{ftFMTBcd}, [](TField& f) { f.SetAsLargeInt(-7); }, "-7"},
      {{ftBoolean}, [](TField& f) { f.SetAsString("fALSE"); }, "False"},
      {{ftBoolean}, [](TField& f) { f.SetValue(true); }, "True"},
      {{ftString, 5}, [](TField& f) { f.SetAsString("Łódź Kaliska"_a); }, "Łódź "_a},
      {{ftString}, [](TField& f) { f.SetAsCurrency(Currency::FromRaw(-50)); }, "-0,005"},
      {{ftString}, [](TField& f) { f.SetAsBoolean(true); }, "True"},
      {{ftGuid},
       [](TField& f) { f.SetAsString("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"); },
       "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
      {{ftMemo}, [](TField& f) { f.SetValue("Zażółć gęślą jaźń"_a); }, "Zażółć gęślą jaźń"_a},
      {{ftDateTime}, [](TField& f) { f.SetAsString("12.12.2026 8:05"); }, "2026-12-12 08:05:00"},
      {{ftDateTime}, [&](TField& f) { f.SetAsFloat(day + 0.25); }, "2026-12-12 06:00:00"},
      {{ftDate}, [&](TField& f) { f.SetAsDateTime(day + 0.75); }, "2026-12-12"},
      {{ftTime}, [&](TField& f) { f.SetAsDateTime(day + 0.5); }, "12:00:00"},
      {{ftTimeStamp}, [&](TField& f) { f.SetValue(Variant::FromDate(day)); }, "2026-12-12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << EnumTraits<TFieldType>::Names[row.column.Type] << " " << row.asString);
    // Each case starts from a Null value, edits, posts, then reads back AsString, so the expected
    // text shows the stored form after conversion.
    TField& field = Open(row.column, Null);
    // SetAsFloat on ftInteger rounds half to even, so 2.5 gives 2 and 3.5 gives 4. ftString of
    // size 5 keeps the first five characters, ftDate drops the time part, ftTime drops the date
    // part, and GUID text is stored upper-cased.
    data.Edit();
    row.set(field);
    data.Post();
    EXPECT_EQ(field.AsString(), row.asString);
  }
}

// Currency raws are value times 10000: -1234500 is -123.45, stored with the column's four decimals
// and '.'. Reading back gives the same raw.
TEST_F(FieldTypesTest, ExactDecimalsKeepTheServersForm) {
  TField& field = Open({ftFMTBcd, 4}, Null);
  data.Edit();
  field.SetAsCurrency(Currency::FromRaw(-1234500));
  data.Post();
  EXPECT_EQ(Stored().Text, "-123.4500");
  EXPECT_EQ(field.AsCurrency(), Currency::FromRaw(-1234500));

  // AsCurrency of more decimals rounds half to even.
  Open({ftFMTBcd}, Text("0.00005000"));
  EXPECT_EQ(data.Fields()[0]->AsCurrency(), Currency::FromRaw(0));
  Open({ftFMTBcd}, Text("0.00015000"));
  EXPECT_EQ(data.Fields()[0]->AsCurrency(), Currency::FromRaw(2));
}

TEST_F(FieldTypesTest, AnExactDecimalFieldGivenABcdColumnUsesItsCurrencyForm) {
  // A persistent field created before Open and owned by data. With FieldDataType ftBCD it reads
  // and writes the integer currency raw, so 123450 reads as 12,345 and "-7,5" stores -75000.
  auto* field = new TFMTBCDField(&data);
  field->SetFieldName("F0");
  field->SetFieldDataType(ftBCD);
  field->SetDataSet(&data);
  Open({ftBCD}, Int(123450));
  EXPECT_EQ(field->AsString(), "12,345");
  EXPECT_EQ(field->AsCurrency(), Currency::FromRaw(123450));
  data.Edit();
  field->SetAsString("-7,5");
  data.Post();
  EXPECT_EQ(Stored().Int, -75000);
  data.Edit();
  // 1e30 is beyond the currency range and is refused with EDatabaseError. Cancel then leaves the
  // stored -75000 unchanged.
  EXPECT_THROW(field->SetAsString("1e30"), EDatabaseError);
  data.Cancel();
  EXPECT_EQ(Stored().Int, -75000);
}

TEST_F(FieldTypesTest, ExactDecimalsKeepEveryDigitUpToTheCurrencyEnds) {
  // 18 and 30 decimals through the stored text and back, whatever the locale's separator
  const struct {
    int size;
    const char *typed, *stored;
  } fmt[] = {
      {18, "-0,123456789012345678", "-0.123456789012345678"},
      {30, "98765,123456789012345678901234567891", "98765.123456789012345678901234567891"},
      {30, "1,0000000000000000000000000000005", "1.000000000000000000000000000001"},
  };
  // Digits far beyond double precision must survive both reading and writing. In the third case
  // the 31st decimal 5 rounds the 30th up, giving ...001. AsString shows the stored text with '.'
  // replaced by the locale's ','.
  for (const auto& c : fmt) {
    SCOPED_TRACE(c.typed);
    auto& field = dynamic_cast<TFMTBCDField&>(Open({ftFMTBcd, c.size}, Text(c.stored)));
    EXPECT_EQ(field.AsString(),
              AnsiString(c.stored).replace(AnsiString(c.stored).find('.'), 1, ","));
    field.SetPrecision(0);
    data.Edit();
    field.SetAsString(c.typed);
    data.Post();
    EXPECT_EQ(Stored().Text, c.stored);
  }

  const struct {
    TColumn column;
    TFieldValue native;
    std::int64_t raw;
  } ends[] = {
      {{ftFMTBcd}, Text("922337203685477.58070000"), std::numeric_limits<std::int64_t>::max()},
      {{ftFMTBcd}, Text("-922337203685477.58080000"), std::numeric_limits<std::int64_t>::min()},
      {{ftBCD},
       Int(std::numeric_limits<std::int64_t>::max()),
       std::numeric_limits<std::int64_t>::max()},
  };
  // The ends are the int64 currency limits, 922337203685477.5807 and -922337203685477.5808.
  // Writing AsString back through SetAsString must restore the exact stored form.
  for (const auto& c : ends) {
    SCOPED_TRACE(c.raw);
    TField& field = Open(c.column, c.native);
    EXPECT_EQ(field.AsCurrency().Raw, c.raw);
    dynamic_cast<TDecimalField&>(field).SetPrecision(0);
    data.Edit();
    field.SetAsString(field.AsString());
    data.Post();
    EXPECT_EQ(TFieldValue::FromData(Stored()), c.native);
  }
  TField& over = Open({ftFMTBcd}, Text("922337203685477.58075"));
  // ...58075 rounds half to even to raw ...5808, one past int64 max, so AsCurrency throws instead
  // of wrapping.
  EXPECT_THROW(over.AsCurrency(), EConvertError); // half to even: one past the end
  auto& bcd = dynamic_cast<TBCDField&>(Open({ftBCD}, Int(1)));
  bcd.SetPrecision(0);
  data.Edit();
  // A raw below int64 min is refused with EDatabaseError, and the previous value 1 stays.
  EXPECT_THROW(bcd.SetAsString("-922337203685477,5809"), EDatabaseError);
  EXPECT_EQ(bcd.AsCurrency().Raw, 1);
}

// A column the server sent as decimal text that a BCD field retypes is converted as the data set
// opens: exactly, or not at all.
class TRetypingDataSet : public TTestDataSet {
 public:
  using TTestDataSet::TTestDataSet;

 protected:
  // Retypes the def from ftFMTBcd to ftBCD when the field is a BCD field, before the base
  // compatibility check runs.
  void CheckFieldCompatibility(TField& field, TFieldDef& def) override {
    if (def.DataType() == ftFMTBcd && field.DataType() == ftBCD)
      def.SetDataType(ftBCD);
    TTestDataSet::CheckFieldCompatibility(field, def);
  }
  // Delivered in the server's forms, as a packet is.
  void LoadRecords() override {
    // Resets the record store to the storage of the columns' original types, so ftFMTBcd rows
    // arrive as text. The retyped BCD column must then convert them while the data set opens.
    std::vector<TStorage> delivered;
    for (const TColumn& column : Columns)
      delivered.push_back(StorageOf(column.Type));
    MutableRecords().Reset(std::move(delivered));
    TTestDataSet::LoadRecords();
  }
};

TEST(FieldTypes, ServerDecimalsRetypedToBcdAreExactOrRefuseTheOpen) {
  TRetypingDataSet data(nullptr);
  data.Columns = {{ftFMTBcd}};
  data.Rows = {{Text("922337203685477.5807")}, {Text("0.00015")}, {Text("-0.00005")}};
  auto* field = new TBCDField(&data);
  field->SetFieldName("F0");
  field->SetDataSet(&data);
  data.Open();
  // The three rows convert exactly or half to even: max to raw max, "0.00015" to raw 2 (1.5 rounds
  // up), and "-0.00005" to raw 0 (-0.5 rounds to 0).
  for (const std::int64_t raw :
       {std::numeric_limits<std::int64_t>::max(), std::int64_t{2}, std::int64_t{0}}) {
    EXPECT_EQ(field->AsCurrency().Raw, raw);
    data.Next();
  }
  data.Close();

  // Each bad value, whether out of range, in the locale's comma form rather than the server's '.',
  // or not a number, must make Open throw EConvertError and leave the data set closed. The first
  // row is valid, so the failure comes from the second.
  for (const char* text : {"922337203685477.5808", "12,5", "abc"}) {
    SCOPED_TRACE(text);
    data.Rows = {{Text("1.5")}, {Text(text)}};
    try {
      data.Open();
      ADD_FAILURE() << "opened";
    } catch (const EConvertError& error) {
      // named in the locale's form when it is a number
      EXPECT_NE(error.Message().find(std::string_view(text).substr(0, 4)), AnsiString::npos)
          << error.what();
    }
    EXPECT_FALSE(data.Active());
  }
}

// ---- refused values ----

TEST_F(FieldTypesTest, RefusedValuesLeaveTheRecordAsItWas) {
  enum Refusal { Convert, Database };
  struct Row {
    TColumn column;
    TFieldValue before;
    std::function<void(TField&)> set;
    Refusal refusal;
  };
  // Sets MaxValue to 100 on the integer field and then applies the given setter, so 101 breaks a
  // field limit rather than the type's range.
  const auto limited = [](TField& f, auto&& set) {
    dynamic_cast<TIntegerField&>(f).SetMaxValue(100);
    set(f);
  };
  // Range and limit breaks expect EDatabaseError, and unparseable text expects EConvertError. For
  // example, 1 << 31 exceeds int32, 32768 exceeds smallint, and "1.5" is not a number with the
  // comma locale. SetAsFloat on ftTimeStamp is refused because that class has no float access.
  const Row rows[] = {
      {{ftInteger},
       Int(7),
       [&](TField& f) { limited(f, [](TField& g) { g.SetAsInteger(101); }); },
       Database},
      {{ftInteger}, Int(7), [](TField& f) { f.SetAsLargeInt(std::int64_t{1} << 31); }, Database},
      {{ftSmallint}, Int(7), [](TField& f) { f.SetAsInteger(32768); }, Database},
      {{ftWord}, Int(7), [](TField& f) { f.SetAsInteger(-1); }, Database},
      {{ftInteger}, Int(7), [](TField& f) { f.SetAsString("12a"); }, Convert},
      {{ftInteger}, Int(7), [](TField& f) { f.SetAsString("99999999999999999999"); }, Convert},
      {{ftFloat}, Float(1.5), [](TField& f) { f.SetAsString("1,2,3"); }, Convert},
      {{ftFloat}, Float(1.5), [](TField& f) { f.SetAsFloat(std::nan("")); }, Database},
      {{ftFloat},
       Float(1.5),
       [](TField& f) {
         dynamic_cast<TFloatField&>(f).SetMaxValue(10);
         f.SetAsFloat(10.5);
       },
       Database},
      {{ftBCD}, Int(15000), [](TField& f) { f.SetAsString("1e20"); }, Database},
      {{ftBCD}, Int(15000), [](TField& f) { f.SetAsString("1.5"); }, Convert},
      {{ftFMTBcd, 2}, Text("1.50"), [](TField& f) { f.SetAsString("12345678901234"); }, Database},
      {{ftFMTBcd, 2}, Text("1.50"), [](TField& f) { f.SetAsString("1,5 zł"_a); }, Convert},
      {{ftFMTBcd, 2}, Text("1.50"), [](TField& f) { f.SetAsFloat(INFINITY); }, Database},
      {{ftDate}, Int(739000), [](TField& f) { f.SetAsString("2026-13-01"); }, Convert},
      {{ftDateTime}, Float(1e11), [](TField& f) { f.SetAsDateTime(-700000); }, Convert},
      {{ftTimeStamp}, Float(1e11), [](TField& f) { f.SetAsFloat(1); }, Database},
      {{ftBoolean}, Int(1), [](TField& f) { f.SetAsString("może"_a); }, Convert},
      {{ftGuid},
       Text("{00000000-0000-0000-0000-000000000001}"),
       [](TField& f) { f.SetAsString("{1}"); },
       Convert},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(EnumTraits<TFieldType>::Names[row.column.Type]);
    TField& field = Open(row.column, row.before);
    const AnsiString before = field.AsString();
    data.Edit();
    try {
      row.set(field);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError&) {
      EXPECT_EQ(row.refusal, Convert);
    } catch (const EDatabaseError&) {
      EXPECT_EQ(row.refusal, Database);
    }
    // After a refusal the field still shows the old value and the record is not marked Modified.
    // Posting must then store exactly the row's original value.
    EXPECT_EQ(field.AsString(), before);
    EXPECT_FALSE(data.Modified());
    data.Post();
    EXPECT_EQ(TFieldValue::FromData(Stored()), row.before);
  }
}

// ---- null ----

TEST_F(FieldTypesTest, NullReadsEmptyAndEmptyTextSetsNull) {
  struct Row {
    TColumn column;
    const char* sample;
  };
  const Row rows[] = {
      {{ftString}, "a"},
      {{ftInteger}, "5"},
      {{ftFloat}, "5"},
      {{ftBCD}, "5"},
      {{ftFMTBcd}, "5"},
      {{ftBoolean}, "True"},
      {{ftDate}, "2026-01-01"},
      {{ftTime}, "10:00"},
      {{ftDateTime}, "2026-01-01"},
      {{ftTimeStamp}, "2026-01-01"},
      {{ftMemo}, "a"},
      {{ftBlob}, "a"},
      {{ftGuid}, "{00000000-0000-0000-0000-000000000001}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(EnumTraits<TFieldType>::Names[row.column.Type]);
    TField& field = Open(row.column, Null);
    // Three quoted format sections for positive, negative and zero values, yet a Null still
    // displays as "".
    if (IsPublishedProp(field, "DisplayFormat"))
      SetPropValue(field, "DisplayFormat", "\"x\";\"y\";\"z\"");
    EXPECT_TRUE(field.IsNull());
    EXPECT_TRUE(field.Value().IsNull());
    EXPECT_EQ(field.AsString(), "");
    EXPECT_EQ(field.DisplayText(), "");
    EXPECT_EQ(field.Text(), "");
    // A Null reads as 0 through AsInteger.
    EXPECT_EQ(field.AsInteger(), 0);
    data.Edit();
    field.SetAsString(row.sample);
    EXPECT_FALSE(field.IsNull());
    // Setting the edit text to "" turns a non-Null value back to Null.
    field.SetText("");
    EXPECT_TRUE(field.IsNull());
  }
}

// ---- dates ----

TEST_F(FieldTypesTest, DatesPassTheDataSetsNativeConversion) {
  struct Row {
    TColumn column;
    TFieldValue native;
    TDateTime value;
  };
  // The expected values follow the base rule: ftDate Int(1) is the first day of year 1, and
  // Int(DateDelta) is 0.0. ftTimeStamp MSecsPerDay*693595.75 is 693595.75 - 693594 = 1.75.
  const Row rows[] = {
      {{ftDate}, Int(1), EncodeDate(1, 1, 1)},
      {{ftDate}, Int(0), -DateDelta}, // the standard rule: (day - 693594)
      {{ftDate}, Int(DateDelta), 0},
      {{ftTime}, Int(MSecsPerDay / 2), 0.5},
      {{ftDateTime}, Float(MSecsPerDay), EncodeDate(1, 1, 1)},
      {{ftTimeStamp}, Float(MSecsPerDay * 693595.75), 1.75},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(EnumTraits<TFieldType>::Names[row.column.Type]);
    TField& field = Open(row.column, row.native);
    EXPECT_EQ(field.AsDateTime(), row.value);
    // Day number 0 maps before the first calendar day and cannot be written back, so its round
    // trip is skipped.
    if (row.value < EncodeDate(1, 1, 1))
      continue; // outside the calendar: no text and no way back
    data.Edit();
    field.SetAsDateTime(row.value);
    data.Post();
    EXPECT_EQ(TFieldValue::FromData(Stored()), row.native);
  }

  // A descendant's rule decides, both ways.
  TDayZeroDataSet dayZero(nullptr);
  // Stored day number 0 through the descendant's rule reads as 0.0, the day-zero date, instead of
  // -DateDelta. Exactly one write conversion is counted for one SetAsString.
  TField& field = Open({ftDate}, Int(0), &dayZero);
  EXPECT_EQ(field.AsDateTime(), 0.0);
  EXPECT_EQ(field.Value(), Variant::FromDate(0));
  EXPECT_EQ(field.AsString(), "1899-12-30");
  EXPECT_GT(dayZero.conversionsIn, 0);
  dayZero.Edit();
  field.SetAsString("2026-12-12");
  EXPECT_EQ(dayZero.conversionsOut, 1);
}

TEST_F(FieldTypesTest, TimeStampFieldHasNoFloatAccess) {
  TField& stamp = Open({ftTimeStamp}, Float(MSecs(EncodeDate(2026, 1, 2))));
  // A time-stamp field is not a TDateTimeField, and AsFloat throws EDatabaseError even though
  // AsDateTime works. The ftDateTime field below answers AsFloat with the same value.
  EXPECT_FALSE(dynamic_cast<TDateTimeField*>(&stamp));
  EXPECT_THROW(stamp.AsFloat(), EDatabaseError);
  EXPECT_EQ(stamp.AsDateTime(), EncodeDate(2026, 1, 2));
  TField& dateTime = Open({ftDateTime}, Float(MSecs(EncodeDate(2026, 1, 2))));
  EXPECT_EQ(dateTime.AsFloat(), EncodeDate(2026, 1, 2));
}

// ---- other classes ----

TEST_F(FieldTypesTest, StringFieldConvertsStrictlyThroughText) {
  struct Row {
    AnsiString text;
    std::function<Variant(const TField&)> read;
    Variant expected; // Empty: EConvertError
  };
  // An empty expected value marks a read that must throw EConvertError. Text converts only when
  // the whole string parses: a trailing space or a '.' under the comma locale is refused. Currency
  // reads round half to even, as for ftFMTBcd.
  const Row rows[] = {
      {"12", [](const TField& f) { return f.AsInteger(); }, 12},
      {"1,5", [](const TField& f) { return f.AsFloat(); }, 1.5},
      {"0,00005", [](const TField& f) { return f.AsCurrency(); }, Currency::FromRaw(0)},
      {"0,00015", [](const TField& f) { return f.AsCurrency(); }, Currency::FromRaw(2)},
      {"2026-12-12", [](const TField& f) { return Variant::FromDate(f.AsDateTime()); },
       Variant::FromDate(EncodeDate(2026, 12, 12))},
      {"Tak", [](const TField& f) { return f.AsBoolean(); }, true},
      {"12 ", [](const TField& f) { return f.AsInteger(); }, {}},
      {"1.5", [](const TField& f) { return f.AsFloat(); }, {}},
      {"jutro", [](const TField& f) { return Variant::FromDate(f.AsDateTime()); }, {}},
      {"może"_a, [](const TField& f) { return f.AsBoolean(); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const TField& field = Open({ftString}, Text(row.text));
    if (row.expected.IsEmpty())
      EXPECT_THROW(row.read(field), EConvertError);
    else
      EXPECT_EQ(row.read(field), row.expected);
  }
}

TEST_F(FieldTypesTest, BooleanTextsFollowDisplayValues) {
  auto& field = dynamic_cast<TBooleanField&>(Open({ftBoolean}, Int(1)));
  // The texts before and after ';' stand for True and False. DisplayWidth becomes 9, the length of
  // the longer text. Once custom texts are set, "True" is no longer accepted.
  field.SetDisplayValues("Włączony;Wyłączony"_a);
  EXPECT_EQ(field.AsString(), "Włączony"_a);
  EXPECT_EQ(field.DisplayWidth(), 9);
  data.Edit();
  field.SetAsString("WYŁĄCZONY"_a); // folds the Polish letters too
  EXPECT_FALSE(field.AsBoolean());
  EXPECT_EQ(field.Text(), "Wyłączony"_a);
  EXPECT_THROW(field.SetAsString("True"), EConvertError);

  // With a single value, only True has a text, so False reads as "". Setting "tak" matches the
  // True text without regard to case.
  field.SetDisplayValues("Tak");
  EXPECT_EQ(field.AsString(), "");
  field.SetAsString("tak");
  EXPECT_TRUE(field.AsBoolean());
}

TEST_F(FieldTypesTest, FloatFieldGivenABcdColumnKeepsItsCurrencyForm) {
  data.Columns = {{ftBCD}};
  data.Rows = {{Int(12345)}};
  // A float field over a BCD column still reads and writes the integer currency raw: 12345 reads
  // as 1.2345, and 2.5 stores 25000.
  auto* field = new TFloatField(&data);
  field->SetFieldDataType(ftBCD);
  field->SetFieldName("F0");
  field->SetDataSet(&data);
  data.Open();
  EXPECT_EQ(field->AsFloat(), 1.2345);
  EXPECT_EQ(field->Value(), Variant(1.2345));
  data.Edit();
  field->SetAsFloat(2.5);
  data.Post();
  EXPECT_EQ(Stored().Int, 25000);
}

TEST_F(FieldTypesTest, BlobsGiveTheirBytesAndMemosTheirText) {
  // The embedded NUL must be kept, so BlobSize is 3 and AsString returns all three bytes.
  // DisplayText shows "(BLOB)" for a non-empty blob and "" for a Null memo.
  TField& blob = Open({ftBlob}, Text(std::string_view("a\0b", 3)));
  EXPECT_EQ(dynamic_cast<TBlobField&>(blob).BlobSize(), 3);
  EXPECT_TRUE(blob.IsBlob());
  EXPECT_EQ(blob.AsString(), std::string_view("a\0b", 3));
  EXPECT_EQ(blob.DisplayText(), "(BLOB)");
  TField& memo = Open({ftMemo}, Null);
  EXPECT_EQ(dynamic_cast<TBlobField&>(memo).BlobSize(), 0);
  EXPECT_EQ(memo.DisplayText(), "");
}

TEST_F(FieldTypesTest, AggregateFieldJoinsTheAggregatesAndIsFoundByName) {
  data.Columns = {{ftInteger}};
  data.Rows = {{Int(1)}, {Int(2)}};
  // An aggregate field goes to AggregateFields rather than Fields, so the field count stays 1.
  // FindField still finds it by name regardless of case. No aggregate is computed here, so its
  // value is Null and its text is "". After Close and ClearAggregateFields it can no longer be
  // found.
  auto* sum = new TAggregateField(&data);
  sum->SetFieldName("Suma");
  sum->SetExpression("SUM(F0)");
  sum->SetDataSet(&data);
  data.Open();
  EXPECT_EQ(sum->FieldKind(), fkAggregate);
  EXPECT_EQ(data.AggregateFields(), std::vector<TField*>{sum});
  EXPECT_EQ(data.Fields().Count(), 1);
  EXPECT_EQ(data.FindField("SUMA"), sum);
  EXPECT_TRUE(sum->Value().IsNull());
  EXPECT_EQ(sum->DisplayText(), "");
  data.Close();
  data.ClearAggregateFields();
  EXPECT_EQ(data.FindField("Suma"), nullptr);
}

} // namespace
