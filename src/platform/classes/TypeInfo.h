#pragma once

#include "platform/classes/Interface.h"
#include "platform/classes/Method.h"
#include "platform/classes/Object.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Variant.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Published-property metadata: one hand-written table per class, read by property storage, object
// text, object XML, the sort agent and the field model.

enum class TTypeKind {
  Integer,
  Char,
  Enumeration,
  Float,
  Set,
  Class,
  Method,
  WChar,
  LString,
  WString,
  Variant,
  Interface,
  Int64,
};

// Kinds whose value text is a number or names: never empty, without blanks or markup.
constexpr bool IsNumberOrName(TTypeKind kind) {
  using enum TTypeKind;
  return kind == Integer || kind == Int64 || kind == Float || kind == Enumeration || kind == Set;
}

enum class TFloatType { Single, Double, Extended, Comp, Currency };

struct TTypeInfo {
  TTypeKind Kind;
  std::string_view Name;
  std::int64_t MinValue = 0; // ordinal kinds
  std::int64_t MaxValue = 0;
  std::span<const std::string_view> EnumNames; // enumerations, in ordinal order
  const TTypeInfo* ElementType = nullptr;      // sets: their enumeration
  TFloatType FloatType = TFloatType::Double;
  // Class properties; a function, since a class may publish a property of its own class.
  const TClassInfo& (*ClassOf)() = nullptr;

  const TClassInfo* ClassType() const { return ClassOf ? &ClassOf() : nullptr; }
  bool IsOrdinal() const;
  bool IsDateTime() const { return Kind == TTypeKind::Float && Name == "TDateTime"; }
};

// An enumeration's names, beside the enumeration:
//   template <> struct EnumTraits<TAlignment> {
//     static constexpr std::string_view Name = "TAlignment";
//     static constexpr std::array<std::string_view, 3> Names{"taLeftJustify", ...};
//   };
template <class E> struct EnumTraits;

// True when a name table has one name, none of them empty, for each enumerator up to `last`. An
// array sized by hand and filled short would hold empty names; each table asserts this beside it.
template <class E> constexpr bool NamesEveryEnumerator(E last) {
  const auto& names = EnumTraits<E>::Names;
  if (names.size() != static_cast<std::size_t>(last) + 1)
    return false;
  for (std::string_view name : names)
    if (name.empty())
      return false;
  return true;
}

// The name of an enumeration value, or empty text outside its range.
AnsiString GetEnumName(const TTypeInfo& type, std::int64_t value);
// The value of a name, ignoring letter case; -1 when there is none.
int GetEnumValue(const TTypeInfo& type, std::string_view name);
// Member names joined by "," (within brackets when asked); only elements 0-31 count.
AnsiString SetToString(const TTypeInfo& setType, std::uint32_t bits, bool brackets);
// Reads "[a,b]" or "a,b" (blanks allowed); EPropertyConvertError for an unknown name.
std::uint32_t StringToSet(const TTypeInfo& setType, std::string_view text);

// A property value in the form its kind is carried in.
using TPropValue = std::variant<std::int64_t, Extended, AnsiString, WideString, Variant, TObject*,
                                TMethod, IntfPtr<IInterface>>;

struct TPropInfo {
  std::string_view Name;
  const TTypeInfo* Type = nullptr;
  std::function<TPropValue(const TObject&)> Get;
  std::function<void(TObject&, const TPropValue&)> Set; // empty for a read-only property
  std::optional<std::int64_t> Default;                  // ordinals; none means always written
  std::function<bool(const TObject&)> StoredIf;         // empty means stored

  bool IsWritable() const { return static_cast<bool>(Set); }
  bool IsStored(const TObject& object) const { return !StoredIf || StoredIf(object); }
};

// A published method that event properties of streamed components can name.
struct TMethodInfo {
  std::string_view Name;
  TMethodCode Code;
};

// A class's entry: its name, parent, factory and published members. Built once, on first use.
struct TClassInfo {
  using Factory = TObject* (*)(TObject* owner);

  TClassInfo(std::string_view name, const TClassInfo* parent, Factory create,
             std::vector<TPropInfo> properties = {}, std::vector<TMethodInfo> methods = {});
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  std::string_view Name;
  const TClassInfo* Parent;
  Factory Create; // null for classes that are not made by name

  // Every published property, the ancestors' first, in declaration order; a redeclared one once,
  // in its ancestor's place.
  std::span<const TPropInfo* const> Properties() const { return all_; }
  // The same, sorted by name ignoring letter case.
  std::span<const TPropInfo* const> PropertiesByName() const { return sorted_; }
  const TPropInfo* FindProperty(std::string_view name) const; // ignoring letter case
  // The same, trying first the property at `next` in Properties(), then moving `next` past the
  // one found: a list of a class's properties mostly follows their declaration, and the guess
  // spares the index's scattered reads.
  const TPropInfo* FindProperty(std::string_view name, std::size_t& next) const;
  const TMethodInfo* FindMethod(std::string_view name) const; // own and inherited
  const TMethodInfo* FindMethod(const TMethodCode& code) const;
  bool InheritsFrom(const TClassInfo& ancestor) const;

 private:
  std::vector<TPropInfo> own_;
  std::vector<TMethodInfo> methods_;
  std::vector<const TPropInfo*> all_;
  std::vector<const TPropInfo*> sorted_;
  // Positions in all_ by name ignoring letter case, open addressing over a power of two at most
  // half full: a class may publish a thousand properties, and a lookup should cost one hash and
  // one compare.
  struct TNameSlot {
    std::size_t Hash = 0;
    std::size_t Filed = 0; // the position plus one; 0 for a free slot
  };
  std::vector<TNameSlot> byName_;

  std::size_t PropertyPosition(std::string_view name) const; // all_.size() when none
};

// A property that does not exist or a value it cannot take. A refused value changes nothing.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};
class EPropertyConvertError : public Exception {
 public:
  using Exception::Exception;
};

// ---- type information of C++ types ----

template <class T> struct TypeOf; // specialised below; enumerations and sets through EnumTraits

namespace type_info_detail {
template <class T> struct IsTSet : std::false_type {};
template <class E> struct IsTSet<TSet<E>> : std::true_type { using Element = E; };
template <class T> struct IsMethodRef : std::false_type {};
template <class... Args> struct IsMethodRef<TMethodRef<Args...>> : std::true_type {};
template <class T> struct IsIntfPtr : std::false_type {};
template <class I> struct IsIntfPtr<IntfPtr<I>> : std::true_type { using Interface = I; };
} // namespace type_info_detail

const TTypeInfo& IntegerType();
const TTypeInfo& Int64Type();
const TTypeInfo& CharType();
const TTypeInfo& WideCharType();
const TTypeInfo& BooleanType();
const TTypeInfo& FloatType(TFloatType kind);
const TTypeInfo& DateTimeType();
const TTypeInfo& StringType();
const TTypeInfo& WideStringType();
const TTypeInfo& VariantType();
const TTypeInfo& MethodType();
const TTypeInfo& InterfaceType();

template <class E> const TTypeInfo& EnumType() {
  static const TTypeInfo info{
      .Kind = TTypeKind::Enumeration,
      .Name = EnumTraits<E>::Name,
      .MinValue = 0,
      .MaxValue = static_cast<std::int64_t>(EnumTraits<E>::Names.size()) - 1,
      .EnumNames = EnumTraits<E>::Names,
  };
  return info;
}

template <class E> const TTypeInfo& SetType() {
  static const TTypeInfo info{.Kind = TTypeKind::Set, .Name = "set", .ElementType = &EnumType<E>()};
  return info;
}

template <class C> const TTypeInfo& ClassType() {
  static const TTypeInfo info{
      .Kind = TTypeKind::Class, .Name = "class", .ClassOf = &C::StaticClassInfo};
  return info;
}

// The type information and the TPropValue form of a property's C++ type.
template <class T> const TTypeInfo& TypeInfoOf() {
  using namespace type_info_detail;
  if constexpr (std::is_same_v<T, bool>)
    return BooleanType();
  else if constexpr (std::is_same_v<T, char>)
    return CharType();
  else if constexpr (std::is_same_v<T, char16_t>)
    return WideCharType();
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return Int64Type();
  else if constexpr (std::is_integral_v<T>)
    return IntegerType();
  else if constexpr (std::is_enum_v<T>)
    return EnumType<T>();
  else if constexpr (IsTSet<T>::value)
    return SetType<typename IsTSet<T>::Element>();
  else if constexpr (std::is_same_v<T, float>)
    return FloatType(TFloatType::Single);
  else if constexpr (std::is_same_v<T, double>)
    return FloatType(TFloatType::Double);
  else if constexpr (std::is_same_v<T, long double>)
    return FloatType(TFloatType::Extended);
  else if constexpr (std::is_same_v<T, Currency>)
    return FloatType(TFloatType::Currency);
  else if constexpr (std::is_same_v<T, AnsiString>)
    return StringType();
  else if constexpr (std::is_same_v<T, WideString>)
    return WideStringType();
  else if constexpr (std::is_same_v<T, Variant>)
    return VariantType();
  else if constexpr (IsMethodRef<T>::value)
    return MethodType();
  else if constexpr (IsIntfPtr<T>::value)
    return InterfaceType();
  else if constexpr (std::is_pointer_v<T>)
    return ClassType<std::remove_cv_t<std::remove_pointer_t<T>>>();
  else
    static_assert(sizeof(T) == 0, "no published form for this type");
}

template <class T> TPropValue ToPropValue(const T& value) {
  using namespace type_info_detail;
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<std::int64_t>(value);
  else if constexpr (IsTSet<T>::value)
    return static_cast<std::int64_t>(value.Bits());
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<Extended>(value);
  else if constexpr (std::is_same_v<T, Currency>)
    return static_cast<Extended>(value.ToExtended());
  else if constexpr (IsMethodRef<T>::value)
    return value.AsMethod();
  else if constexpr (IsIntfPtr<T>::value)
    return IntfPtr<IInterface>(value.get());
  else if constexpr (std::is_pointer_v<T>)
    return static_cast<TObject*>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(value));
  else
    return value;
}

// Raises EPropertyConvertError when the value does not fit the type (a method of another
// signature, an object of another class, an interface the value does not have).
template <class T> T FromPropValue(const TPropValue& value);

namespace type_info_detail {
[[noreturn]] void WrongValue(const TTypeInfo& type);
} // namespace type_info_detail

template <class T> T FromPropValue(const TPropValue& value) {
  using namespace type_info_detail;
  if constexpr (std::is_same_v<T, bool>)
    return std::get<std::int64_t>(value) != 0;
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<T>(std::get<std::int64_t>(value));
  else if constexpr (IsTSet<T>::value)
    return T::FromBits(static_cast<std::uint32_t>(std::get<std::int64_t>(value)));
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(std::get<Extended>(value));
  else if constexpr (std::is_same_v<T, Currency>)
    return Currency::FromExtended(std::get<Extended>(value));
  else if constexpr (IsMethodRef<T>::value) {
    const TMethod& method = std::get<TMethod>(value);
    if (!T::Fits(method))
      WrongValue(TypeInfoOf<T>());
    return T::FromMethod(method);
  } else if constexpr (IsIntfPtr<T>::value) {
    using I = typename IsIntfPtr<T>::Interface;
    const auto& intf = std::get<IntfPtr<IInterface>>(value);
    if constexpr (std::is_same_v<I, IInterface>)
      return intf;
    else {
      auto typed = Supports<I>(intf);
      if (intf && !typed)
        WrongValue(TypeInfoOf<T>());
      return typed;
    }
  } else if constexpr (std::is_pointer_v<T>) {
    TObject* object = std::get<TObject*>(value);
    auto* typed = dynamic_cast<T>(object);
    if (object && !typed)
      WrongValue(TypeInfoOf<T>());
    return typed;
  } else
    return std::get<T>(value);
}

// ---- building a class's table ----

struct TPropOptions {
  std::optional<std::int64_t> Default;          // the declared default of an ordinal
  std::function<bool(const TObject&)> StoredIf; // empty: stored
  const TTypeInfo* Type = nullptr;              // instead of the C++ type's (TDateTime, ...)
};

// Never written: action properties and values derived from others.
inline bool NotStored(const TObject&) {
  return false;
}

// A published property from a getter and a setter: member functions, data members or any callable
// taking the object; nullptr as the setter makes it read-only.
template <class C, class Getter, class Setter>
TPropInfo Property(std::string_view name, Getter get, Setter set, TPropOptions options = {}) {
  using Value = std::remove_cvref_t<std::invoke_result_t<Getter, const C&>>;
  TPropInfo info{
      .Name = name,
      .Type = options.Type ? options.Type : &TypeInfoOf<Value>(),
      .Get =
          [get](const TObject& object) {
            return ToPropValue<Value>(std::invoke(get, static_cast<const C&>(object)));
          },
      .Default = options.Default,
      .StoredIf = std::move(options.StoredIf),
  };
  if constexpr (std::is_member_object_pointer_v<Setter>)
    info.Set = [set](TObject& object, const TPropValue& value) {
      static_cast<C&>(object).*set = FromPropValue<Value>(value);
    };
  else if constexpr (!std::is_null_pointer_v<Setter>)
    info.Set = [set](TObject& object, const TPropValue& value) {
      std::invoke(set, static_cast<C&>(object), FromPropValue<Value>(value));
    };
  return info;
}

template <class C, class... Args>
TMethodInfo PublishedMethod(std::string_view name, void (C::*method)(Args...)) {
  return {name, TMethodRef<Args...>(static_cast<C*>(nullptr), method).AsMethod().Code};
}

// ---- access by name ----

const TPropInfo& GetPropInfo(const TObject& object, std::string_view name); // EPropertyError
bool IsPublishedProp(const TObject& object, std::string_view name);

TPropValue GetPropRaw(const TObject& object, const TPropInfo& prop);
// Raises EPropertyError for a read-only property and EPropertyConvertError for a value of the
// wrong form; the object is unchanged then.
void SetPropRaw(TObject& object, const TPropInfo& prop, const TPropValue& value);

// Simple values as a Variant, names preferred: an enumeration gives its name, a set its member
// names joined by ",", a Boolean True or False.
Variant GetPropValue(const TObject& object, std::string_view name);
Variant GetPropValue(const TObject& object, const TPropInfo& prop);
// Sets a simple property from a Variant, converting text as the platform does: integers, an
// enumeration by name, a set from "[a,b]", a float from the locale's text, a date-time from a
// date text. A value that does not convert raises and changes nothing.
void SetPropValue(TObject& object, std::string_view name, const Variant& value);
void SetPropValue(TObject& object, const TPropInfo& prop, const Variant& value);

// ---- the class registry: creates objects by class name for streaming ----

void RegisterClass(const TClassInfo& info);
void UnregisterClass(const TClassInfo& info);
const TClassInfo* FindClass(std::string_view name); // null when not registered
const TClassInfo& GetClass(std::string_view name);  // EClassNotFound when not registered
