#include "persistence/JPropsEx.h"

#include "persistence/JClasses.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/ShortText.h"
#include "util/JStrUtils.h"

#include <algorithm>

namespace {

// A damaged text does not get to make a billion items.
constexpr int kMaxStoredCount = 1'000'000;
constexpr int kMaxNesting = 256;
const AnsiString kNullReference = "(null)";
// Offered as the default where a missing key must be told from a stored empty value: written
// values are trimmed, so none of them is a lone control character.
const AnsiString kAbsent = "\x01";

int FloatDigits(TFloatType type) {
  switch (type) {
  case TFloatType::Single:
    return 7;
  case TFloatType::Double:
    return 15;
  case TFloatType::Extended:
  case TFloatType::Comp:
    return 18;
  case TFloatType::Currency:
    return 19;
  }
  return 15;
}

bool IsHandled(TTypeKind kind) {
  switch (kind) {
  case TTypeKind::Integer:
  case TTypeKind::Char:
  case TTypeKind::Enumeration:
  case TTypeKind::Float:
  case TTypeKind::LString:
  case TTypeKind::WChar:
  case TTypeKind::Variant:
  case TTypeKind::Set:
  case TTypeKind::Class:
    return true;
  default:
    return false;
  }
}

// Kinds whose empty text is a value of its own, written and read like any other.
bool KeepsEmptyText(TTypeKind kind) {
  return kind == TTypeKind::LString || kind == TTypeKind::WChar;
}

// The text of a simple property's current value; a class property has none.
AnsiString ValueText(const TObject& object, const TPropInfo& prop) {
  const TTypeInfo& type = *prop.Type;
  TPropValue value = prop.Get(object);
  switch (type.Kind) {
  case TTypeKind::Integer:
    return IntToStr(std::get<std::int64_t>(value));
  case TTypeKind::Char:
    return AnsiString(1, static_cast<char>(std::get<std::int64_t>(value)));
  case TTypeKind::Enumeration:
    return GetEnumName(type, std::get<std::int64_t>(value));
  case TTypeKind::Float:
    return FloatToStrGeneral(std::get<Extended>(value), FloatDigits(type.FloatType), '.');
  case TTypeKind::LString:
    return std::move(std::get<AnsiString>(value));
  case TTypeKind::WChar: // through the code page, never by the low byte
    return WideToAnsi(WideString(1, static_cast<char16_t>(std::get<std::int64_t>(value))));
  case TTypeKind::Variant:
    return VarToStr(std::get<Variant>(value));
  case TTypeKind::Set:
    return SetToString(type, static_cast<std::uint32_t>(std::get<std::int64_t>(value)), true);
  default:
    return {};
  }
}

// Members named by the words of the text; unknown words are passed over.
std::uint32_t SetFromWords(const TTypeInfo& type, std::string_view text) {
  static const TCharSet delimiters{' ', ',', '[', ']'};
  std::uint32_t bits = 0;
  const int words = CountWords(text, delimiters);
  for (int n = 1; n <= words; ++n) {
    const int value = GetEnumValue(*type.ElementType, NthWord(n, text, delimiters));
    if (value >= 0 && value <= 31)
      bits |= std::uint32_t{1} << value;
  }
  return bits;
}

void SetFromText(TObject& object, const TPropInfo& prop, std::string_view text) {
  const TTypeInfo& type = *prop.Type;
  switch (type.Kind) {
  case TTypeKind::Integer:
    SetPropRaw(object, prop, static_cast<std::int64_t>(StrToIntDef(text, 0)));
    break;
  case TTypeKind::Char:
    if (!text.empty())
      SetPropRaw(object, prop, static_cast<std::int64_t>(static_cast<unsigned char>(text[0])));
    break;
  case TTypeKind::Enumeration:
    if (const int value = GetEnumValue(type, text); value >= 0)
      SetPropRaw(object, prop, static_cast<std::int64_t>(value));
    break;
  case TTypeKind::Float: {
    // Written with ".", and read with the local separator too, as a hand-edited profile may be.
    static const TFormatSettings point = [] {
      TFormatSettings settings = TFormatSettings::Polish();
      settings.DecimalSeparator = '.';
      return settings;
    }();
    const bool written = text.find('.') != std::string_view::npos;
    SetPropRaw(object, prop, StrToFloat(text, written ? point : FormatSettings()));
    break;
  }
  case TTypeKind::LString:
    SetPropRaw(object, prop, AnsiString(text));
    break;
  case TTypeKind::WChar:
    if (!text.empty())
      SetPropRaw(object, prop, static_cast<std::int64_t>(AnsiToWide(text.substr(0, 1))[0]));
    break;
  case TTypeKind::Variant:
    SetPropRaw(object, prop, Variant(AnsiString(text)));
    break;
  case TTypeKind::Set:
    SetPropRaw(object, prop, static_cast<std::int64_t>(SetFromWords(type, text)));
    break;
  default:
    break;
  }
}

AnsiString ItemPrefix(int index) {
  return "Item" + IntToStr(index) + AnsiString(ItemNameDelimiter);
}

bool IsComponentProperty(const TPropInfo& prop, const TObject* object) {
  const TClassInfo* declared = prop.Type->ClassType();
  return dynamic_cast<const TComponent*>(object) ||
         (declared && declared->InheritsFrom(TComponent::StaticClassInfo()));
}

// The name a reference gives an owner: its own, or its class name without the leading T.
AnsiString RootNameOf(const TComponent& component) {
  if (!component.Name().empty())
    return component.Name();
  AnsiString name = component.ClassName();
  if (!name.empty() && (name.front() == 'T' || name.front() == 't'))
    name.erase(0, 1);
  return name;
}

class TUpdateBracket {
 public:
  explicit TUpdateBracket(TCollection& collection) : collection_(collection) {
    collection_.BeginUpdate();
  }
  ~TUpdateBracket() { collection_.EndUpdate(); }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TCollection& collection_;
};

} // namespace

// ---- TPropInfoList ----

TPropInfoList::TPropInfoList(const TObject* object, TKinds kinds) : kinds_(kinds) {
  if (!object)
    return;
  class_ = &object->ClassInfo();
  list_.reserve(class_->PropertiesByName().size());
  for (const TPropInfo* prop : class_->PropertiesByName())
    if (kinds.Contains(prop->Type->Kind))
      list_.push_back(prop);
}

const TPropInfo* TPropInfoList::Items(int index) const {
  CheckListIndex(index, Count());
  return list_[static_cast<std::size_t>(index)];
}

const TPropInfo* TPropInfoList::FindByName(std::string_view name) const {
  // A class publishes one property per name ignoring letter case, so its own index finds it.
  const TPropInfo* prop = class_ ? class_->FindProperty(name, nextDeclared_) : nullptr;
  return prop && kinds_.Contains(prop->Type->Kind) ? prop : nullptr;
}

// ---- stored items ----

namespace {

// The stored item's two trimmed parts as views into it; nothing unless both are non-empty.
std::optional<std::pair<std::string_view, std::string_view>> SplitView(std::string_view item) {
  // A short line: a plain loop beats the library's search, which first has to be called.
  std::size_t point = 0;
  while (point < item.size() && item[point] != '.')
    ++point;
  if (point == item.size())
    return std::nullopt;
  const std::string_view component = TrimmedView(item.substr(0, point));
  const std::string_view property = TrimmedView(item.substr(point + 1));
  if (component.empty() || property.empty())
    return std::nullopt;
  return std::pair(component, property);
}

// The property part of a line that already reads "name.property" for its component's name, its
// property part trimmed; empty otherwise. Component names are identifiers, free of "." and blanks,
// so such a line splits into exactly these parts: the usual line needs no split.
std::string_view BoundProperty(std::string_view line, std::string_view name) {
  if (name.empty() || line.size() <= name.size() + 1 || line[name.size()] != '.' ||
      !SameBytes(line.substr(0, name.size()), name))
    return {};
  const std::string_view property = line.substr(name.size() + 1);
  return TrimmedView(property).size() == property.size() ? property : std::string_view();
}

// The lines of a stored list, read without a copy where the list is a string list.
class TLineReader {
 public:
  explicit TLineReader(const TStrings& list)
      : list_(list), stringList_(dynamic_cast<const TStringList*>(&list)) {}
  std::string_view operator()(int index) {
    if (stringList_)
      return stringList_->StringRef(index);
    buffer_ = list_.Strings(index);
    return buffer_;
  }

 private:
  const TStrings& list_;
  const TStringList* stringList_;
  AnsiString buffer_;
};

} // namespace

std::optional<TStoredItem> SplitStoredItem(std::string_view item) {
  const auto split = SplitView(item);
  if (!split)
    return std::nullopt;
  return TStoredItem{AnsiString(split->first), AnsiString(split->second)};
}

AnsiString JoinStoredItem(std::string_view componentName, std::string_view propertyName) {
  if (componentName.empty() || propertyName.empty())
    return {};
  AnsiString item;
  item.reserve(componentName.size() + 1 + propertyName.size());
  return item.append(componentName).append(".").append(propertyName);
}

AnsiString RenameStoredItem(std::string_view item, std::string_view newComponentName) {
  const auto split = SplitStoredItem(item);
  return split ? JoinStoredItem(newComponentName, split->PropertyName) : AnsiString();
}

void BindStoredList(TComponent* root, TStrings* list, bool fromRoot) {
  if (!root || !list)
    return;
  // A component's lines mostly follow each other: its cast is kept for the next line.
  const TObject* seen = nullptr;
  TComponent* seenComponent = nullptr;
  const auto componentOf = [&](TObject* object) {
    if (object != seen) {
      seen = object;
      seenComponent = dynamic_cast<TComponent*>(object);
    }
    return seenComponent;
  };
  TLineReader lineAt(*list);
  for (int i = list->Count() - 1; i >= 0; --i) {
    const std::string_view line = lineAt(i);
    // A line that already reads as it would be rewritten is left alone: saving and loading bind
    // the list every time.
    if (!fromRoot)
      if (const TComponent* component = componentOf(list->Objects(i));
          component && !BoundProperty(line, component->Name()).empty())
        continue;
    const auto item = SplitView(line);
    if (!item) {
      list->Delete(i);
    } else if (fromRoot) {
      if (TComponent* component = root->FindComponent(item->first))
        list->SetObject(i, component);
      else
        list->Delete(i);
    } else if (const TComponent* component = componentOf(list->Objects(i))) {
      list->SetString(i, JoinStoredItem(component->Name(), item->second));
    } else {
      list->Delete(i);
    }
  }
}

// ---- TPropertyIndex ----

void TPropertyIndex::Add(TComponent* component) {
  if (component && !lists_.contains(component))
    lists_.emplace(component,
                   std::make_unique<TPropInfoList>(component, TPropInfoList::kStoredKinds));
}

const TPropInfoList* TPropertyIndex::Find(const TComponent* component) const {
  const auto found = lists_.find(component);
  return found == lists_.end() ? nullptr : found->second.get();
}

// ---- TPropsStorage ----

AnsiString TPropsStorage::ReadValue(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) {
  return readHook_ ? readHook_(section, key, defaultValue) : AnsiString();
}

void TPropsStorage::WriteValue(std::string_view section, std::string_view key,
                               std::string_view value) {
  if (writeHook_)
    writeHook_(section, key, value);
}

void TPropsStorage::ClearSection(std::string_view section) {
  if (clearSectionHook_)
    clearSectionHook_(section);
}

AnsiString TPropsStorage::ItemKey(std::string_view propertyName) {
  // Sized once and filled in place: a key is built for every property.
  AnsiString key(keyPrefix_.size() + propertyName.size(), '\0');
  CopyText(CopyText(key.data(), keyPrefix_), propertyName);
  return key;
}

std::unique_ptr<TPropsStorage> TPropsStorage::CreateNested() {
  return std::make_unique<TPropsStorage>();
}

std::unique_ptr<TPropsStorage> TPropsStorage::Nested(TObject* target, std::string_view section,
                                                     std::string_view keyPrefix) {
  // An object that leads back into itself would nest for ever.
  if (depth_ >= kMaxNesting)
    return nullptr;
  std::unique_ptr<TPropsStorage> nested = CreateNested();
  nested->target_ = target;
  nested->section_ = section;
  nested->keyPrefix_ = keyPrefix;
  nested->readHook_ = readHook_;
  nested->writeHook_ = writeHook_;
  nested->clearSectionHook_ = clearSectionHook_;
  nested->depth_ = depth_ + 1;
  return nested;
}

void TPropsStorage::SaveNested(TObject* object, std::string_view section,
                               std::string_view keyPrefix) {
  if (const auto nested = Nested(object, section, keyPrefix)) {
    const TPropInfoList props(object, TPropInfoList::kStoredKinds);
    for (const TPropInfo* prop : props.List())
      nested->SaveProperty(prop);
  }
}

void TPropsStorage::LoadNested(TObject* object, std::string_view section,
                               std::string_view keyPrefix) {
  if (const auto nested = Nested(object, section, keyPrefix)) {
    const TPropInfoList props(object, TPropInfoList::kStoredKinds);
    for (const TPropInfo* prop : props.List())
      nested->LoadProperty(prop);
  }
}

void TPropsStorage::SaveProperty(const TPropInfo* prop) {
  if (!prop || !target_ || !IsHandled(prop->Type->Kind))
    return;
  const TTypeKind kind = prop->Type->Kind;
  if (kind == TTypeKind::Class) {
    TObject* object = nullptr;
    try {
      object = std::get<TObject*>(prop->Get(*target_));
    } catch (const std::exception&) {
      return;
    }
    SaveObject(object, *prop);
    return;
  }
  // Made in place: a short string moved is copied through the library.
  const AnsiString text = [&] {
    try {
      return ValueText(*target_, *prop);
    } catch (const std::exception&) {
      return AnsiString();
    }
  }();
  if (!text.empty() || KeepsEmptyText(kind))
    WriteValue(section_, ItemKey(prop->Name), TrimmedView(text));
}

void TPropsStorage::SaveObject(TObject* object, const TPropInfo& prop) {
  if (IsComponentProperty(prop, object)) {
    WriteValue(section_, ItemKey(prop.Name),
               Trim(ComponentReference(static_cast<TComponent*>(object))));
    return;
  }
  if (auto* strings = dynamic_cast<TStrings*>(object)) {
    const AnsiString section = section_ + "." + ItemKey(prop.Name);
    ClearSection(section);
    if (strings->Count() > 0) {
      WriteValue(section, "Count", IntToStr(strings->Count()));
      for (int i = 0; i < strings->Count(); ++i)
        WriteValue(section, "Item" + IntToStr(i), strings->Strings(i));
    }
  } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
    SaveCollection(*collection, prop);
  }
  SaveNested(object, section_, keyPrefix_ + AnsiString(prop.Name));
}

void TPropsStorage::SaveCollection(TCollection& collection, const TPropInfo& prop) {
  const AnsiString name = keyPrefix_ + AnsiString(prop.Name);
  const AnsiString section = section_ + "." + name;
  ClearSection(section);
  WriteValue(section_, name + ".Count", IntToStr(collection.Count()));
  for (int i = 0; i < collection.Count(); ++i) {
    SaveNested(collection.Items(i), section, ItemPrefix(i));
  }
}

AnsiString TPropsStorage::ComponentReference(const TComponent* component) const {
  if (!component)
    return kNullReference;
  const TComponent* owner = component->Owner();
  if (!owner || owner == root_)
    return component->Name();
  return RootNameOf(*owner) + "." + component->Name();
}

void TPropsStorage::LoadProperty(const TPropInfo* prop) {
  if (!prop || !target_ || !IsHandled(prop->Type->Kind))
    return;
  try {
    const TTypeKind kind = prop->Type->Kind;
    if (IsNumberOrName(kind)) {
      // Its current text, never empty, would only stand in for a missing key; without one the
      // value stays exactly as it is (a double through its 15-digit text would not).
      const AnsiString read = ReadValue(section_, ItemKey(prop->Name), kAbsent);
      if (read != kAbsent)
        SetFromText(*target_, *prop, TrimmedView(read));
      return;
    }
    AnsiString current;
    try {
      current = ValueText(*target_, *prop);
    } catch (const std::exception&) {
      // A value without a text of its own (a character outside the code page) can still be
      // replaced by a stored one.
    }
    const AnsiString key = ItemKey(prop->Name);
    AnsiString read;
    if (kind == TTypeKind::Variant && current.empty()) {
      // An empty variant (also Null) takes a stored value but keeps itself when there is none.
      read = ReadValue(section_, key, kAbsent);
      if (read == kAbsent)
        return;
    } else if (!current.empty() || KeepsEmptyText(kind) || kind == TTypeKind::Class) {
      read = ReadValue(section_, key, current);
    }
    const std::string_view text = TrimmedView(read);
    if (kind == TTypeKind::Class)
      LoadObject(std::get<TObject*>(prop->Get(*target_)), *prop, text);
    else
      SetFromText(*target_, *prop, text);
  } catch (const std::exception&) {
    // One property that does not load keeps its value; the walk goes on.
  }
}

void TPropsStorage::LoadObject(TObject* object, const TPropInfo& prop, std::string_view text) {
  if (IsComponentProperty(prop, object)) {
    if (text.empty())
      return;
    if (SameText(text, kNullReference)) {
      SetPropRaw(*target_, prop, static_cast<TObject*>(nullptr));
      return;
    }
    const std::size_t point = text.find('.');
    const AnsiString rootName =
        point == std::string_view::npos ? AnsiString() : Trim(text.substr(0, point));
    const AnsiString name = Trim(point == std::string_view::npos ? text : text.substr(point + 1));
    if (TComponent* root = ReferenceRoot(rootName))
      SetPropRaw(*target_, prop, static_cast<TObject*>(root->FindComponent(name)));
    return;
  }
  if (auto* strings = dynamic_cast<TStrings*>(object)) {
    const AnsiString section = section_ + "." + ItemKey(prop.Name);
    const int count = StrToIntDef(Trim(ReadValue(section, "Count", "0")), 0);
    if (count > 0 && count <= kMaxStoredCount) {
      TStringList lines;
      for (int i = 0; i < count; ++i)
        lines.Add(ReadValue(section, "Item" + IntToStr(i), ""));
      strings->Assign(&lines);
    }
  } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
    LoadCollection(*collection, prop);
  }
  LoadNested(object, section_, keyPrefix_ + AnsiString(prop.Name));
}

void TPropsStorage::LoadCollection(TCollection& collection, const TPropInfo& prop) {
  const AnsiString name = keyPrefix_ + AnsiString(prop.Name);
  const int current = collection.Count();
  const int count =
      StrToIntDef(Trim(ReadValue(section_, name + ".Count", IntToStr(current))), current);
  if (count < 0 || count > kMaxStoredCount)
    return;
  const AnsiString section = section_ + "." + name;
  TUpdateBracket bracket(collection);
  if (count != current) {
    collection.Clear();
    for (int i = 0; i < count; ++i)
      collection.Add();
  }
  for (int i = 0; i < count; ++i) {
    LoadNested(collection.Items(i), section, ItemPrefix(i));
  }
}

TComponent* TPropsStorage::ReferenceRoot(const AnsiString& rootName) const {
  if (rootName.empty())
    return root_;
  if (ApplicationHost())
    return ApplicationHost()->FindRootComponent(rootName);
  // A stored component is the walk's root, so its siblings are written under its owner's name.
  for (TComponent* candidate = root_; candidate; candidate = candidate->Owner())
    if (SameText(RootNameOf(*candidate), rootName))
      return candidate;
  return root_;
}

std::unique_ptr<TPropertyIndex> TPropsStorage::BuildPropertyIndex(TComponent* root,
                                                                  TStrings* list) {
  if (!list)
    return nullptr;
  try {
    BindStoredList(root, list, false);
    auto index = std::make_unique<TPropertyIndex>();
    const TObject* previous = nullptr; // a component's lines mostly follow each other
    for (int i = 0; i < list->Count(); ++i)
      if (TObject* object = list->Objects(i); object != previous) {
        index->Add(dynamic_cast<TComponent*>(object));
        previous = object;
      }
    return index;
  } catch (const std::exception&) {
    return nullptr;
  }
}

template <class Walk>
void TPropsStorage::WalkStoredList(TComponent* root, TStrings* list, Walk walk) {
  const std::unique_ptr<TPropertyIndex> index = BuildPropertyIndex(root, list);
  if (!index)
    return;
  struct TWalkRoot {
    TPropsStorage& storage;
    ~TWalkRoot() {
      storage.root_ = nullptr;
      storage.target_ = nullptr;
    }
  } walkRoot{*this};
  root_ = root;
  target_ = nullptr;
  const TObject* object = nullptr;
  TComponent* component = nullptr;
  const TPropInfoList* props = nullptr;
  TLineReader lineAt(*list);
  for (int i = 0; i < list->Count(); ++i) {
    if (TObject* attached = list->Objects(i); attached != object) {
      object = attached;
      component = dynamic_cast<TComponent*>(attached);
      props = index->Find(component);
    }
    if (!props)
      continue;
    const std::string_view line = lineAt(i);
    // Binding left every line of a named component in this form, and emptied the others.
    const std::string_view property = BoundProperty(line, component->Name());
    if (property.empty())
      continue;
    if (component != target_) {
      target_ = component;
      keyPrefix_ = component->Name() + AnsiString(ItemNameDelimiter);
    }
    walk(props->FindByName(property));
  }
}

void TPropsStorage::SaveStoredProperties(TComponent* root, TStrings* list) {
  WalkStoredList(root, list, [this](const TPropInfo* prop) { SaveProperty(prop); });
}

void TPropsStorage::LoadStoredProperties(TComponent* root, TStrings* list) {
  WalkStoredList(root, list, [this](const TPropInfo* prop) { LoadProperty(prop); });
}
