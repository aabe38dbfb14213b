#pragma once

#include "fields/JDB2Calculators.h"
#include "fields/JDB2Defs.h"
#include "platform/db/FieldTypes.h"

#include <memory>

// The field classes of client data sets: each carries a column's grid options; float fields show
// and take durations and unit-scaled quantities.

// The grid options every extended field owns; setting copies into them.
class TFieldExtOptions : public IFieldDefsOptions {
 public:
  TFieldDefsOptions* GetExtOptions() override { return extOptions_.get(); }
  void SetExtOptions(const TFieldDefsOptions* value) override { extOptions_->Assign(value); }

 protected:
  ~TFieldExtOptions() = default;
  std::unique_ptr<TFieldDefsOptions> extOptions_ = std::make_unique<TFieldDefsOptions>();
};

// A text field with a display pattern ("%s" stands for the value).
class TJStringField : public TStringField, public TFieldExtOptions {
 public:
  explicit TJStringField(TComponent* owner);
  ~TJStringField() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  const AnsiString& DisplayFormat() const { return displayFormat_; }
  // A never-visible column is made invisible instead of announcing the change.
  void SetDisplayFormat(std::string_view value);
  bool GUI_Visible() const { return guiVisible_; }
  void SetGUI_Visible(bool value) { guiVisible_ = value; }
  const AnsiString& Id() const { return id_; }
  void SetId(std::string_view value) { id_ = AnsiString(value); }

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  void SetTextValue(const AnsiString& text) override { SetAsString(text); }

 private:
  AnsiString displayFormat_;
  bool guiVisible_ = true;
  AnsiString id_;
};

// A date-time shown through the Polish date patterns.
class TJDateTimeField : public TDateTimeField, public TFieldExtOptions {
 public:
  explicit TJDateTimeField(TComponent* owner);
  ~TJDateTimeField() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  const AnsiString& Id() const { return id_; }
  void SetId(std::string_view value) { id_ = AnsiString(value); }

 protected:
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  AnsiString id_;
};

// A time stamp shown through the Polish date patterns, with float access as a date-time number.
class TJSQLTimeStampField : public TSQLTimeStampField, public TFieldExtOptions {
 public:
  explicit TJSQLTimeStampField(TComponent* owner);
  ~TJSQLTimeStampField() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  const AnsiString& Id() const { return id_; }
  void SetId(std::string_view value) { id_ = AnsiString(value); }

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  double GetAsFloat() const override { return AsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTime(value); }

 private:
  AnsiString id_;
};

// A double that may hold a duration (time mode) or a quantity of a unit group.
class TJFloatField : public TFloatField,
                     public TFieldExtOptions,
                     public IFieldNumericCalculator,
                     public IFieldTimeOptions {
 public:
  explicit TJFloatField(TComponent* owner);
  ~TJFloatField() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  TNumericFieldCalculator* GetNumericCalculator() override { return calculator_.get(); }
  // Copies, makes this field the calculator's again and resets the accepted keys.
  void SetNumericCalculator(const TNumericFieldCalculator* value) override;
  bool GetTimeMode() override { return timeMode_; }
  // The controller's Active follows.
  void SetTimeMode(bool value) override;
  TTimeFieldController* GetTimeOptions() override { return timeOptions_.get(); }
  void SetTimeOptions(const TTimeFieldController* value) override { timeOptions_->Assign(value); }

  bool TimeMode() const { return timeMode_; }
  TTimeFieldController* TimeOptions() const { return timeOptions_.get(); }
  TNumericFieldCalculator* NumericCalculator() const { return calculator_.get(); }

  // A display format holding "TH" moves into the time controller; time mode stays as it is.
  void Loaded() override;

 protected:
  void GetText(AnsiString& text, bool displayText) const override;
  void SetTextValue(const AnsiString& text) override;

 private:
  std::unique_ptr<TTimeFieldController> timeOptions_;
  std::unique_ptr<TNumericFieldCalculator> calculator_;
  bool timeMode_ = false;
};

// An exact decimal with grid options.
class TJFMTBCDField : public TFMTBCDField, public TFieldExtOptions {
 public:
  explicit TJFMTBCDField(TComponent* owner);
  ~TJFMTBCDField() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;
};

// The extended field classes and the data-set property container, for the class registry's
// start-up step.
void StartFieldModelClasses();
void StopFieldModelClasses();
