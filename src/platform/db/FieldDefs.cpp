/*
 * Describes a data set's columns as a tree of definitions and turns a definition into a live
 * field. A TFieldDefs collection is owned either by the data set or by a parent TFieldDef, whose
 * child collection is created on first use. ParentDef, DataSet and HiddenFields climb that owner
 * chain to the top-level collection, so nested definitions answer with the data set's settings.
 * CreateField asks the data set for the field class registered for the definition's type, copies
 * type, size, precision, name and required into the new field and attaches it. If any of those
 * steps throws, it deletes the field.
 */
#include "platform/db/FieldDefs.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/FieldTypes.h"

TFieldDef::TFieldDef(TCollection* collection) : TCollectionItem(collection) {}

TFieldDef::~TFieldDef() = default;

const TClassInfo& TFieldDef::StaticClassInfo() {
  using D = TFieldDef;
  // Published properties for streaming; a property equal to its Default need not be written out.
  static const TClassInfo info(
      "TFieldDef", &TCollectionItem::StaticClassInfo(), &ItemFactory<TFieldDef>,
      {
          Property<D>("Name", &D::Name, &D::SetName),
          Property<D>("Attributes", &D::Attributes, &D::SetAttributes, {.Default = 0}),
          Property<D>("DataType", &D::DataType, &D::SetDataType, {.Default = ftUnknown}),
          Property<D>("Precision", &D::Precision, &D::SetPrecision, {.Default = 0}),
          Property<D>("Size", &D::Size, &D::SetSize, {.Default = 0}),
      });
  return info;
}

TFieldDefs& TFieldDef::ChildDefs() {
  // Created lazily, so definitions without children carry no collection. Calling ChildDefs creates
  // an empty one, which HasChildDefs still reports as having no children.
  if (!childDefs_)
    childDefs_ = std::make_unique<TFieldDefs>(this);
  return *childDefs_;
}

TFieldDef* TFieldDef::ParentDef() const {
  // Null for a top-level definition: its collection is owned by the data set, so
  // TFieldDefs::ParentDef's dynamic_cast yields null.
  const auto* defs = dynamic_cast<const TFieldDefs*>(Collection());
  return defs ? defs->ParentDef() : nullptr;
}

AnsiString TFieldDef::FullName() const {
  const TFieldDef* parent = ParentDef();
  // Recursive: Street under Address under Customer gives Customer.Address.Street.
  return parent ? parent->FullName() + "." + name_ : name_;
}

TField* TFieldDef::CreateField(TComponent* owner, TField* parentField, std::string_view fieldName) {
  const auto* defs = dynamic_cast<const TFieldDefs*>(Collection());
  TDataSet* dataSet = defs ? defs->DataSet() : nullptr;
  // The data set chooses the class. With no collection, no data set, no class for the type or a
  // class without a factory, it raises before anything is created.
  const TClassInfo* fieldClass = dataSet ? dataSet->GetFieldClass(dataType_) : nullptr;
  if (!fieldClass || !fieldClass->Create)
    throw EDatabaseError("Brak klasy pola dla typu "_a +
                         GetEnumName(EnumType<TFieldType>(), dataType_) + " (" + name_ + ").");
  auto* field = dynamic_cast<TField*>(fieldClass->Create(owner));
  try {
    // The registered class may build a component that is not a TField; that case raises inside the
    // try, where deleting a null pointer does nothing.
    if (!field)
      throw EDatabaseError("Klasa "_a + AnsiString(fieldClass->Name) + " nie jest klasą pola.");
    // The type is set first, so IsBlob and the size rules below see the definition's type rather
    // than the class's default.
    field->SetFieldDataType(dataType_);
    // A decimal with precision 0 falls through to the text-size rule below instead.
    if (auto* decimal = dynamic_cast<TDecimalField*>(field); decimal && precision_ > 0) {
      // a decimal described with its precision has its scale in Size, which may be 0
      decimal->SetSize(size_);
      decimal->SetPrecision(precision_);
    } else if (size_ > 0 && StorageOf(dataType_) == TStorage::Text && !field->IsBlob()) {
      field->SetSize(size_);
    }
    // An explicit name wins; otherwise the dotted FullName is used, so nested fields are named
    // Parent.Child.
    field->SetFieldName(fieldName.empty() ? std::string_view(FullName()) : fieldName);
    field->SetRequired(Required());
    // A child field joins its parent field's data set rather than the collection's.
    field->SetDataSet(parentField ? parentField->DataSet() : dataSet);
  } catch (...) {
    // A failure leaves no half-configured field behind in the owner.
    delete field;
    throw;
  }
  return field;
}

// Copies every described property except fieldNo_. A source that is not a definition goes to the
// base Assign.
void TFieldDef::Assign(const TPersistent* source) {
  const auto* def = dynamic_cast<const TFieldDef*>(source);
  if (!def) {
    TCollectionItem::Assign(source);
    return;
  }
  name_ = def->name_;
  dataType_ = def->dataType_;
  size_ = def->size_;
  precision_ = def->precision_;
  attributes_ = def->attributes_;
  // Children are copied deeply when the source has any. Otherwise they are emptied, and an
  // existing empty collection is kept.
  if (def->HasChildDefs())
    ChildDefs().Assign(def->childDefs_.get());
  else if (childDefs_)
    childDefs_->Clear();
}

TFieldDefs::TFieldDefs(TPersistent* owner)
    : TOwnedCollection(owner, TFieldDef::StaticClassInfo()) {}

const TClassInfo& TFieldDefs::StaticClassInfo() {
  static const TClassInfo info("TFieldDefs", &TOwnedCollection::StaticClassInfo(), nullptr);
  return info;
}

TFieldDef* TFieldDefs::Items(int index) const {
  return static_cast<TFieldDef*>(TCollection::Items(index));
}

TFieldDef* TFieldDefs::AddFieldDef() {
  return static_cast<TFieldDef*>(TCollection::Add());
}

TFieldDef* TFieldDefs::Add(std::string_view name, TFieldType type, int size, bool required) {
  // Duplicates are detected ignoring case, like Find, so "ID" and "id" cannot both be added.
  if (Find(name))
    throw EDatabaseError("Definicja pola "_a + AnsiString(name) + " już istnieje."_a);
  TFieldDef* def = AddFieldDef();
  def->SetName(name);
  def->SetDataType(type);
  def->SetSize(size);
  // faRequired is added to the default attributes only when required is true; false leaves them
  // untouched.
  if (required)
    def->SetAttributes(def->Attributes() + TFieldAttributes{faRequired});
  return def;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  // Linear scan with SameText; returns -1 when no name matches.
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), name))
      return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : Items(index);
}

TFieldDef* TFieldDefs::ParentDef() const {
  return dynamic_cast<TFieldDef*>(GetOwner());
}

TDataSet* TFieldDefs::DataSet() const {
  // Walks up through parent definitions to the top collection. The result is null if that
  // collection's owner is not a TDataSet.
  if (TFieldDef* parent = ParentDef()) {
    const auto* defs = dynamic_cast<const TFieldDefs*>(parent->Collection());
    return defs ? defs->DataSet() : nullptr;
  }
  return dynamic_cast<TDataSet*>(GetOwner());
}

bool TFieldDefs::HiddenFields() const {
  // Child collections defer to the top-level collection, so their own flag has no effect.
  if (TFieldDef* parent = ParentDef())
    if (const auto* defs = dynamic_cast<const TFieldDefs*>(parent->Collection()))
      return defs->HiddenFields();
  return hiddenFields_;
}
