#pragma once

#include "platform/classes/Collection.h"
#include "platform/db/DB.h"

#include <memory>
#include <vector>

class TComponent;
class TDataSet;
class TField;
class TFieldDefs;

// One column of a data set as its source describes it.
class TFieldDef : public TCollectionItem {
 public:
  explicit TFieldDef(TCollection* collection);
  ~TFieldDef() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = AnsiString(name); }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes attributes) { attributes_ = attributes; }
  bool Required() const { return attributes_.Contains(faRequired); }
  TFieldDefs& ChildDefs();
  bool HasChildDefs() const;
  TFieldDef* ParentDef() const;
  // "Parent.Child" for nested definitions.
  AnsiString FullName() const;
  int FieldNo() const { return fieldNo_; }
  void SetFieldNo(int fieldNo) { fieldNo_ = fieldNo; }

  // A field of the data set's class for this type, owned by Owner, attached to the data set.
  TField* CreateField(TComponent* owner, TField* parentField = nullptr,
                      std::string_view fieldName = {});

  AnsiString GetDisplayName() const override { return name_; }
  void Assign(const TPersistent* source) override;

 private:
  AnsiString name_;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  TFieldAttributes attributes_;
  int fieldNo_ = 0;
  std::unique_ptr<TFieldDefs> childDefs_;
};

// The definitions of a data set (or the children of one definition).
class TFieldDefs : public TOwnedCollection {
 public:
  // Owner: the data set, or the parent definition.
  explicit TFieldDefs(TPersistent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TFieldDef* Items(int index) const;
  TFieldDef* AddFieldDef();
  TFieldDef* Add(std::string_view name, TFieldType type, int size = 0, bool required = false);
  TFieldDef* Find(std::string_view name) const; // ignoring letter case; null when missing
  int IndexOf(std::string_view name) const;
  TDataSet* DataSet() const;
  TFieldDef* ParentDef() const;
  // Whether definitions marked faHiddenCol get default fields.
  bool HiddenFields() const;
  void SetHiddenFields(bool value) { hiddenFields_ = value; }

 private:
  bool hiddenFields_ = false;
};

inline bool TFieldDef::HasChildDefs() const {
  return childDefs_ && childDefs_->Count() > 0;
}
