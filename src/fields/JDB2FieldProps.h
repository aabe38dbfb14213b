/*
 * Gives code outside the definition classes one interface to the properties of a single field
 * definition, and the provider that implements it on a TFieldDefsItem. Each call goes straight to
 * the bound item: plain fields are read or assigned directly, while the label, field index,
 * visibility, lookup data set and option objects pass through the item's own accessors and keep
 * their rules. The item owns its provider and hands it out from its FindInterface, so a holder of
 * IFieldProps sees the item's current state, never a snapshot. DataType, ListSource,
 * SummaryOptions, CheckUpr, NoExists and Version are not reachable through it.
 */
#pragma once

#include "fields/JDB2Defs.h"

// Uniform access to a field definition's properties for code that knows nothing of the
// definition classes. Every operation reads or writes the bound item's property of that name,
// with its own rules.
struct IFieldProps : virtual IInterface {
  // Callers look the provider up by this identifier; TFieldPropsProvider::FindInterface compares
  // against it and returns itself cast to IFieldProps.
  static constexpr TGUID IID = GuidLiteral("{557A5668-E57E-4F1B-9E01-84E8C00ECEB2}");
  virtual TAlignment GetAlignment() = 0;
  virtual TAutoRefreshFlag GetAutoGenerateValue() = 0;
  virtual AnsiString GetConstraintErrorMessage() = 0;
  virtual AnsiString GetCustomConstraint() = 0;
  virtual AnsiString GetDefaultExpression() = 0;
  virtual AnsiString GetDescr() = 0;
  virtual AnsiString GetDisplayFormat() = 0;
  // The label as FieldLabelText gives it back, so the apostrophe rule of the definition applies on
  // reading as well.
  virtual AnsiString GetDisplayLabel() = 0;
  virtual AnsiString GetEditMask() = 0;
  virtual TFieldDefsEditorOptions* GetEditorOptions() = 0;
  virtual TFieldDefsOptions* GetExtOptions() = 0;
  // The item's position in its collection, read live rather than a stored number that could go
  // stale.
  virtual int GetFieldIndex() = 0;
  virtual TFieldKind GetFieldKind() = 0;
  virtual AnsiString GetFieldName() = 0;
  virtual AnsiString GetImportedConstraint() = 0;
  virtual AnsiString GetKeyFields() = 0;
  virtual bool GetLookupCache() = 0;
  virtual TDataSet* GetLookupDataSet() = 0;
  virtual AnsiString GetLookupKeyFields() = 0;
  virtual AnsiString GetLookupResultField() = 0;
  virtual TFieldNotifyEvent GetOnChange() = 0;
  virtual TFieldGetTextEvent GetOnGetText() = 0;
  virtual TFieldSetTextEvent GetOnSetText() = 0;
  virtual TFieldNotifyEvent GetOnValidate() = 0;
  virtual AnsiString GetOrigin() = 0;
  virtual TProviderFlags GetProviderFlags() = 0;
  virtual bool GetRequired() = 0;
  virtual int GetSize() = 0;
  virtual int GetTag() = 0;
  virtual TTimeFieldController* GetTimeOptions() = 0;
  virtual bool GetVisible() = 0;
  virtual void SetDisplayLabel(std::string_view value) = 0;
  // Both option setters copy the argument into the item's existing option object; the pointer is
  // not kept and the item's own object stays the same.
  virtual void SetEditorOptions(const TFieldDefsEditorOptions* value) = 0;
  virtual void SetExtOptions(const TFieldDefsOptions* value) = 0;
  // Moving the item also changes the positions that the other items of the collection report.
  virtual void SetFieldIndex(int value) = 0;
  virtual void SetTimeOptions(const TTimeFieldController* value) = 0;
  virtual TNumericFieldCalculator* GetNumericCalculator() = 0;
  virtual void SetNumericCalculator(const TNumericFieldCalculator* value) = 0;
  virtual void SetVisible(bool value) = 0;
  virtual int GetDisplayWidth() = 0;
  virtual void SetAlignment(TAlignment value) = 0;
  virtual void SetAutoGenerateValue(TAutoRefreshFlag value) = 0;
  virtual void SetConstraintErrorMessage(std::string_view value) = 0;
  virtual void SetCustomConstraint(std::string_view value) = 0;
  virtual void SetDefaultExpression(std::string_view value) = 0;
  virtual void SetDescr(std::string_view value) = 0;
  virtual void SetDisplayFormat(std::string_view value) = 0;
  virtual void SetDisplayWidth(int value) = 0;
  virtual void SetEditMask(std::string_view value) = 0;
  virtual void SetFieldKind(TFieldKind value) = 0;
  virtual void SetFieldName(std::string_view value) = 0;
  virtual void SetImportedConstraint(std::string_view value) = 0;
  virtual void SetKeyFields(std::string_view value) = 0;
  virtual void SetLookupCache(bool value) = 0;
  // Goes through the item's setter, whereas most plain setters below write the field itself.
  virtual void SetLookupDataSet(TDataSet* value) = 0;
  virtual void SetOnChange(const TFieldNotifyEvent& value) = 0;
  virtual void SetOnGetText(const TFieldGetTextEvent& value) = 0;
  virtual void SetOnSetText(const TFieldSetTextEvent& value) = 0;
  virtual void SetOnValidate(const TFieldNotifyEvent& value) = 0;
  virtual void SetOrigin(std::string_view value) = 0;
  // Replaces the whole flag set; a new item starts with pfInUpdate and pfInWhere.
  virtual void SetProviderFlags(TProviderFlags value) = 0;
  virtual void SetReadOnly(bool value) = 0;
  virtual void SetRequired(bool value) = 0;
  virtual void SetSize(int value) = 0;
  // The item's Assign copies everything but Tag, so a tag set here is not carried over when
  // another item copies this one.
  virtual void SetTag(int value) = 0;
  virtual void SetLookupKeyFields(std::string_view value) = 0;
  virtual void SetLookupResultField(std::string_view value) = 0;
  virtual bool GetReadOnly() = 0;
};

// The item's IFieldProps. It holds nothing of its own and lives exactly as long as its item;
// references neither prolong nor end its life.
class TFieldPropsProvider : public TInterfacedPersistent, public IFieldProps {
 public:
  // Binds to the item by reference for good: the provider cannot be moved to another item and must
  // not be used after the item is gone; the item holds it in a unique_ptr, so the two are
  // destroyed together.
  explicit TFieldPropsProvider(TFieldDefsItem& item) : item_(item) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Answers IFieldProps with this object; any other identifier goes to TInterfacedPersistent.
  void* FindInterface(const TGUID& iid) override;

  // Getters return the item's values by value, so a string the caller keeps does not follow later
  // edits to the item.
  TAlignment GetAlignment() override { return item_.Alignment; }
  TAutoRefreshFlag GetAutoGenerateValue() override { return item_.AutoGenerateValue; }
  AnsiString GetConstraintErrorMessage() override { return item_.ConstraintErrorMessage; }
  AnsiString GetCustomConstraint() override { return item_.CustomConstraint; }
  AnsiString GetDefaultExpression() override { return item_.DefaultExpression; }
  AnsiString GetDescr() override { return item_.Descr; }
  AnsiString GetDisplayFormat() override { return item_.DisplayFormat; }
  // Reads through DisplayLabel(), which passes the stored text through FieldLabelText once more; a
  // stored "x'óy" would come back as "xóy".
  AnsiString GetDisplayLabel() override { return item_.DisplayLabel(); }
  AnsiString GetEditMask() override { return item_.EditMask; }
  // The item's own option object, not a copy: changes made through this pointer act on the
  // definition directly.
  TFieldDefsEditorOptions* GetEditorOptions() override { return item_.EditorOptions(); }
  TFieldDefsOptions* GetExtOptions() override { return item_.ExtOptions(); }
  // FieldIndex() is const but records the position it reads in a mutable member, so even this
  // getter writes to the item.
  int GetFieldIndex() override { return item_.FieldIndex(); }
  TFieldKind GetFieldKind() override { return item_.FieldKind; }
  AnsiString GetFieldName() override { return item_.FieldName; }
  AnsiString GetImportedConstraint() override { return item_.ImportedConstraint; }
  AnsiString GetKeyFields() override { return item_.KeyFields; }
  bool GetLookupCache() override { return item_.LookupCache; }
  // The data set the item stores, without the editor options' fallback to the data set of a lookup
  // source.
  TDataSet* GetLookupDataSet() override { return item_.LookupDataSet(); }
  AnsiString GetLookupKeyFields() override { return item_.LookupKeyFields; }
  AnsiString GetLookupResultField() override { return item_.LookupResultField; }
  TFieldNotifyEvent GetOnChange() override { return item_.OnChange; }
  TFieldGetTextEvent GetOnGetText() override { return item_.OnGetText; }
  TFieldSetTextEvent GetOnSetText() override { return item_.OnSetText; }
  TFieldNotifyEvent GetOnValidate() override { return item_.OnValidate; }
  AnsiString GetOrigin() override { return item_.Origin; }
  TProviderFlags GetProviderFlags() override { return item_.ProviderFlags; }
  bool GetRequired() override { return item_.Required; }
  int GetSize() override { return item_.Size; }
  int GetTag() override { return item_.Tag; }
  TTimeFieldController* GetTimeOptions() override { return item_.TimeOptions(); }
  bool GetVisible() override { return item_.Visible(); }
  // Stores FieldLabelText(value), so an apostrophe before "ó" is already gone when the label is
  // saved.
  void SetDisplayLabel(std::string_view value) override { item_.SetDisplayLabel(value); }
  // Assign copies the settings; the lookup data set and source are taken as the source object
  // reports them, so the source's owner item and its OnGetListSource can shape what arrives here.
  // The caller keeps ownership of value.
  void SetEditorOptions(const TFieldDefsEditorOptions* value) override {
    item_.SetEditorOptions(value);
  }
  // Assign takes the source's effective visibility as the visible flag, so a never-visible or
  // system source arrives with the flag false.
  void SetExtOptions(const TFieldDefsOptions* value) override { item_.SetExtOptions(value); }
  // A new value in range moves the item within its collection.
  void SetFieldIndex(int value) override { item_.SetFieldIndex(value); }
  void SetTimeOptions(const TTimeFieldController* value) override { item_.SetTimeOptions(value); }
  TNumericFieldCalculator* GetNumericCalculator() override { return item_.NumericCalculator(); }
  void SetNumericCalculator(const TNumericFieldCalculator* value) override {
    item_.SetNumericCalculator(value);
  }
  void SetVisible(bool value) override { item_.SetVisible(value); }
  int GetDisplayWidth() override { return item_.DisplayWidth; }
  // From here on most setters assign the item's public fields directly, with no notification and
  // no range or consistency check; values are stored as given.
  void SetAlignment(TAlignment value) override { item_.Alignment = value; }
  void SetAutoGenerateValue(TAutoRefreshFlag value) override { item_.AutoGenerateValue = value; }
  void SetConstraintErrorMessage(std::string_view value) override {
    // AnsiString(value) copies the characters, so the view may refer to a temporary that ends with
    // the call.
    item_.ConstraintErrorMessage = AnsiString(value);
  }
  void SetCustomConstraint(std::string_view value) override {
    item_.CustomConstraint = AnsiString(value);
  }
  void SetDefaultExpression(std::string_view value) override {
    item_.DefaultExpression = AnsiString(value);
  }
  void SetDescr(std::string_view value) override { item_.Descr = AnsiString(value); }
  void SetDisplayFormat(std::string_view value) override {
    item_.DisplayFormat = AnsiString(value);
  }
  void SetDisplayWidth(int value) override { item_.DisplayWidth = value; }
  void SetEditMask(std::string_view value) override { item_.EditMask = AnsiString(value); }
  void SetFieldKind(TFieldKind value) override { item_.FieldKind = value; }
  // Writes the name directly instead of using SetDisplayName, so the check against names other
  // items of a persistent collection already have does not run.
  void SetFieldName(std::string_view value) override { item_.FieldName = AnsiString(value); }
  void SetImportedConstraint(std::string_view value) override {
    item_.ImportedConstraint = AnsiString(value);
  }
  void SetKeyFields(std::string_view value) override { item_.KeyFields = AnsiString(value); }
  void SetLookupCache(bool value) override { item_.LookupCache = value; }
  // Uses the item's setter, so whatever the item does when it receives a new lookup data set also
  // happens for calls made through this interface.
  void SetLookupDataSet(TDataSet* value) override { item_.SetLookupDataSet(value); }
  // Event setters copy the method reference and drop the previous handler; an empty reference
  // clears it.
  void SetOnChange(const TFieldNotifyEvent& value) override { item_.OnChange = value; }
  void SetOnGetText(const TFieldGetTextEvent& value) override { item_.OnGetText = value; }
  void SetOnSetText(const TFieldSetTextEvent& value) override { item_.OnSetText = value; }
  void SetOnValidate(const TFieldNotifyEvent& value) override { item_.OnValidate = value; }
  void SetOrigin(std::string_view value) override { item_.Origin = AnsiString(value); }
  void SetProviderFlags(TProviderFlags value) override { item_.ProviderFlags = value; }
  void SetReadOnly(bool value) override { item_.ReadOnly = value; }
  void SetRequired(bool value) override { item_.Required = value; }
  void SetSize(int value) override { item_.Size = value; }
  void SetTag(int value) override { item_.Tag = value; }
  void SetLookupKeyFields(std::string_view value) override {
    item_.LookupKeyFields = AnsiString(value);
  }
  void SetLookupResultField(std::string_view value) override {
    item_.LookupResultField = AnsiString(value);
  }
  bool GetReadOnly() override { return item_.ReadOnly; }

 private:
  // A reference, so it is never null and cannot be reseated.
  TFieldDefsItem& item_;
};
