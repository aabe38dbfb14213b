#pragma once

#include "platform/db/Field.h"

#include <vector>

// The field class of each data type. A class reads and writes the record in the storage form of
// its DataType (StorageOf), and dates always pass the data set's DataConvert, so a descendant data
// set can change the native rules. In every class empty text (blanks only, for numbers and dates)
// sets the field null, and a refused value raises before anything is stored: EConvertError for
// text that is no value of the kind, EDatabaseError for a value the field cannot hold.

// Text, cut to Size when longer, as the column would keep it.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // A fixed-length column is the type ftFixedChar; the value is not padded, since the server
  // sends such columns without their trailing blanks.
  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool fixed);
  // Carried for the definitions: text is Windows-1250 from the server on, so nothing to convert.
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool value) { transliterate_ = value; }

  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  int DefaultSize() const override { return 20; }
  int DefaultDisplayWidth() const override { return Size(); }
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  // The other kinds go through text, strictly both ways.
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  ::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(::Currency value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  void SetAsVariantValue(const Variant& value) override;

 private:
  bool transliterate_ = true;
};

// A GUID in its braced text form; typed text must be one and is stored in upper case.
class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  int DefaultSize() const override { return 38; }
  void SetAsStringValue(const AnsiString& value) override;
};

// The base of the number fields: right-aligned, with number patterns for the shown text
// (DisplayFormat) and the edit text (EditFormat, else DisplayFormat). Without a pattern the text
// is the value's plain text; money (Currency) shows two decimals in thousands groups. Typed text
// is read in the locale's form, skipping the thousands separators, so the edit text reads back.
class TNumericField : public TField {
 public:
  explicit TNumericField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(std::string_view pattern);
  const AnsiString& EditFormat() const { return editFormat_; }
  void SetEditFormat(std::string_view pattern);
  // Published by the classes that hold money: Float, BCD and FMT BCD.
  bool Currency() const { return currency_; }
  void SetCurrency(bool currency);

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  void SetTextValue(const AnsiString& text) override;
  std::int32_t GetAsInteger() const override;
  // Text values go to SetAsString; numbers to the setter of their kind.
  void SetAsVariantValue(const Variant& value) override;

  // The value a pattern formats, and the text without a pattern.
  virtual Extended TextNumber() const { return AsFloat(); }
  virtual AnsiString PlainText(bool displayText) const;
  [[noreturn]] void RangeError(const AnsiString& value, const AnsiString& low,
                               const AnsiString& high) const;

 private:
  AnsiString displayFormat_, editFormat_;
  bool currency_ = false;
};

// The integer fields' shared base: the value is checked against the type's range, narrowed by
// MinValue..MaxValue when either is not 0. Floats are rounded half to even.
class TIntegralField : public TNumericField {
 public:
  explicit TIntegralField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  std::int64_t MinValue() const { return minValue_; }
  void SetMinValue(std::int64_t value) { minValue_ = value; }
  std::int64_t MaxValue() const { return maxValue_; }
  void SetMaxValue(std::int64_t value) { maxValue_ = value; }

  // An Integer, or a 64-bit integer for ftLargeint.
  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  int DefaultDisplayWidth() const override;
  Extended TextNumber() const override { return static_cast<Extended>(AsLargeInt()); }
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  ::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(::Currency value) override;

 private:
  void Range(std::int64_t& low, std::int64_t& high) const;

  std::int64_t minValue_ = 0, maxValue_ = 0;
};

// ftInteger; SetFieldDataType gives it the range of ftSmallint, ftWord or ftAutoInc.
class TIntegerField : public TIntegralField {
 public:
  explicit TIntegerField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The server numbers new rows; the field is otherwise an integer field.
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TLargeintField : public TIntegralField {
 public:
  explicit TLargeintField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// A double. Precision (1 to 15) is the significant digits of the shown text without a pattern;
// the edit text keeps all 15. MinValue..MaxValue limits the value when either is not 0; NaN and
// the infinities are refused, as no column holds them. Given a BCD column through
// SetFieldDataType(ftBCD), the field keeps its value in that column's currency form.
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  int Precision() const { return precision_; }
  void SetPrecision(int precision);
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }

  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  AnsiString PlainText(bool displayText) const override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  // value x 10000, rounded half to even.
  ::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(::Currency value) override;
  // A stored value of the field's column as a double.
  double FloatOf(const TFieldData& data) const;

 private:
  int precision_ = 15;
  double minValue_ = 0, maxValue_ = 0;
};

// ftCurrency: a float field that shows money.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The exact decimals' shared base. Size is the column's decimals and Precision its digits: a
// value is rounded to Size decimals half away from zero, as the server rounds a DECIMAL, and
// refused when its integer part needs more than Precision - Size digits (Precision 0: any).
// MinValue..MaxValue limits the value when either is not 0. Value is a Currency while Size is at
// most 4 and the value fits one, else a Double. AsCurrency rounds half to even.
class TDecimalField : public TNumericField {
 public:
  explicit TDecimalField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  int Precision() const { return precision_ < 0 ? DefaultPrecision() : precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  ::Currency MinValue() const { return minValue_; }
  void SetMinValue(::Currency value) { minValue_ = value; }
  ::Currency MaxValue() const { return maxValue_; }
  void SetMaxValue(::Currency value) { maxValue_ = value; }

  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  virtual int DefaultPrecision() const = 0;
  // The stored value as decimal text with "." and no exponent; a fitted value to store.
  virtual AnsiString DecimalOf(const TFieldData& data) const = 0;
  virtual void StoreDecimal(const AnsiString& pointText) = 0;

  Extended TextNumber() const override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  ::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(::Currency value) override;

 private:
  AnsiString Current() const;
  void Store(std::string_view text, char separator);

  int precision_ = -1;
  ::Currency minValue_, maxValue_;
};

// ftBCD: a Currency in the record (value x 10000), exact to four decimals.
class TBCDField : public TDecimalField {
 public:
  explicit TBCDField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  int DefaultSize() const override { return 4; }
  int DefaultPrecision() const override { return 18; }
  AnsiString DecimalOf(const TFieldData& data) const override;
  void StoreDecimal(const AnsiString& pointText) override;
};

// ftFMTBcd: the record keeps the decimal text as the server sends it ("-123.4500").
class TFMTBCDField : public TDecimalField {
 public:
  explicit TFMTBCDField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  int DefaultSize() const override { return 8; }
  int DefaultPrecision() const override { return 15; }
  AnsiString DecimalOf(const TFieldData& data) const override;
  void StoreDecimal(const AnsiString& pointText) override;
};

// The texts of True and False are DisplayValues' two parts ("True;False"); typed text must be one
// of them, ignoring letter case.
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(std::string_view values);

  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  int DefaultDisplayWidth() const override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  void SetAsVariantValue(const Variant& value) override;

 private:
  AnsiString displayValues_ = "True;False";
  AnsiString trueText_ = "True", falseText_ = "False";
};

// The date-time fields' shared base. Text without a pattern follows the type: ftDate the short
// date, ftTime the long time, otherwise both; the shown text uses DisplayFormat when it has one.
// Typed text is read as the locale's date and time text. A native value outside the calendar
// reads as the data set converts it, but has no text (EConvertError).
class TTemporalField : public TField {
 public:
  explicit TTemporalField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(std::string_view pattern);

  // A date Variant.
  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  int DefaultDisplayWidth() const override;
  void GetText(AnsiString& text, bool displayText) const override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  void SetAsVariantValue(const Variant& value) override;

 private:
  AnsiString PlainText(TDateTime value) const;

  AnsiString displayFormat_;
};

// ftDateTime; AsFloat is the date-time number.
class TDateTimeField : public TTemporalField {
 public:
  explicit TDateTimeField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  double GetAsFloat() const override { return AsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTime(value); }
};

// ftDate: the record keeps the day, so a time of day is dropped.
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// ftTime: the record keeps the time of day, so a date is dropped.
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// ftTimeStamp: a date-time to the millisecond. It is no date-time field, and has no float access.
class TSQLTimeStampField : public TTemporalField {
 public:
  explicit TSQLTimeStampField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Bytes; AsString and Value give them as they are. The shown text is "(BLOB)", since bytes are
// not text; the edit text is the bytes.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  int BlobSize() const;

  Variant ValueFromData(const TFieldData& data) const override;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  void SetAsVariantValue(const Variant& value) override;
};

// ftMemo: a text blob. Its shown and edit texts are the text itself, so a label or grid cell
// bound to it shows the message it holds.
class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
};

// A summary over the rows the data set's cursor shows, kept among its aggregate fields: its
// value is Null unless the field is Active and the data set open; the shown text follows
// DisplayFormat, empty for Null. Changing Expression or Active on an open data set recomputes.
class TAggregateField : public TField {
 public:
  explicit TAggregateField(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& Expression() const { return expression_; }
  void SetExpression(std::string_view expression);
  bool Active() const { return active_; }
  void SetActive(bool active);
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(std::string_view pattern);

  bool IsNull() const override { return GetAsVariant().IsNull(); }

 protected:
  Variant GetAsVariant() const override;
  AnsiString GetAsString() const override { return VarToStr(GetAsVariant()); }
  double GetAsFloat() const override { return static_cast<double>(GetAsVariant().AsExtended()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  void Recompute();

  AnsiString expression_, displayFormat_;
  bool active_ = false;
};

// The class of the fields made for a type. Wide strings are read as Windows-1250 text, so they
// get a string field; bytes and the other binary types a blob field. Types a record cannot hold
// (ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftVariant, ftInterface,
// ftIDispatch) have none: null.
const TClassInfo* DefaultFieldClass(TFieldType type);

// Every field class that descriptions can name.
const std::vector<const TClassInfo*>& FieldClasses();

// The class registry's start-up step: the component, data-set and field classes that descriptions
// can name.
void StartClassRegistry();
void StopClassRegistry();
