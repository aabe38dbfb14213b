#pragma once

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Published properties of listed components as named text values, through three hooks that
// decide where the text lands.

// Between a collection item's number and its property's name in a key: "Item0_Width".
inline constexpr std::string_view ItemNameDelimiter = "_";

// The published properties of one object of the kinds asked for, sorted by name.
class TPropInfoList : public TObject {
 public:
  using TKinds = TSet<TTypeKind>;
  // Every kind but events: what the storage keeps.
  static constexpr TKinds kStoredKinds{
      TTypeKind::Integer, TTypeKind::Char,    TTypeKind::Enumeration, TTypeKind::Float,
      TTypeKind::Set,     TTypeKind::Class,   TTypeKind::WChar,       TTypeKind::LString,
      TTypeKind::WString, TTypeKind::Variant, TTypeKind::Interface,   TTypeKind::Int64};

  TPropInfoList(const TObject* object, TKinds kinds); // an absent object lists nothing

  int Count() const { return static_cast<int>(list_.size()); }
  const TPropInfo* Items(int index) const; // EListError out of range
  std::span<const TPropInfo* const> List() const { return list_; }
  // Ignoring letter case; the first of equal names; null when none. Names asked in the order the
  // class declares them are found fastest.
  const TPropInfo* FindByName(std::string_view name) const;

 private:
  const TClassInfo* class_ = nullptr;
  TKinds kinds_;
  std::vector<const TPropInfo*> list_;
  mutable std::size_t nextDeclared_ = 0; // where the next name is looked for first
};

// A stored item: "component.property".
struct TStoredItem {
  AnsiString ComponentName;
  AnsiString PropertyName;
};
// Splits at the first "." and trims both halves; nothing unless both are non-empty.
std::optional<TStoredItem> SplitStoredItem(std::string_view item);
// Empty when either part is.
AnsiString JoinStoredItem(std::string_view componentName, std::string_view propertyName);
// Empty when the item does not split.
AnsiString RenameStoredItem(std::string_view item, std::string_view newComponentName);
// Walks the list from the last line. A line that does not split goes. FromRoot attaches the
// component of the line's name among Root's own (dropping lines that name none); otherwise a line
// takes its attached component's current name, and one without a component goes.
void BindStoredList(TComponent* root, TStrings* list, bool fromRoot);

// The listed components' property lists, one per component.
class TPropertyIndex {
 public:
  void Add(TComponent* component);
  const TPropInfoList* Find(const TComponent* component) const; // null when not listed

 private:
  // Keyed by the component itself: two listed components may share a name.
  std::unordered_map<const TComponent*, std::unique_ptr<TPropInfoList>> lists_;
};

using TReadValueHook = std::function<AnsiString(std::string_view section, std::string_view key,
                                                std::string_view defaultValue)>;
using TWriteValueHook =
    std::function<void(std::string_view section, std::string_view key, std::string_view value)>;
using TClearSectionHook = std::function<void(std::string_view section)>;

// Converts published properties to text values and back by their kind. Loading swallows every
// failure of one property, which keeps its value; saving writes nothing for a value it cannot
// convert (an empty text for strings and characters).
class TPropsStorage : public TObject {
 public:
  TObject* TargetObject() const { return target_; }
  void SetTargetObject(TObject* target) { target_ = target; }
  TComponent* RootComponent() const { return root_; }
  const AnsiString& KeyPrefix() const { return keyPrefix_; }
  void SetKeyPrefix(std::string_view prefix) { keyPrefix_ = prefix; }
  const AnsiString& SectionName() const { return section_; }
  void SetSectionName(std::string_view section) { section_ = section; }
  void SetReadHook(TReadValueHook hook) { readHook_ = std::move(hook); }
  void SetWriteHook(TWriteValueHook hook) { writeHook_ = std::move(hook); }
  void SetClearSectionHook(TClearSectionHook hook) { clearSectionHook_ = std::move(hook); }

  void SaveProperty(const TPropInfo* prop);
  void LoadProperty(const TPropInfo* prop);
  void SaveStoredProperties(TComponent* root, TStrings* list);
  void LoadStoredProperties(TComponent* root, TStrings* list);

  // Binds the list to Root's components, then lists each line's component once; null when any
  // of them cannot be examined.
  std::unique_ptr<TPropertyIndex> BuildPropertyIndex(TComponent* root, TStrings* list);
  void FreePropertyIndex(std::unique_ptr<TPropertyIndex> index) { index.reset(); }

 protected:
  // Without a read hook the text is empty, not the default.
  virtual AnsiString ReadValue(std::string_view section, std::string_view key,
                               std::string_view defaultValue);
  virtual void WriteValue(std::string_view section, std::string_view key, std::string_view value);
  virtual void ClearSection(std::string_view section);
  virtual AnsiString ItemKey(std::string_view propertyName);
  virtual std::unique_ptr<TPropsStorage> CreateNested();

 private:
  template <class Walk> void WalkStoredList(TComponent* root, TStrings* list, Walk walk);
  // A storage for an object inside this one's, sharing the hooks.
  std::unique_ptr<TPropsStorage> Nested(TObject* target, std::string_view section,
                                        std::string_view keyPrefix);
  // Every property of the object through a nested storage; an absent object has none.
  void SaveNested(TObject* object, std::string_view section, std::string_view keyPrefix);
  void LoadNested(TObject* object, std::string_view section, std::string_view keyPrefix);
  void SaveObject(TObject* object, const TPropInfo& prop);
  void LoadObject(TObject* object, const TPropInfo& prop, std::string_view text);
  void SaveCollection(TCollection& collection, const TPropInfo& prop);
  void LoadCollection(TCollection& collection, const TPropInfo& prop);
  AnsiString ComponentReference(const TComponent* component) const;
  TComponent* ReferenceRoot(const AnsiString& rootName) const;

  TObject* target_ = nullptr;
  TComponent* root_ = nullptr;
  AnsiString keyPrefix_;
  AnsiString section_;
  TReadValueHook readHook_;
  TWriteValueHook writeHook_;
  TClearSectionHook clearSectionHook_;
  int depth_ = 0;
};
