/*
 * Holds the run-time property metadata: shared type descriptors for the built-in kinds, conversion
 * between enumeration or set values and their names, per-class property tables with a
 * case-insensitive hash index, and typed access to published properties by name. SetPropValue
 * turns a Variant into the TPropValue form a property's Set expects, through ValueFrom and
 * OrdinalFrom, before Set is called. GetPropValue turns the stored form back into a Variant,
 * preferring names. TClassInfo's constructor copies its parent's property pointers, so a parent's
 * entry must be built first and must outlive its children. A registry keyed by upper-cased class
 * name lets streaming find a class's entry by name.
 */
#include "platform/classes/TypeInfo.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

// Indexed by ordinal: False is 0 and True is 1, matching BooleanType's range of 0 to 1.
constexpr std::string_view kBooleanNames[] = {"False", "True"};

// Marked noreturn so it can end value-returning paths; the message names both the refused value
// and the property.
[[noreturn]] void ConvertError(const TPropInfo& prop, const Variant& value) {
  throw EPropertyConvertError("Wartości \""_a + VarToStr(value) +
                              "\" nie można nadać właściwości "_a + AnsiString(prop.Name) + ".");
}

// Strings become ordinals by name (enumerations and sets) or by code (characters); numbers are
// checked against the type's MinValue..MaxValue, while the early returns skip that check because
// their results already lie in range.
std::int64_t OrdinalFrom(const TPropInfo& prop, const Variant& value) {
  const TTypeInfo& type = *prop.Type;
  std::int64_t ordinal = 0;
  switch (type.Kind) {
  case TTypeKind::Enumeration: {
    if (value.IsString()) {
      const int found = GetEnumValue(type, VarToStr(value));
      if (found < 0)
        ConvertError(prop, value);
      return found;
    }
    if (value.IsBoolean()) // True is -1 as a number but ordinal 1 of Boolean
      return value.AsBoolean() ? 1 : 0;
    ordinal = value.AsInt64();
    break;
  }
  case TTypeKind::Set:
    // A set carries bits, not an ordinal, so no range check applies; StringToSet raises for an
    // unknown name.
    return value.IsString() ? StringToSet(type, VarToStr(value)) : value.AsInt64();
  case TTypeKind::Char:
    if (value.IsString()) {
      const AnsiString text = VarToStr(value);
      if (text.size() != 1)
        ConvertError(prop, value);
      // The cast through unsigned char maps bytes above 127 to 128..255 rather than to negatives,
      // staying within CharType's range.
      return static_cast<unsigned char>(text[0]);
    }
    ordinal = value.AsInt64();
    break;
  case TTypeKind::WChar:
    if (value.IsString()) {
      const WideString text = value.AsWideString();
      if (text.size() != 1)
        ConvertError(prop, value);
      return text[0];
    }
    ordinal = value.AsInt64();
    break;
  default:
    ordinal = value.AsInt64();
  }
  // For example, 2 for a Boolean exceeds MaxValue 1, and 3000000000 for an Integer exceeds the
  // 32-bit maximum; both raise.
  if (ordinal < type.MinValue || ordinal > type.MaxValue)
    ConvertError(prop, value);
  return ordinal;
}

TPropValue ValueFrom(const TPropInfo& prop, const Variant& value) {
  try {
    switch (prop.Type->Kind) {
    case TTypeKind::Float:
      // A TDateTime property is carried as Extended, but it is read through AsDateTime so the
      // Variant's date conversion applies instead of a plain number.
      if (prop.Type->IsDateTime())
        return static_cast<Extended>(value.AsDateTime());
      return value.AsExtended();
    case TTypeKind::LString:
      return VarToStr(value);
    case TTypeKind::WString:
      return value.AsWideString();
    case TTypeKind::Variant:
      return value;
    case TTypeKind::Class:
    case TTypeKind::Method:
    case TTypeKind::Interface:
      throw EPropertyError("Właściwości "_a + AnsiString(prop.Name) +
                           " nie można nadać wartości prostej."_a);
    default:
      return OrdinalFrom(prop, value);
    }
  } catch (const EPropertyError&) {
    throw;
  } catch (const EPropertyConvertError&) {
    throw;
  } catch (const Exception&) {
    ConvertError(prop, value);
  }
}

// A function-local static is built on first call, so classes registered from other static
// initialisers do not depend on initialisation order.
std::map<AnsiString, const TClassInfo*>& Registry() {
  static std::map<AnsiString, const TClassInfo*> registry;
  return registry;
}

} // namespace

bool TTypeInfo::IsOrdinal() const {
  switch (Kind) {
  case TTypeKind::Integer:
  case TTypeKind::Char:
  case TTypeKind::Enumeration:
  case TTypeKind::Set:
  case TTypeKind::WChar:
  case TTypeKind::Int64:
    return true;
  default:
    return false;
  }
}

// The 32-bit limits make OrdinalFrom and SetPropRaw refuse Integer values outside the int32 range.
const TTypeInfo& IntegerType() {
  static const TTypeInfo info{.Kind = TTypeKind::Integer,
                              .Name = "Integer",
                              .MinValue = std::numeric_limits<std::int32_t>::min(),
                              .MaxValue = std::numeric_limits<std::int32_t>::max()};
  return info;
}

const TTypeInfo& Int64Type() {
  static const TTypeInfo info{.Kind = TTypeKind::Int64,
                              .Name = "Int64",
                              .MinValue = std::numeric_limits<std::int64_t>::min(),
                              .MaxValue = std::numeric_limits<std::int64_t>::max()};
  return info;
}

const TTypeInfo& CharType() {
  // MinValue stays at its default of 0, so a Char takes 0..255.
  static const TTypeInfo info{.Kind = TTypeKind::Char, .Name = "Char", .MaxValue = 255};
  return info;
}

const TTypeInfo& WideCharType() {
  static const TTypeInfo info{.Kind = TTypeKind::WChar, .Name = "WideChar", .MaxValue = 0xFFFF};
  return info;
}

const TTypeInfo& BooleanType() {
  static const TTypeInfo info{
      .Kind = TTypeKind::Enumeration, .Name = "Boolean", .MaxValue = 1, .EnumNames = kBooleanNames};
  return info;
}

// The table is indexed by the enumerator's value, so kNames must follow TFloatType's declaration
// order.
const TTypeInfo& FloatType(TFloatType kind) {
  static constexpr std::string_view kNames[] = {"Single", "Double", "Extended", "Comp", "Currency"};
  static const std::array<TTypeInfo, 5> infos = [] {
    std::array<TTypeInfo, 5> all{};
    for (int i = 0; i < 5; ++i)
      all[i] = {
          .Kind = TTypeKind::Float, .Name = kNames[i], .FloatType = static_cast<TFloatType>(i)};
    return all;
  }();
  return infos[static_cast<int>(kind)];
}
// Identical to the Double entry except for its Name, which is what IsDateTime compares.
const TTypeInfo& DateTimeType() {
  static const TTypeInfo info{
      .Kind = TTypeKind::Float, .Name = "TDateTime", .FloatType = TFloatType::Double};
  return info;
}
const TTypeInfo& StringType() {
  static const TTypeInfo info{.Kind = TTypeKind::LString, .Name = "AnsiString"};
  return info;
}

const TTypeInfo& WideStringType() {
  static const TTypeInfo info{.Kind = TTypeKind::WString, .Name = "WideString"};
  return info;
}

const TTypeInfo& VariantType() {
  static const TTypeInfo info{.Kind = TTypeKind::Variant, .Name = "Variant"};
  return info;
}

const TTypeInfo& MethodType() {
  static const TTypeInfo info{.Kind = TTypeKind::Method, .Name = "TMethod"};
  return info;
}

const TTypeInfo& InterfaceType() {
  static const TTypeInfo info{.Kind = TTypeKind::Interface, .Name = "IInterface"};
  return info;
}

void type_info_detail::WrongValue(const TTypeInfo& type) {
  throw EPropertyConvertError("Wartość nie pasuje do typu "_a + AnsiString(type.Name) + ".");
}

// Returns empty text for any value with no name; for example, 2 for Boolean gives "".
AnsiString GetEnumName(const TTypeInfo& type, std::int64_t value) {
  if (value < 0 || static_cast<std::size_t>(value) >= type.EnumNames.size())
    return {};
  return AnsiString(type.EnumNames[static_cast<std::size_t>(value)]);
}

// A linear scan comparing names without regard to case; for example, "true" gives 1 for Boolean.
int GetEnumValue(const TTypeInfo& type, std::string_view name) {
  for (std::size_t i = 0; i < type.EnumNames.size(); ++i)
    if (SameText(type.EnumNames[i], name))
      return static_cast<int>(i);
  return -1;
}

// Bit i takes element name i. For names {a,b,c}, bits 5 (binary 101) give "a,c", or "[a,c]" with
// brackets; no bits give "" or "[]".
AnsiString SetToString(const TTypeInfo& setType, std::uint32_t bits, bool brackets) {
  AnsiString text;
  const auto names = setType.ElementType->EnumNames;
  for (std::size_t i = 0; i < names.size() && i < 32; ++i)
    if (bits & (std::uint32_t{1} << i)) {
      if (!text.empty())
        text += ',';
      text.append(names[i]);
    }
  return brackets ? "[" + text + "]" : text;
}

std::uint32_t StringToSet(const TTypeInfo& setType, std::string_view text) {
  AnsiString body = Trim(text);
  // The brackets are optional, but an opening one requires a closing one.
  if (!body.empty() && body.front() == '[') {
    if (body.back() != ']')
      throw EPropertyConvertError("Niepoprawny zbiór \""_a + AnsiString(text) + "\".");
    body = Trim(std::string_view(body).substr(1, body.size() - 2));
  }
  std::uint32_t bits = 0;
  // Empty text gives no bits. After the last name, comma equals size, so from becomes size+1 and
  // the loop ends. For "[a, c]" the bits are 1 | 4 = 5; a trailing comma yields an empty name,
  // which raises.
  for (std::size_t from = 0; !body.empty() && from <= body.size();) {
    const std::size_t comma = std::min(body.find(',', from), body.size());
    const AnsiString name = Trim(std::string_view(body).substr(from, comma - from));
    const int value = GetEnumValue(*setType.ElementType, name);
    // An element above 31 cannot fit the 32-bit mask.
    if (value < 0 || value > 31)
      throw EPropertyConvertError("Nieznany element zbioru \""_a + name + "\".");
    bits |= std::uint32_t{1} << value;
    from = comma + 1;
  }
  return bits;
}

TClassInfo::TClassInfo(std::string_view name, const TClassInfo* parent, Factory create,
                       std::vector<TPropInfo> properties, std::vector<TMethodInfo> methods)
    : Name(name), Parent(parent), Create(create), own_(std::move(properties)),
      methods_(std::move(methods)) {
  // Maps folded names to positions in all_, so a redeclared property is found whatever its letter
  // case.
  std::unordered_map<std::string_view, std::size_t, TFoldedTextHash, TFoldedTextEqual> positions;
  if (parent) {
    all_.assign(parent->all_.begin(), parent->all_.end());
    for (std::size_t at = 0; at < all_.size(); ++at)
      positions.emplace(all_[at]->Name, at);
  }
  for (const TPropInfo& prop : own_) {
    if (const auto redeclared = positions.find(prop.Name); redeclared != positions.end()) {
      // A redeclared property takes its ancestor's slot, keeping the ancestor's order; a repeated
      // name within own_ replaces the earlier one the same way.
      all_[redeclared->second] = &prop;
    } else {
      positions.emplace(prop.Name, all_.size());
      all_.push_back(&prop);
    }
  }
  // A power of two of at least 2n+1 keeps the table at most half full, so a free slot always ends
  // a probe. Three properties give bit_ceil(7) = 8 slots; none give one empty slot.
  byName_.resize(std::bit_ceil(2 * all_.size() + 1));
  for (std::size_t position = 0; position < all_.size(); ++position) {
    const std::size_t hash = TFoldedTextHash{}(all_[position]->Name);
    // Masking works as a modulo only because the size is a power of two; collisions move linearly
    // to the next slot.
    std::size_t at = hash & (byName_.size() - 1);
    while (byName_[at].Filed != 0)
      at = (at + 1) & (byName_.size() - 1);
    // The stored hash lets lookups skip most name comparisons, and position+1 keeps 0 free to mark
    // an empty slot.
    byName_[at] = {hash, position + 1};
  }
  sorted_ = all_;
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const TPropInfo* a, const TPropInfo* b) {
    return CompareText(a->Name, b->Name) < 0;
  });
}

std::size_t TClassInfo::PropertyPosition(std::string_view name) const {
  const std::size_t hash = TFoldedTextHash{}(name);
  // Probes from the hash's slot until it finds a match or a free slot; the loop always ends
  // because the table is never full.
  for (std::size_t at = hash & (byName_.size() - 1);; at = (at + 1) & (byName_.size() - 1)) {
    const TNameSlot& slot = byName_[at];
    if (slot.Filed == 0)
      return all_.size();
    if (slot.Hash == hash && SameText(all_[slot.Filed - 1]->Name, name))
      return slot.Filed - 1;
  }
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  const std::size_t position = PropertyPosition(name);
  return position < all_.size() ? all_[position] : nullptr;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name, std::size_t& next) const {
  // Names are unique ignoring letter case, so a match at the guess is the index's answer too.
  const std::size_t position =
      next < all_.size() && SameText(all_[next]->Name, name) ? next : PropertyPosition(name);
  if (position == all_.size())
    return nullptr;
  // Moving next past the match means a caller reading properties in declaration order hits the
  // guess on each following call.
  next = position + 1;
  return all_[position];
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  // Searches this class before its ancestors, so a method in a descendant hides an ancestor's
  // method of the same name.
  for (const TClassInfo* info = this; info; info = info->Parent)
    for (const TMethodInfo& method : info->methods_)
      if (SameText(method.Name, name))
        return &method;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const TMethodCode& code) const {
  for (const TClassInfo* info = this; info; info = info->Parent)
    for (const TMethodInfo& method : info->methods_)
      if (method.Code == code)
        return &method;
  return nullptr;
}

// A class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
  for (const TClassInfo* info = this; info; info = info->Parent)
    if (info == &ancestor)
      return true;
  return false;
}

const TPropInfo& GetPropInfo(const TObject& object, std::string_view name) {
  if (const TPropInfo* prop = object.ClassInfo().FindProperty(name))
    return *prop;
  throw EPropertyError("Właściwość "_a + AnsiString(name) + " nie istnieje w klasie "_a +
                       AnsiString(object.ClassInfo().Name) + ".");
}

bool IsPublishedProp(const TObject& object, std::string_view name) {
  return object.ClassInfo().FindProperty(name) != nullptr;
}

TPropValue GetPropRaw(const TObject& object, const TPropInfo& prop) {
  return prop.Get(object);
}

void SetPropRaw(TObject& object, const TPropInfo& prop, const TPropValue& value) {
  if (!prop.IsWritable())
    throw EPropertyError("Właściwość "_a + AnsiString(prop.Name) + " jest tylko do odczytu."_a);
  // An ordinal outside its type is refused, as SetPropValue refuses it: setters index tables by
  // enumeration ordinals.
  const TTypeInfo& type = *prop.Type;
  // Sets are left out of this check because their value is a bit mask, not an ordinal.
  if (const auto* ordinal = std::get_if<std::int64_t>(&value);
      ordinal && type.IsOrdinal() && type.Kind != TTypeKind::Set &&
      (*ordinal < type.MinValue || *ordinal > type.MaxValue))
    type_info_detail::WrongValue(type);
  try {
    prop.Set(object, value);
  } catch (const std::bad_variant_access&) {
    type_info_detail::WrongValue(*prop.Type);
  }
}

Variant GetPropValue(const TObject& object, std::string_view name) {
  return GetPropValue(object, GetPropInfo(object, name));
}

Variant GetPropValue(const TObject& object, const TPropInfo& prop) {
  const TPropValue value = prop.Get(object);
  const TTypeInfo& type = *prop.Type;
  switch (type.Kind) {
  case TTypeKind::Enumeration:
    return GetEnumName(type, std::get<std::int64_t>(value));
  case TTypeKind::Set:
    return SetToString(type, static_cast<std::uint32_t>(std::get<std::int64_t>(value)), false);
  case TTypeKind::Char:
    return AnsiString(1, static_cast<char>(std::get<std::int64_t>(value)));
  case TTypeKind::WChar:
    return WideString(1, static_cast<char16_t>(std::get<std::int64_t>(value)));
  case TTypeKind::Integer:
    // An Integer is narrowed to a 32-bit Variant; an Int64 keeps its width.
    return static_cast<std::int32_t>(std::get<std::int64_t>(value));
  case TTypeKind::Int64:
    return std::get<std::int64_t>(value);
  case TTypeKind::Float: {
    const Extended number = std::get<Extended>(value);
    if (type.IsDateTime())
      return Variant::FromDate(static_cast<TDateTime>(number));
    if (type.FloatType == TFloatType::Currency)
      return Currency::FromExtended(number);
    return static_cast<double>(number);
  }
  case TTypeKind::LString:
    return std::get<AnsiString>(value);
  case TTypeKind::WString:
    return std::get<WideString>(value);
  case TTypeKind::Variant:
    return std::get<Variant>(value);
  default:
    // Class, Method and Interface properties have no simple Variant form.
    throw EPropertyError("Właściwość "_a + AnsiString(prop.Name) + " nie ma wartości prostej."_a);
  }
}

void SetPropValue(TObject& object, std::string_view name, const Variant& value) {
  SetPropValue(object, GetPropInfo(object, name), value);
}

void SetPropValue(TObject& object, const TPropInfo& prop, const Variant& value) {
  if (!prop.IsWritable())
    throw EPropertyError("Właściwość "_a + AnsiString(prop.Name) + " jest tylko do odczytu."_a);
  // ValueFrom finishes converting before Set is called, so a refused value leaves the object
  // untouched.
  prop.Set(object, ValueFrom(prop, value));
}

void RegisterClass(const TClassInfo& info) {
  // The upper-cased key makes lookups ignore letter case; registering a second class under the
  // same name replaces the first.
  Registry()[AnsiUpperCase(info.Name)] = &info;
}

void UnregisterClass(const TClassInfo& info) {
  const auto it = Registry().find(AnsiUpperCase(info.Name));
  // An entry is erased only while it still points to this info, so a later registration under the
  // same name survives.
  if (it != Registry().end() && it->second == &info)
    Registry().erase(it);
}

const TClassInfo* FindClass(std::string_view name) {
  const auto it = Registry().find(AnsiUpperCase(name));
  return it == Registry().end() ? nullptr : it->second;
}

const TClassInfo& GetClass(std::string_view name) {
  if (const TClassInfo* info = FindClass(name))
    return *info;
  // Unlike FindClass, this raises EClassNotFound instead of returning null.
  throw EClassNotFound("Nie znaleziono klasy "_a + AnsiString(name) + ".");
}
