/*
 * Tests the Variant value type: which kind each constructor picks and how VarToStr writes it, the
 * kind predicates, the As conversions with their rounding, range and parse errors, arrays, strict
 * equality, and the looser VarCompareValue. Numbers and dates follow the default format settings,
 * whose decimal separator is the comma.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Each integer width keeps its own kind; Currency counts ten-thousandths, so raw -123456 writes as
// -12,3456; a date whose time is zero is written without a time.
TEST(Variant, ConstructorsChooseTheKindAndItsText) {
  const struct {
    Variant value;
    TVarType type;
    AnsiString text;
  } cases[] = {
      {Variant(), TVarType::Empty, ""},
      {Variant::Null(), TVarType::Null, ""},
      {Variant(std::int8_t{-5}), TVarType::ShortInt, "-5"},
      {Variant(std::int16_t{-300}), TVarType::SmallInt, "-300"},
      {Variant(42), TVarType::Integer, "42"},
      {Variant(std::numeric_limits<std::int64_t>::min()), TVarType::Int64, "-9223372036854775808"},
      {Variant(std::uint8_t{255}), TVarType::Byte, "255"},
      {Variant(std::uint16_t{65535}), TVarType::Word, "65535"},
      {Variant(4294967295u), TVarType::LongWord, "4294967295"},
      {Variant(std::numeric_limits<std::uint64_t>::max()), TVarType::UInt64,
       "18446744073709551615"},
      {Variant(0.1f), TVarType::Single, "0,1"},
      {Variant(1.5), TVarType::Double, "1,5"},
      {Variant(Currency::FromRaw(-123456)), TVarType::Currency, "-12,3456"},
      {Variant(Currency::FromRaw(std::numeric_limits<std::int64_t>::max())), TVarType::Currency,
       "922337203685477,5807"},
      {Variant::FromDate(EncodeDateTime(2026, 12, 12, 13, 7, 0, 0)), TVarType::Date,
       "2026-12-12 13:07:00"},
      {Variant::FromDate(EncodeDate(2026, 12, 12)), TVarType::Date, "2026-12-12"},
      {Variant("Żółć"_a), TVarType::String, "Żółć"_a},
      {Variant(u"Żółć"), TVarType::WideString, "Żółć"_a},
      {Variant(true), TVarType::Boolean, "True"},
      {Variant(false), TVarType::Boolean, "False"},
  };
  for (const auto& c : cases) {
    // Names the kind in any failure message from this row.
    SCOPED_TRACE(VarTypeName(c.type));
    EXPECT_EQ(c.value.VarType(), c.type);
    EXPECT_EQ(VarToStr(c.value), c.text);
  }
}

TEST(Variant, KindTests) {
  EXPECT_TRUE(Variant(std::uint16_t{1}).IsOrdinal() && Variant(std::uint16_t{1}).IsNumeric());
  // Currency counts as a float, not an ordinal; dates and booleans are not numeric.
  EXPECT_TRUE(Variant(Currency{}).IsFloat() && !Variant(Currency{}).IsOrdinal());
  EXPECT_TRUE(Variant(u"x").IsString() && Variant("x").IsString());
  EXPECT_FALSE(Variant::FromDate(1).IsNumeric());
  EXPECT_FALSE(Variant(true).IsNumeric());
  // Null and Empty are distinct states.
  EXPECT_TRUE(Variant::Null().IsNull() && !Variant::Null().IsEmpty());
}

TEST(Variant, ConversionsThatWork) {
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  // 2.5 rounds to 2 and 3.5 to 4: ties go to the even neighbour.
  EXPECT_EQ(Variant(2.5).AsInteger(), 2); // half to even
  EXPECT_EQ(Variant(3.5f).AsInt64(), 4);
  // True converts to -1, not 1.
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(std::uint64_t{1} << 63).AsUInt64(), std::uint64_t{1} << 63);
  EXPECT_EQ(Variant("1,25").AsDouble(), 1.25);
  // Raw 70000 is 7 in ten-thousandths.
  EXPECT_EQ(Variant(7).AsCurrency().Raw, 70000);
  // the ends of the amount range, which a long double on the way would round away
  EXPECT_EQ(Variant("922337203685477,5807").AsCurrency().Raw,
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Variant("-922337203685477,5808").AsCurrency().Raw,
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Variant("2026-12-12").AsDateTime(), EncodeDate(2026, 12, 12));
  // A plain number text reads as days with a fraction.
  EXPECT_EQ(Variant("46000,5").AsDateTime(), 46000.5);
  EXPECT_TRUE(Variant("tRUE").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_TRUE(Variant(0.5).AsBoolean());
  EXPECT_EQ(Variant(12).AsString(), "12");
  EXPECT_EQ(Variant("ł"_a).AsWideString(), u"ł");
  EXPECT_EQ(Variant().AsInteger(), 0); // unassigned reads as zero
}

TEST(Variant, ConversionsThatFail) {
  // Null cannot be converted, not even to a string, unlike Empty.
  EXPECT_THROW(Variant::Null().AsInteger(), EVariantError);
  EXPECT_THROW(Variant::Null().AsString(), EVariantError);
  // A value out of range is an EVariantError, while a text that does not parse is an
  // EConvertError.
  EXPECT_THROW(Variant(3e9).AsInteger(), EVariantError);
  EXPECT_THROW(Variant(-1).AsUInt64(), EVariantError);
  EXPECT_THROW(Variant(std::numeric_limits<std::uint64_t>::max()).AsInt64(), EVariantError);
  EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
  EXPECT_THROW(Variant("1.5").AsDouble(), EConvertError); // the locale's separator is ","
  EXPECT_THROW(Variant("yes please").AsBoolean(), EConvertError);
  EXPECT_THROW(Variant("2026-02-30").AsDateTime(), EConvertError);
  // A character with no single-byte form cannot become an AnsiString.
  EXPECT_THROW(Variant(u"😀").AsString(), EEncodingError);
}

// Arrays compare item by item; an index past the end and Count on a non-array throw, and an array
// has no text.
TEST(Variant, ArraysShareItemsAndCompareByValue) {
  const Variant keys = Variant::Array({Variant(1), Variant("a"), Variant::Null()});
  const Variant copy = keys;
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[1], Variant("a"));
  EXPECT_TRUE(copy[2].IsNull());
  EXPECT_EQ(copy, Variant::Array({Variant(1), Variant("a"), Variant::Null()}));
  EXPECT_FALSE(copy == Variant::Array({Variant(1), Variant("b"), Variant::Null()}));
  EXPECT_THROW(copy[3], EVariantError);
  EXPECT_THROW(Variant(1).Count(), EVariantError);
  EXPECT_THROW(VarToStr(keys), EVariantError);
}

TEST(Variant, EqualityIsSameKindAndValue) {
  EXPECT_EQ(Variant(1), Variant(1));
  // Equality requires the same kind: Integer 1 differs from Int64 1, and Double 1.0 from Date 1.0.
  EXPECT_FALSE(Variant(1) == Variant(std::int64_t{1}));
  EXPECT_FALSE(Variant(1.0) == Variant::FromDate(1.0));
  EXPECT_EQ(Variant::Null(), Variant::Null());
}

// VarCompareValue compares across kinds: numbers by value with signed and unsigned 64-bit mixed
// without loss, a text against a number as a number when it reads as one and otherwise as texts,
// texts by bytes with case, Null equal only to Null, and arrays item by item.
TEST(Variant, CompareValue) {
  using enum TVariantRelationship;
  const struct {
    Variant a, b;
    TVariantRelationship expected;
  } cases[] = {
      {Variant(1), Variant(2.5), vrLessThan},
      {Variant(std::uint64_t{18446744073709551615u}), Variant(std::uint64_t{18446744073709551614u}),
       vrGreaterThan},
      {Variant(std::int64_t{-1}), Variant(std::uint64_t{1}), vrLessThan},
      {Variant(Currency::FromRaw(1)), Variant(Currency::FromRaw(2)), vrLessThan},
      {Variant(3), Variant(3.0f), vrEqual},
      {Variant("abc"), Variant("abd"), vrLessThan},
      {Variant("abc"), Variant(u"abc"), vrEqual},
      {Variant("B"), Variant("a"), vrLessThan},   // byte order, case-sensitive
      {Variant(10), Variant("9"), vrGreaterThan}, // the text reads as a number
      {Variant("9"), Variant(10), vrLessThan},
      {Variant("1,5"), Variant(1.5), vrEqual},
      {Variant(10), Variant("abc"), vrLessThan}, // otherwise compared as texts
      {Variant::FromDate(EncodeDate(2026, 1, 1)), Variant("2026-01-02"), vrLessThan},
      {Variant(true), Variant(-1), vrEqual},
      {Variant::Null(), Variant::Null(), vrEqual},
      {Variant(), Variant(), vrEqual},
      {Variant::Null(), Variant(), vrNotEqual},
      {Variant::Null(), Variant(0), vrNotEqual},
      {Variant(""), Variant::Null(), vrNotEqual},
      {Variant::Array({Variant(1)}), Variant::Array({Variant(1)}), vrEqual},
      {Variant::Array({Variant(1)}), Variant(1), vrNotEqual},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected)
        << VarTypeName(c.a.VarType()) << " " << VarTypeName(c.b.VarType()) << " " << VarToStr(c.b);
}

} // namespace
