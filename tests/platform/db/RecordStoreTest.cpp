/*
 * Checks the record store and its storage conversions. A table of conversions runs through
 * ConvertStorage as is, then under swapped format separators, then under Polish and German locales
 * where they are installed. Each entry must give an exact value or be refused with an exception.
 * Other tests copy chosen columns between stores with AppendColumns and check that RecordTextEnd
 * refuses ends past 32 bits. The last test mirrors thousands of inserts, erases and revivals in a
 * vector and checks that the store's row order, natural indices and Precedes agree with it.
 */
#include "platform/db/RecordStore.h"

#include "StoredValues.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <variant>

namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();

// Marks a table entry whose conversion must throw instead of producing a value.
struct Refused {};

// The server's decimals, and the other storage moves a retyped column needs.
struct TConversion {
  // Input value, read through the storage named by from.
  TFieldValue value;
  TStorage from;
  TFieldType to;
  // Either the exact value ConvertStorage must return, or Refused when it must throw.
  std::variant<TFieldValue, Refused> expected;
};

// BCD values come back as integers scaled by 10^4. For example, "0.00015" is 1.5 units and rounds
// half to even to 2; "0.00025" is 2.5 units and also gives 2; "0.000050001" is just over half a
// unit and gives 1. Int(922337203685477) times 10^4 still fits in 64 bits, while 922337203685478
// times 10^4 does not.
const TConversion kConversions[] = {
    // text to a BCD: exact, rounded at the fourth place half to even
    {Text("922337203685477.5807"), TStorage::Text, ftBCD, Int(kMaxInt64)},
    {Text("-922337203685477.5808"), TStorage::Text, ftBCD, Int(kMinInt64)},
    {Text("922337203685477.5808"), TStorage::Text, ftBCD, Refused{}},
    {Text("-922337203685477.5809"), TStorage::Text, ftBCD, Refused{}},
    {Text("12345678901234.5678"), TStorage::Text, ftBCD, Int(123456789012345678)},
    {Text("0.00005"), TStorage::Text, ftBCD, Int(0)},
    {Text("0.00015"), TStorage::Text, ftBCD, Int(2)},
    {Text("0.00025"), TStorage::Text, ftBCD, Int(2)},
    {Text("-0.00015"), TStorage::Text, ftBCD, Int(-2)},
    {Text("0.000050001"), TStorage::Text, ftBCD, Int(1)},
    {Text("0.123456789012345678"), TStorage::Text, ftBCD, Int(1235)},
    {Text("1,5"), TStorage::Text, ftBCD, Refused{}},
    {Text("abc"), TStorage::Text, ftBCD, Refused{}},
    {Text(""), TStorage::Text, ftBCD, Refused{}},
    // text to an integer: half away from zero, 64 bits at most
    {Text("2.5"), TStorage::Text, ftInteger, Int(3)},
    {Text("-2.5"), TStorage::Text, ftInteger, Int(-3)},
    {Text("9223372036854775807"), TStorage::Text, ftLargeint, Int(kMaxInt64)},
    {Text("9223372036854775808"), TStorage::Text, ftLargeint, Refused{}},
    {Text("12x"), TStorage::Text, ftInteger, Refused{}},
    // and no wider than the field's type, which would wrap it
    {Text("2147483648"), TStorage::Text, ftInteger, Refused{}},
    {Text("-2147483648"), TStorage::Text, ftInteger, Int(-2147483648)},
    {Int(32768), TStorage::Int, ftSmallint, Refused{}},
    {Float(-1), TStorage::Float, ftWord, Refused{}},
    {Int(65535), TStorage::Int, ftWord, Int(65535)},
    // text to a double
    {Text("0.1"), TStorage::Text, ftFloat, Float(0.1)},
    {Text("-1234.5e2"), TStorage::Text, ftFloat, Float(-123450)},
    {Text("1e400"), TStorage::Text, ftFloat, Refused{}},
    {Text("0,1"), TStorage::Text, ftFloat, Refused{}},
    // numbers
    {Float(1.5), TStorage::Float, ftBCD, Int(15000)},
    {Float(-1.23456), TStorage::Float, ftBCD, Int(-12346)},
    {Float(1e16), TStorage::Float, ftBCD, Refused{}},
    {Float(std::nan("")), TStorage::Float, ftBCD, Refused{}},
    {Float(2.5), TStorage::Float, ftInteger, Int(3)},
    {Float(-0x1p63), TStorage::Float, ftLargeint, Int(kMinInt64)},
    {Float(0x1p63), TStorage::Float, ftLargeint, Refused{}},
    {Float(INFINITY), TStorage::Float, ftInteger, Refused{}},
    {Int(922337203685477), TStorage::Int, ftBCD, Int(9223372036854770000)},
    {Int(922337203685478), TStorage::Int, ftBCD, Refused{}},
    {Int(kMinInt64), TStorage::Int, ftFloat, Float(-0x1p63)},
    // no number becomes text silently
    {Text("1.50"), TStorage::Text, ftFMTBcd, Text("1.50")},
    {Int(15000), TStorage::Int, ftFMTBcd, Refused{}},
    {Float(1.5), TStorage::Float, ftString, Refused{}},
    {TFieldValue{}, TStorage::Text, ftBCD, TFieldValue{}},
};

void ExpectConversions() {
  for (const TConversion& c : kConversions) {
    // Entries carry no names, so each failure is labelled with the input's three members and the
    // target type's name.
    SCOPED_TRACE(testing::Message()
                 << "\"" << c.value.Text << "\" " << c.value.Int << " " << c.value.Float << " to "
                 << EnumTraits<TFieldType>::Names[c.to]);
    // An entry with an expected value is compared directly. Every other entry goes through the
    // refusal path below.
    if (const auto* expected = std::get_if<TFieldValue>(&c.expected)) {
      EXPECT_EQ(ConvertStorage(c.value, c.from, c.to), *expected);
      continue;
    }
    try {
      ConvertStorage(c.value, c.from, c.to);
      // Reached only when the conversion returned instead of throwing.
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
      // Empty and one-character inputs are skipped. Only the first 8 characters are searched for,
      // so long inputs need not appear whole in the message.
      if (c.value.Text.size() > 1) { // the message names the text it refused
        EXPECT_NE(error.Message().find(c.value.Text.substr(0, 8)), AnsiString::npos)
            << error.what();
      }
    } catch (const EDatabaseError&) {
      // A database error counts as a refusal only when the target field is not stored as an
      // integer.
      EXPECT_NE(StorageOf(c.to), TStorage::Int);
    }
  }
}

TEST(ConvertStorage, ServerDecimalsAreExactAndRefusalsAreErrors) {
  ExpectConversions();
}

// The server writes "." whatever the process locale or the format settings say.
TEST(ConvertStorage, NeitherLocaleNorFormatSettingsMatter) {
  ScopedFormatSettings restore;
  // With ',' as the decimal separator and '.' for thousands, a settings-aware parser would accept
  // "1,5" and misread "1.50". The same table must still pass unchanged.
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  ExpectConversions();

  // The returned pointer may be overwritten by the next setlocale call, so the name is copied
  // first.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"pl_PL.UTF-8", "de_DE.UTF-8", "pl_PL", "de_DE"}) {
    // setlocale returns null for a locale that is not available, and that locale is then skipped.
    if (!std::setlocale(LC_ALL, locale))
      continue; // not installed here
    SCOPED_TRACE(locale);
    ExpectConversions();
  }
  // Puts back the saved locale so later tests run under the one in force before this test.
  std::setlocale(LC_ALL, saved.c_str());
}

// A block's text slots hold 32-bit offsets and lengths.
TEST(RecordStore, AChosenSetOfColumnsCopiesWithTheirNullsAndTexts) {
  TRecordStore source;
  source.Reset({TStorage::Int, TStorage::Text, TStorage::Float, TStorage::Text, TStorage::Int});
  source.Append({Int(7), Text("Żuraw"_a), Float(2.5), {}, Int(-1)});
  source.Append({{}, Text(""), {}, Text("koło"_a), Int(3)});
  TRecordStore target;
  target.Reset({TStorage::Text, TStorage::Int, TStorage::Float, TStorage::Text});
  // Target column j takes source column order[j]. For example, target column 0 (Text) takes source
  // column 3, which is null in row 0 and "koło" in row 1. Target column 1 (Int) takes source
  // column 0, which is 7 in row 0 and null in row 1.
  target.AppendColumns(source, source.Rows(), {3, 0, 2, 1});
  ASSERT_EQ(target.RecordCount(), 2u);
  EXPECT_EQ(target.Values(0), (std::vector<TFieldValue>{{}, Int(7), Float(2.5), Text("Żuraw"_a)}));
  EXPECT_EQ(target.Values(1), (std::vector<TFieldValue>{Text("koło"_a), {}, {}, Text("")}));

  // Texts that follow each other in the source, then one that goes back.
  source.Append({Int(1), Text("ab"), {}, Text("cde"), {}});
  TRecordStore texts;
  texts.Reset({TStorage::Text, TStorage::Text, TStorage::Text});
  // Column 1 is taken twice. The second copy of the same source text follows column 3, a text
  // stored after it.
  texts.AppendColumns(source, source.Rows(), {1, 3, 1});
  EXPECT_EQ(texts.Values(0), (std::vector<TFieldValue>{Text("Żuraw"_a), {}, Text("Żuraw"_a)}));
  EXPECT_EQ(texts.Values(1), (std::vector<TFieldValue>{Text(""), Text("koło"_a), Text("")}));
  EXPECT_EQ(texts.Values(2), (std::vector<TFieldValue>{Text("ab"), Text("cde"), Text("ab")}));

  // Numbers next to each other there but not here.
  TRecordStore pair;
  pair.Reset({TStorage::Int, TStorage::Int, TStorage::Text});
  pair.Append({Int(1), Int(2), Text("x")});
  TRecordStore apart;
  apart.Reset({TStorage::Int, TStorage::Text, TStorage::Int});
  // Source columns 0 and 1 are adjacent integers, but they land in target columns 0 and 2,
  // separated by the text column.
  apart.AppendColumns(pair, pair.Rows(), {0, 2, 1});
  EXPECT_EQ(apart.Values(0), (std::vector<TFieldValue>{Int(1), Text("x"), Int(2)}));

  // Null bits over several words, in a run longer than one word and then backwards.
  const std::vector<TStorage> numbers(130, TStorage::Int);
  TRecordStore wide;
  wide.Reset(numbers);
  std::vector<TFieldValue> values;
  for (int i = 0; i < 130; ++i)
    values.push_back(i % 3 == 0 ? TFieldValue{} : Int(i));
  wide.Append(values);
  std::vector<int> order;
  // Columns 0 to 99 are kept in order, then 129 down to 100 are taken in reverse.
  for (int i = 0; i < 100; ++i)
    order.push_back(i);
  for (int i = 129; i >= 100; --i)
    order.push_back(i);
  TRecordStore projected;
  projected.Reset(numbers);
  projected.AppendColumns(wide, wide.Rows(), order);
  std::vector<TFieldValue> expected;
  for (const int i : order)
    expected.push_back(values[static_cast<std::size_t>(i)]);
  EXPECT_EQ(projected.Values(0), expected);
}

TEST(RecordStore, TextsBeyondFourGibibytesAreRefusedNotWrapped) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // A text starting at offset 24 with length 6 ends at 30.
  EXPECT_EQ(RecordTextEnd(24, 6), 30u);
  // kLimit is the largest 32-bit offset. An end exactly there is accepted, and one byte more is
  // refused.
  EXPECT_EQ(RecordTextEnd(24, kLimit - 24), kLimit);
  EXPECT_THROW(RecordTextEnd(24, kLimit - 23), EDatabaseError);
  EXPECT_THROW(RecordTextEnd(kLimit + 1, 0), EDatabaseError);
  // A length whose sum with the start would wrap size_t must also be refused, not reduced.
  EXPECT_THROW(RecordTextEnd(8, std::numeric_limits<std::size_t>::max()), EDatabaseError);

  TRecordStore store;
  store.Reset({TStorage::Text, TStorage::Int});
  // A store with text data at the front still reads back the exact bytes appended.
  const TRowId row = store.Append({Text("Łódź"_a), Int(7)});
  TFieldData data;
  ASSERT_TRUE(store.Get(row, 0, data));
  EXPECT_EQ(data.Text, "Łódź"_a);
}

// The order labels must agree with the natural order whatever the pattern of inserts: many at
// one place exhaust the gaps there, at the front and just before the end too.
TEST(RecordStore, NaturalPositionsAgreeWithTheOrderUnderEveryInsertPattern) {
  struct TPattern {
    const char* name;
    // Picks an insert position in [0, count] for a list currently holding count rows.
    std::size_t (*place)(std::size_t count, std::mt19937& random);
  };
  const TPattern patterns[] = {{"front",
                                [](std::size_t, std::mt19937&) -> std::size_t {
                                  return 0;
                                }},
                               {"middle",
                                [](std::size_t count, std::mt19937&) {
                                  return count / 2;
                                }},
                               {"before the last",
                                [](std::size_t count, std::mt19937&) {
                                  return count ? count - 1 : 0;
                                }},
                               {"random", [](std::size_t count, std::mt19937& random) {
                                  // Both bounds are inclusive, so a random insert can also land
                                  // after the last row.
                                  return std::uniform_int_distribution<std::size_t>(0,
                                                                                    count)(random);
                                }}};
  for (const TPattern& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    // A fixed seed makes every pattern's run repeat exactly.
    std::mt19937 random(7);
    TRecordStore store;
    store.Reset({TStorage::Int});
    std::vector<TRowId> expected;
    for (int i = 0; i < 3000; ++i) {
      const std::size_t at = pattern.place(expected.size(), random);
      // The vector mirrors the store. Each row id returned by Insert goes to the same position in
      // both.
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at),
                      store.Insert(at, {Int(i)}));
      // Every seventh insert (i = 3, 10, 17, and so on) erases the row a third of the way in and
      // revives it at the position just used.
      if (i % 7 == 3) { // an erased row revived elsewhere, as an undone delete is
        const std::size_t from = expected.size() / 3;
        const TRowId row = expected[from];
        // The block is taken before the erase so it can be handed back to Revive.
        const TRecordBlock block = store.Block(row);
        // Erase must report the row's natural index at the moment it was removed.
        ASSERT_EQ(store.Erase(row), from);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from));
        // at was at most the size before the insert. After one insert and one erase the size is
        // back above that, so at is still a valid position.
        store.Revive(row, at, block);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), row);
      }
    }
    ASSERT_EQ(store.Rows().ToVector(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Every row's natural index must match its vector position, and Precedes must hold for each
      // adjacent pair.
      ASSERT_EQ(store.NaturalIndex(expected[i]), i);
      if (i > 0) {
        ASSERT_TRUE(store.Precedes(expected[i - 1], expected[i]));
      }
    }
  }
}

} // namespace
