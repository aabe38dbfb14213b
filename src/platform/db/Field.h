#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"
#include "platform/db/DB.h"
#include "platform/db/RecordStore.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/TextRoutines.h"
#include "platform/rtl/Variant.h"

#include <vector>

class TDataSet;
class TField;

using TFieldNotifyEvent = TMethodRef<TField*>;
using TFieldGetTextEvent = TMethodRef<TField*, AnsiString&, bool>;
using TFieldSetTextEvent = TMethodRef<TField*, const AnsiString&>;

// A column of a data set as the program sees it: name, kind, display settings, constraints and
// typed access to the current record's value. The classes for each type derive from it and
// supply the conversions; the base raises for every access its class does not support.
class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  ~TField() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // ---- identity and binding ----
  TDataSet* DataSet() const { return dataSet_; }
  // Attaches the field: a data, calculated or lookup field joins Fields, an aggregate field the
  // aggregate fields. The data set must be closed.
  void SetDataSet(TDataSet* dataSet);
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(std::string_view name);
  AnsiString FullName() const { return fieldName_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  TFieldType DataType() const { return dataType_; }
  // A field's type may change after creation (an open may narrow a decimal to BCD, say).
  void SetFieldDataType(TFieldType type) { dataType_ = type; }
  int Size() const { return size_ < 0 ? DefaultSize() : size_; }
  void SetSize(int size);
  int FieldNo() const { return fieldNo_; } // 1-based column of the bound record, 0 unbound
  int Index() const;                       // position in the data set's Fields
  void SetIndex(int index);                // moves the field
  bool IsBlob() const;
  bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkInternalCalc; }

  // ---- display ----
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  // The field name when the field has no label of its own; a label equal to the field name
  // leaves the field without one.
  AnsiString DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string_view label);
  AnsiString DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return displayWidth_ < 0 ? DefaultDisplayWidth() : displayWidth_; }
  void SetDisplayWidth(int width);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(std::string_view mask) { editMask_ = AnsiString(mask); }
  const TCharSet& ValidChars() const { return validChars_; }
  void SetValidChars(const TCharSet& chars) { validChars_ = chars; }
  virtual bool IsValidChar(char c) const { return validChars_.Contains(c); }

  // ---- constraints and provider settings ----
  // The setters tell the data set; the Store forms only record the value.
  const AnsiString& CustomConstraint() const { return customConstraint_; }
  void SetCustomConstraint(std::string_view text);
  void StoreCustomConstraint(std::string_view text) { customConstraint_ = AnsiString(text); }
  const AnsiString& ImportedConstraint() const { return importedConstraint_; }
  void SetImportedConstraint(std::string_view text);
  void StoreImportedConstraint(std::string_view text) { importedConstraint_ = AnsiString(text); }
  const AnsiString& ConstraintErrorMessage() const { return constraintErrorMessage_; }
  void SetConstraintErrorMessage(std::string_view text);
  void StoreConstraintErrorMessage(std::string_view text) {
    constraintErrorMessage_ = AnsiString(text);
  }
  const AnsiString& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(std::string_view text);
  void StoreDefaultExpression(std::string_view text) { defaultExpression_ = AnsiString(text); }
  const AnsiString& Origin() const { return origin_; }
  void SetOrigin(std::string_view origin);
  void StoreOrigin(std::string_view origin) { origin_ = AnsiString(origin); }
  TProviderFlags ProviderFlags() const { return providerFlags_; }
  void SetProviderFlags(TProviderFlags flags);
  void StoreProviderFlags(TProviderFlags flags) { providerFlags_ = flags; }
  TAutoRefreshFlag AutoGenerateValue() const { return autoGenerateValue_; }
  void SetAutoGenerateValue(TAutoRefreshFlag flag) { autoGenerateValue_ = flag; }

  // ---- lookup settings ----
  bool Lookup() const { return fieldKind_ == fkLookup; }
  // Switching lookup off turns a lookup field into a data field and leaves other kinds alone.
  void SetLookup(bool lookup) {
    if (lookup)
      SetFieldKind(fkLookup);
    else if (fieldKind_ == fkLookup)
      SetFieldKind(fkData);
  }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const AnsiString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(std::string_view names) { lookupKeyFields_ = AnsiString(names); }
  const AnsiString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(std::string_view name) { lookupResultField_ = AnsiString(name); }
  const AnsiString& KeyFields() const { return keyFields_; }
  void SetKeyFields(std::string_view names) { keyFields_ = AnsiString(names); }
  bool LookupCache() const { return lookupCache_; }
  void SetLookupCache(bool cache) { lookupCache_ = cache; }

  // ---- values of the current record ----
  virtual bool IsNull() const;
  void Clear() { SetData(nullptr); }
  Variant Value() const { return IsNull() ? Variant::Null() : GetAsVariant(); }
  void SetValue(const Variant& value);
  AnsiString AsString() const { return IsNull() ? AnsiString() : GetAsString(); }
  void SetAsString(std::string_view text) { SetAsStringValue(AnsiString(text)); }
  std::int32_t AsInteger() const { return IsNull() ? 0 : GetAsInteger(); }
  void SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }
  std::int64_t AsLargeInt() const { return IsNull() ? 0 : GetAsLargeInt(); }
  void SetAsLargeInt(std::int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return IsNull() ? 0 : GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  // A float field's value x 10000, rounded half to even.
  Currency AsCurrency() const { return IsNull() ? Currency{} : GetAsCurrency(); }
  void SetAsCurrency(Currency value) { SetAsCurrencyValue(value); }
  TDateTime AsDateTime() const { return IsNull() ? 0 : GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
  bool AsBoolean() const { return IsNull() ? false : GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  Variant AsVariant() const { return Value(); }
  // The value before the record's logged changes (Null for an inserted record), and the value
  // now where it differs from that, Unassigned where it does not.
  Variant OldValue() const;
  Variant NewValue() const;

  // Text: OnGetText, or the class's GetText; DisplayText is the shown form, Text the edit form.
  AnsiString Text() const { return TextOf(false); }
  AnsiString DisplayText() const { return TextOf(true); }
  // The text of a stored row of the data set: the cursor stays and no event fires.
  AnsiString TextAt(TRowId row, bool displayText) const;
  // OnSetText, or the class's SetText (which converts from text).
  void SetText(const AnsiString& text);

  // ---- events ----
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  // Tells the data set (and its controls) that a property changed; LayoutAffected when columns
  // or widths may move.
  void PropertyChanged(bool layoutAffected);

  // ---- for the data set ----
  void Bind(int fieldNo) { fieldNo_ = fieldNo; }
  // The record value in storage form; false for null.
  bool GetData(TFieldData& data) const;
  // Stores a value (null for none) in the record being edited; OnValidate sees it first and may
  // refuse it, then OnChange runs.
  void SetData(const TFieldValue* value);
  // A stored value of this field, from any record, as a Variant.
  virtual Variant ValueFromData(const TFieldData& data) const;

 protected:
  virtual int DefaultSize() const { return 0; }
  virtual int DefaultDisplayWidth() const { return 10; }
  // The class's text forms; the base gives AsString for both.
  virtual void GetText(AnsiString& text, bool displayText) const;
  virtual void SetTextValue(const AnsiString& text) { SetAsString(text); }

  // Conversions a class supports; the base raises the "cannot access as" error.
  virtual Variant GetAsVariant() const; // ValueFromData of the current value
  virtual void SetAsVariantValue(const Variant& value);
  virtual AnsiString GetAsString() const;
  virtual void SetAsStringValue(const AnsiString& value);
  virtual std::int32_t GetAsInteger() const;
  virtual std::int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(std::int64_t value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual Currency GetAsCurrency() const;
  virtual void SetAsCurrencyValue(Currency value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);

  [[noreturn]] void AccessError(const char* typeName) const;
  void SetDataType(TFieldType type) { dataType_ = type; }
  void SetIntData(std::int64_t value);
  void SetFloatData(double value);
  void SetTextData(std::string_view value);

 private:
  AnsiString TextOf(bool displayText) const;

  TDataSet* dataSet_ = nullptr;
  TDataSet* lookupDataSet_ = nullptr;
  AnsiString fieldName_;
  TFieldKind fieldKind_ = fkData;
  TFieldType dataType_ = ftUnknown;
  int size_ = -1;
  int fieldNo_ = 0;
  TAlignment alignment_ = taLeftJustify;
  AnsiString displayLabel_;
  int displayWidth_ = -1;
  bool visible_ = true;
  bool readOnly_ = false;
  bool required_ = false;
  AnsiString editMask_;
  TCharSet validChars_ = TCharSet::Range('\0', '\xFF');
  AnsiString customConstraint_, importedConstraint_, constraintErrorMessage_;
  AnsiString defaultExpression_, origin_;
  TProviderFlags providerFlags_{pfInUpdate, pfInWhere};
  TAutoRefreshFlag autoGenerateValue_ = arNone;
  AnsiString lookupKeyFields_, lookupResultField_, keyFields_;
  bool lookupCache_ = false;
};

// The data set's fields in index order. The list does not own them: their owner component does.
class TFields {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  TField* operator[](int index) const;            // EListError out of range
  TField* FindField(std::string_view name) const; // ignoring letter case
  int IndexOf(const TField* field) const;
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  friend class TDataSet;
  friend class TField;
  std::vector<TField*> fields_;
};
