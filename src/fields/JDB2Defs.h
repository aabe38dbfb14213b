#pragma once

#include "platform/classes/Collection.h"
#include "platform/classes/Interface.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <array>
#include <functional>
#include <memory>
#include <string_view>

// Field definitions: the persistent description of a client data set's column, kept apart from
// its runtime field, with the option objects and the interfaces through which a definition
// reaches the extended field classes.

class TFieldDefsItem;
class TFieldPropsProvider;
class TNumericFieldCalculator;
class TTimeFieldController;

// The summary a field definition asks for in a footer or group.
enum TJmSummaryKind { jskNone, jskSum, jskMin, jskMax, jskCount, jskAverage };
template <> struct EnumTraits<TJmSummaryKind> {
  static constexpr std::string_view Name = "TJmSummaryKind";
  static constexpr std::array<std::string_view, 6> Names{"jskNone", "jskSum",   "jskMin",
                                                         "jskMax",  "jskCount", "jskAverage"};
};
static_assert(NamesEveryEnumerator(jskAverage));

// A hint to user interfaces about the editor to build; nothing in the field model reads it.
enum TJmEditorProps {
  epNone,
  epBlob,
  epButtonEdit,
  epCalcEdit,
  epCheckBox,
  epCheckComboBox,
  epColorComboBox,
  epComboBox,
  epCurrencyEdit,
  epDateEdit,
  epExtLookUpComboBox,
  epFontNameComboBox,
  epHyperLink,
  epImage,
  epImageComboBox,
  epLabel,
  epLookUpComboBox,
  epMaskEdit,
  epMemo,
  epMRUEdit,
  epPopupEdit,
  epProgressBar,
  epRadioGroup,
  epRichEdit,
  epShellComboBox,
  epSpinEdit,
  epTextEdit,
  epTimeEdit,
  epTrackBar,
};
template <> struct EnumTraits<TJmEditorProps> {
  static constexpr std::string_view Name = "TJmEditorProps";
  static constexpr std::array<std::string_view, 29> Names{"epNone",
                                                          "epBlob",
                                                          "epButtonEdit",
                                                          "epCalcEdit",
                                                          "epCheckBox",
                                                          "epCheckComboBox",
                                                          "epColorComboBox",
                                                          "epComboBox",
                                                          "epCurrencyEdit",
                                                          "epDateEdit",
                                                          "epExtLookUpComboBox",
                                                          "epFontNameComboBox",
                                                          "epHyperLink",
                                                          "epImage",
                                                          "epImageComboBox",
                                                          "epLabel",
                                                          "epLookUpComboBox",
                                                          "epMaskEdit",
                                                          "epMemo",
                                                          "epMRUEdit",
                                                          "epPopupEdit",
                                                          "epProgressBar",
                                                          "epRadioGroup",
                                                          "epRichEdit",
                                                          "epShellComboBox",
                                                          "epSpinEdit",
                                                          "epTextEdit",
                                                          "epTimeEdit",
                                                          "epTrackBar"};
};
static_assert(NamesEveryEnumerator(epTrackBar));

enum TJmEditDropDownListStyle { jlsEditFixedList, jlsEditList, jlsFixedList };
template <> struct EnumTraits<TJmEditDropDownListStyle> {
  static constexpr std::string_view Name = "TJmEditDropDownListStyle";
  static constexpr std::array<std::string_view, 3> Names{"jlsEditFixedList", "jlsEditList",
                                                         "jlsFixedList"};
};
static_assert(NamesEveryEnumerator(jlsFixedList));

// Sender, the definition, and the data source, which the handler may replace.
using TGetListSourceNotifyEvent = TMethodRef<TObject*, TFieldDefsItem*, TDataSource*&>;

// The stored label: an apostrophe written before "ó" is dropped, on reading and on writing.
AnsiString FieldLabelText(std::string_view label);

class TFieldDefsOptions;
class TFieldDefsEditorOptions;

// ---- the interfaces of definitions and extended fields ----
// Their objects count no references: the owners free them.

struct IFieldDefsOptions : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{84E64B0D-BD95-4B1A-B077-21A756CE7BBA}");
  virtual TFieldDefsOptions* GetExtOptions() = 0;
  virtual void SetExtOptions(const TFieldDefsOptions* value) = 0; // copies
};

struct IFieldDefsEditorOptions : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{5F72D478-728F-4B90-B4FF-9F33C1C88BE5}");
  virtual AnsiString GetInitPropStr(std::string_view name, std::string_view defaultValue) = 0;
  virtual bool GetInitPropBool(std::string_view name, bool defaultValue) = 0;
  virtual int GetInitPropInt(std::string_view name, int defaultValue) = 0;
  virtual double GetInitPropFloat(std::string_view name, double defaultValue) = 0;
  virtual TFieldDefsEditorOptions* GetEditorOptions() = 0;
  virtual void SetEditorOptions(const TFieldDefsEditorOptions* value) = 0; // copies
};

struct IFieldTimeOptions : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{3181E653-D5E4-4292-85BC-9337C3D107FE}");
  virtual bool GetTimeMode() = 0;
  virtual void SetTimeMode(bool value) = 0;
  virtual void SetTimeOptions(const TTimeFieldController* value) = 0; // copies
  virtual TTimeFieldController* GetTimeOptions() = 0;
};

struct IFieldNumericCalculator : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{5AD1589A-2CF4-4ED6-9564-B4F0332EC7C6}");
  virtual TNumericFieldCalculator* GetNumericCalculator() = 0;
  virtual void SetNumericCalculator(const TNumericFieldCalculator* value) = 0; // copies
};

// Tells its owner when a component it watches is freed, so a definition never keeps a reference
// to a component that is gone.
class TFreeWatch : public TComponent {
 public:
  explicit TFreeWatch(std::function<void(TComponent*)> freed)
      : TComponent(nullptr), freed_(std::move(freed)) {}
  // Stops watching Old (unless it is still wanted) and starts watching New.
  void Watch(TComponent* old, TComponent* now);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::function<void(TComponent*)> freed_;
};

// ---- option objects ----

// A column's grid switches and its visibility: visible = the visible flag and not NeverVisible;
// a system field is never visible.
class TFieldDefsOptions : public TInterfacedPersistent, public IFieldDefsOptions {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  // Takes the source's effective visibility as its visible flag.
  void Assign(const TPersistent* source) override;
  TFieldDefsOptions* GetExtOptions() override { return this; }
  void SetExtOptions(const TFieldDefsOptions* value) override { Assign(value); }

  bool Hidden() const { return hidden_; }
  bool NeverVisible() const { return neverVisible_ || isSystemField_; }
  void SetNeverVisible(bool value);
  bool IsSystemField() const { return isSystemField_; }
  void SetIsSystemField(bool value);
  bool Visible() const { return visible_ && !NeverVisible(); }
  void SetVisible(bool value) { visible_ = value; }
  // A never-visible field is made invisible (False); otherwise the flag follows the field (True).
  bool CheckFieldVisibility(TField* field);

  bool Customizing = false;
  bool Editing = true;
  bool Footer = false;
  bool Focusing = true;
  bool IncSearch = true;
  bool Moving = true;
  bool ShowEditButtons = false;
  bool Sorting = true;
  bool Grouping = true;

 private:
  bool hidden_ = false;
  bool neverVisible_ = false;
  bool isSystemField_ = false;
  bool visible_ = true;
};

// The editor a column asks for, and its settings.
class TFieldDefsEditorOptions : public TInterfacedPersistent, public IFieldDefsEditorOptions {
 public:
  explicit TFieldDefsEditorOptions(TFieldDefsItem* owner = nullptr);
  ~TFieldDefsEditorOptions() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  // LookupDataSet and LookupSource as the source reads them.
  void Assign(const TPersistent* source) override;
  TFieldDefsItem* OwnerItem() const { return owner_; }

  // The value InitProps holds under Name; true when it is not empty.
  bool FindInitProp(std::string_view name, AnsiString& value) const;
  AnsiString GetInitPropStr(std::string_view name, std::string_view defaultValue) override;
  bool GetInitPropBool(std::string_view name, bool defaultValue) override;
  int GetInitPropInt(std::string_view name, int defaultValue) override;
  double GetInitPropFloat(std::string_view name, double defaultValue) override;
  TFieldDefsEditorOptions* GetEditorOptions() override { return this; }
  void SetEditorOptions(const TFieldDefsEditorOptions* value) override { Assign(value); }

  TStrings* InitProps() const { return initProps_.get(); }
  void SetInitProps(const TStrings* value) { initProps_->Assign(value); }
  TStrings* ComboItems() const { return comboItems_.get(); }
  void SetComboItems(const TStrings* value) { comboItems_->Assign(value); }
  TStrings* ComboValues() const { return comboValues_.get(); }
  void SetComboValues(const TStrings* value) { comboValues_->Assign(value); }
  // The stored data set, else LookupSource's.
  TDataSet* LookupDataSet() const;
  void SetLookupDataSet(TDataSet* value);
  // The stored source, passed through the owner item's OnGetListSource.
  TDataSource* LookupSource() const;
  void SetLookupSource(TDataSource* value);
  TComponent* ImageList() const { return imageList_; }
  void SetImageList(TComponent* value);

  TJmEditorProps EditorProps = epNone;
  bool AutoSelect = true;
  bool ImmediatePost = false;
  TJmEditDropDownListStyle DropDownListStyle = jlsEditFixedList;
  int DropDownWidth = 0;
  int DropDownRows = 8;
  bool DropDownSizeable = false;
  bool DropDownAutoWidth = true;
  AnsiString LookupKeyFields;
  AnsiString LookupListFieldNames;
  AnsiString LookupImageIndexField;

 private:
  void Freed(TComponent* component);

  TFieldDefsItem* owner_;
  std::unique_ptr<TStrings> initProps_, comboItems_, comboValues_;
  TDataSet* lookupDataSet_ = nullptr;
  TDataSource* lookupSource_ = nullptr;
  TComponent* imageList_ = nullptr;
  TFreeWatch watch_;
};

// The footer and group summaries of a column; AggActive, AggExpression, FooterKind and
// FooterFormat make its aggregate field.
class TFieldDefsSummaryOptions : public TInterfacedPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void Assign(const TPersistent* source) override;

  bool AggActive = false;
  AnsiString AggExpression;
  AnsiString FooterFormat;
  TJmSummaryKind FooterKind = jskNone;
  AnsiString GroupFooterFormat;
  TJmSummaryKind GroupFooterKind = jskNone;
  AnsiString GroupFormat;
  TJmSummaryKind GroupKind = jskNone;
  TAlignment AlignHorz = taLeftJustify;
  bool MultiLine = false;
};

// ---- the definition ----

class TFieldDefsItem : public TCollectionItem {
 public:
  explicit TFieldDefsItem(TCollection* collection);
  ~TFieldDefsItem() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // IFieldProps through the item's provider.
  void* FindInterface(const TGUID& iid) override;

  // Copies everything but Tag, in the collection's update bracket; DataType without the type
  // defaults, the field index as the source's position (the item stays where it is).
  void Assign(const TPersistent* source) override;
  AnsiString GetDisplayName() const override { return FieldName; }
  // Refuses a name another item of a persistent definitions collection has.
  void SetDisplayName(std::string_view name) override;

  // Takes the definition over from a field.
  void ReadFromField(TField* field);
  // Pushes the definition onto a field; SetKind sets its kind first.
  void ApplyToField(TField* field, bool setKind);
  // Only the display format, edit mask, time options and calculator.
  void ApplyDisplayToField(TField* field);

  TFieldType DataType() const { return dataType_; }
  // A new type runs the type defaults: Size, an empty DisplayWidth, numeric and date formats.
  void SetDataType(TFieldType value);
  // Stores the type without the defaults.
  void StoreDataType(TFieldType value) { dataType_ = value; }
  // Reads the position (and remembers it); a new value in range moves the item.
  int FieldIndex() const;
  void SetFieldIndex(int value);
  AnsiString DisplayLabel() const { return FieldLabelText(displayLabel_); }
  void SetDisplayLabel(std::string_view value) { displayLabel_ = FieldLabelText(value); }
  bool Visible() const;
  void SetVisible(bool value);
  // The stored source, passed through OnGetListSource.
  TDataSource* ListSource() const;
  void SetListSource(TDataSource* value);
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* value);

  TFieldDefsOptions* ExtOptions() const { return extOptions_.get(); }
  void SetExtOptions(const TFieldDefsOptions* value) { extOptions_->Assign(value); }
  TFieldDefsEditorOptions* EditorOptions() const { return editorOptions_.get(); }
  void SetEditorOptions(const TFieldDefsEditorOptions* value) { editorOptions_->Assign(value); }
  TFieldDefsSummaryOptions* SummaryOptions() const { return summaryOptions_.get(); }
  void SetSummaryOptions(const TFieldDefsSummaryOptions* value) { summaryOptions_->Assign(value); }
  TTimeFieldController* TimeOptions() const { return timeOptions_.get(); }
  void SetTimeOptions(const TTimeFieldController* value);
  TNumericFieldCalculator* NumericCalculator() const { return numericCalculator_.get(); }
  void SetNumericCalculator(const TNumericFieldCalculator* value);

  AnsiString FieldName;
  TAlignment Alignment = taLeftJustify;
  AnsiString DisplayFormat;
  int DisplayWidth = 20;
  int Size = 20;
  bool ReadOnly = false;
  int Tag = 0;
  AnsiString Descr;
  int NoExists = 0; // 1: no field of this name at the last apply
  AnsiString EditMask;
  TAutoRefreshFlag AutoGenerateValue = arNone;
  AnsiString CustomConstraint;
  AnsiString ConstraintErrorMessage;
  AnsiString DefaultExpression;
  TFieldKind FieldKind = fkData;
  AnsiString ImportedConstraint;
  AnsiString LookupKeyFields;
  AnsiString LookupResultField;
  AnsiString KeyFields;
  bool LookupCache = false;
  AnsiString Origin;
  TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};
  bool Required = false;
  AnsiString Version;
  bool CheckUpr = false;
  TFieldNotifyEvent OnChange;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnValidate;
  TGetListSourceNotifyEvent OnGetListSource;

 private:
  void ApplyTypeDefaults(TFieldType type);
  void ApplyDisplayFormat(TField* field) const;
  void ApplyTimeAndCalculator(TField* field) const;
  void Freed(TComponent* component);

  TFieldType dataType_ = ftUnknown;
  mutable int fieldIndex_ = 0;
  AnsiString displayLabel_;
  TDataSource* listSource_ = nullptr;
  TDataSet* lookupDataSet_ = nullptr;
  std::unique_ptr<TFieldDefsOptions> extOptions_;
  std::unique_ptr<TFieldDefsEditorOptions> editorOptions_;
  std::unique_ptr<TFieldDefsSummaryOptions> summaryOptions_;
  std::unique_ptr<TTimeFieldController> timeOptions_;
  std::unique_ptr<TNumericFieldCalculator> numericCalculator_;
  std::unique_ptr<TFieldPropsProvider> provider_;
  TFreeWatch watch_;
};
