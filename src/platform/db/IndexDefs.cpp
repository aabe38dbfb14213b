/*
 * Describes index definitions and their collection to the class-info system through named
 * properties and an item factory. The collection adds typed access, name lookup that ignores
 * letter case, and an Add that refuses a name already present. SplitFieldNames turns a
 * ";"-separated field list into trimmed, non-empty names.
 */
#include "platform/db/IndexDefs.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"

const TClassInfo& TIndexDef::StaticClassInfo() {
  using I = TIndexDef;
  // Built once, on the first call, and shared by every later call.
  static const TClassInfo info(
      "TIndexDef", &TCollectionItem::StaticClassInfo(), &ItemFactory<TIndexDef>,
      {
          Property<I>("Name", &I::Name, &I::SetName),
          Property<I>("CaseInsFields", &I::CaseInsFields, &I::SetCaseInsFields),
          Property<I>("DescFields", &I::DescFields, &I::SetDescFields),
          Property<I>("Fields", &I::Fields, &I::SetFields),
          Property<I>("Options", &I::Options, &I::SetOptions, {.Default = 0}),
      });
  return info;
}

void TIndexDef::Assign(const TPersistent* source) {
  // A source that is not an index definition goes to the base class's Assign.
  const auto* other = dynamic_cast<const TIndexDef*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  name_ = other->name_;
  fields_ = other->fields_;
  descFields_ = other->descFields_;
  caseInsFields_ = other->caseInsFields_;
  options_ = other->options_;
}

TIndexDefs::TIndexDefs(TPersistent* owner)
    : TOwnedCollection(owner, TIndexDef::StaticClassInfo()) {}

const TClassInfo& TIndexDefs::StaticClassInfo() {
  static const TClassInfo info("TIndexDefs", &TOwnedCollection::StaticClassInfo(), nullptr);
  return info;
}

TIndexDef* TIndexDefs::Items(int index) const {
  return static_cast<TIndexDef*>(TCollection::Items(index));
}

TIndexDef* TIndexDefs::Add(std::string_view name, std::string_view fields, TIndexOptions options) {
  // The check uses IndexOf, so it ignores case: "ByName" and "BYNAME" clash. It throws before any
  // item is added.
  if (IndexOf(name) >= 0)
    throw EDatabaseError("Indeks "_a + AnsiString(name) + " już istnieje."_a);
  TIndexDef* def = AddIndexDef();
  def->SetName(name);
  def->SetFields(fields);
  def->SetOptions(options);
  return def;
}

int TIndexDefs::IndexOf(std::string_view name) const {
  // Linear scan that returns the first match.
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), name))
      return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : Items(index);
}

TDataSet* TIndexDefs::DataSet() const {
  // Null when there is no owner or the owner is not a data set.
  return dynamic_cast<TDataSet*>(GetOwner());
}

std::vector<AnsiString> SplitFieldNames(std::string_view names) {
  std::vector<AnsiString> list;
  // The bound is "<=" so the piece after the last ";" is read too. For "A; B;": "A", then "B",
  // then an empty piece at 5 that is dropped. An empty input gives an empty list.
  for (std::size_t from = 0; from <= names.size();) {
    // find returns npos for the last piece; min clamps it to the end.
    const std::size_t semicolon = std::min(names.find(';', from), names.size());
    AnsiString name = Trim(names.substr(from, semicolon - from));
    if (!name.empty())
      list.push_back(std::move(name));
    from = semicolon + 1;
  }
  return list;
}
