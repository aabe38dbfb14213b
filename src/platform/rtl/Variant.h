#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

enum class TVarType {
  Empty, // unassigned
  Null,
  ShortInt,
  SmallInt,
  Integer,
  Int64,
  Byte,
  Word,
  LongWord,
  UInt64,
  Single,
  Double,
  Currency,
  Date,
  String,
  WideString,
  Boolean,
  Array,
};

const char* VarTypeName(TVarType type);

// A value converted to a kind it cannot become.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// A value of one of the kinds above. Arrays are immutable once built, so copies share them.
class Variant {
 public:
  Variant() = default;
  Variant(std::int8_t v) : value_(v) {}
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(long v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(long long v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(std::uint8_t v) : value_(v) {}
  Variant(std::uint16_t v) : value_(v) {}
  Variant(std::uint32_t v) : value_(v) {}
  Variant(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
  Variant(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(::Currency v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(AnsiString v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(AnsiString(v)) {}
  Variant(std::string_view v) : value_(AnsiString(v)) {}
  Variant(::WideString v) : value_(std::move(v)) {}
  Variant(const char16_t* v) : value_(::WideString(v)) {}
  Variant(char) = delete; // a character is not a number; pass a one-character text

  static Variant Null() { return Variant(NullTag{}); }
  static Variant FromDate(TDateTime v) { return Variant(DateTag{v}); }
  static Variant Array(std::vector<Variant> items);

  TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
  bool IsEmpty() const { return VarType() == TVarType::Empty; }
  bool IsNull() const { return VarType() == TVarType::Null; }
  bool IsString() const;  // String or WideString
  bool IsOrdinal() const; // the integer kinds
  bool IsFloat() const;   // Single, Double, Currency
  bool IsNumeric() const; // ordinal or float
  bool IsDate() const { return VarType() == TVarType::Date; }
  bool IsBoolean() const { return VarType() == TVarType::Boolean; }
  bool IsArray() const { return VarType() == TVarType::Array; }

  // Conversions as the platform does them; EVariantError (or EConvertError for bad text) when the
  // value has no form of that kind. Floats become integers rounded half to even; True is -1.
  std::int64_t AsInt64() const;
  std::int32_t AsInteger() const; // also EVariantError beyond 32 bits
  std::uint64_t AsUInt64() const;
  Extended AsExtended() const;
  double AsDouble() const { return static_cast<double>(AsExtended()); }
  ::Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  AnsiString AsString() const; // Null raises; VarToStr gives empty text instead
  ::WideString AsWideString() const;

  // Arrays.
  int Count() const;
  const Variant& operator[](int index) const;

  // Same kind and same value (arrays element by element); for tests and containers.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct DateTag {
    TDateTime value;
    bool operator==(const DateTag&) const = default;
  };
  using Items = std::shared_ptr<const std::vector<Variant>>;
  using Storage =
      std::variant<std::monostate, NullTag, std::int8_t, std::int16_t, std::int32_t, std::int64_t,
                   std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, float, double,
                   ::Currency, DateTag, AnsiString, ::WideString, bool, Items>;

  explicit Variant(Storage value) : value_(std::move(value)) {}
  [[noreturn]] void CannotConvert(TVarType to) const;

  Storage value_;
};

// The text form: empty for Empty and Null, "True"/"False", the locale's number and date texts.
AnsiString VarToStr(const Variant& v);

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// Compares two values: numbers, dates and Booleans by number, texts byte by byte, a text against a
// number or date by converting the text when it reads as one (as text otherwise). Null and Empty
// equal only their own kind; anything else against them is vrNotEqual, as are unequal arrays.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
