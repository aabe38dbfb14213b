#pragma once

#include "platform/classes/Collection.h"
#include "platform/db/DB.h"

#include <span>
#include <string_view>

class TDataSet;
class TField;

// A data set's fields as the props collections walk them: its Fields or its aggregate fields.
using TFieldSpan = std::span<TField* const>;

// The part of a field a user arranges: place, label, width, format, switches and tag. Matched to
// its field by FieldName.
class TFieldPropsItem : public TCollectionItem {
 public:
  explicit TFieldPropsItem(TCollection* collection) : TCollectionItem(collection) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Copies everything but Tag, in the receiving collection's update bracket; the stored field
  // index is copied without moving the receiver.
  void Assign(const TPersistent* source) override;
  AnsiString GetDisplayName() const override { return FieldName; }

  virtual void ReadFromField(TField* field);
  virtual void ApplyToField(TField* field);

  // The stored value, which need not be the item's position. A new value within the collection
  // also moves the item there.
  int FieldIndex() const { return fieldIndex_; }
  void SetFieldIndex(int value);
  AnsiString DisplayLabel() const;
  void SetDisplayLabel(std::string_view value);

  AnsiString FieldName;
  TAlignment Alignment = taLeftJustify;
  AnsiString DisplayFormat;
  int DisplayWidth = 0;
  int Size = 0;
  bool ReadOnly = false;
  bool Visible = true;
  int Tag = 0;

 protected:
  // The fields of this class, without the bracket.
  void CopyProps(const TFieldPropsItem& other);

 private:
  int fieldIndex_ = 0;
  AnsiString displayLabel_;
};

// An aggregate field's props: its expression and switch, and the data field it belongs to, which
// the aggregate field's tag points at (that field's index + 1; 0 for none).
class TAggFieldPropsItem : public TFieldPropsItem {
 public:
  using TFieldPropsItem::TFieldPropsItem;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // From a plain TFieldPropsItem only that part is copied.
  void Assign(const TPersistent* source) override;
  void ReadFromField(TField* field) override;
  // The expression and format reach an aggregate field only while its data set is closed.
  void ApplyToField(TField* field) override;

  AnsiString LinkedFieldName;
  AnsiString AggExpression;
  bool AggActive = true;
};

// The props of a data set's fields, owned by the data-set property container. This base keeps no
// items of its own making (NewItem gives none) and neither loads nor applies a data set.
class TPersistFieldPropsCollection : public TOwnedCollection {
 public:
  TPersistFieldPropsCollection(TPersistent* owner, const TClassInfo& itemClass);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TFieldPropsItem* Items(int index) const;

  // A new item per field, in the fields' order.
  virtual void FillFromFields(TFieldSpan fields);
  // Each item onto the field of its name, last to first, with the data set's controls disabled;
  // an item without a field is skipped, a field without an item stays as it is.
  virtual void ApplyToFields(TFieldSpan fields);
  virtual TFieldPropsItem* NewItem() { return nullptr; }
  virtual void LoadFromDataSet(TDataSet*) {}
  virtual void ApplyToDataSet(TDataSet*) {}
};

class TFieldPropsCollection : public TPersistFieldPropsCollection {
 public:
  explicit TFieldPropsCollection(TPersistent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TFieldPropsItem* NewItem() override;
  // The data set's fields replace the items.
  void LoadFromDataSet(TDataSet* dataSet) override;
  void ApplyToDataSet(TDataSet* dataSet) override;
};

class TAggFieldPropsCollection : public TPersistFieldPropsCollection {
 public:
  explicit TAggFieldPropsCollection(TPersistent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TAggFieldPropsItem* Items(int index) const;
  void SetItems(int index, const TAggFieldPropsItem* item) { SetItem(index, item); }

  TFieldPropsItem* NewItem() override;
  // The links the items know are first written into the aggregate fields' tags, so they survive
  // the items being rebuilt from the data set's aggregate fields.
  void LoadFromDataSet(TDataSet* dataSet) override;
  void ApplyToDataSet(TDataSet* dataSet) override;
  // On a closed data set: its aggregate fields are replaced by one active field per named item.
  void CreateAggregateFields(TDataSet* dataSet);
};
