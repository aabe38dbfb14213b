/*
 * Reads values of every column type back through TSQLConnection and TSQLDataSet on the test
 * database. The main test builds one wide table from a list of types, inserted literals and
 * expected shown values, then compares each column's field type and every row's value through
 * Shown. A second test checks that a zero-day date is refused with its column and value named, and
 * that the session stays usable afterwards. A third checks that TExpression evaluates mixes of
 * Booleans and numbers the way the server's SELECT does on the same rows. SetUp copies TestParams
 * into the connection's parameter list and binds the query to that connection.
 */
#include "platform/db/Expression.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"
#include "platform/sql/SQLConnection.h"
#include "support/DatabaseFixture.h"

#include <charconv>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every column type's values as the server sends them, at their limits, through a data set.
namespace {

class SQLValuesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    const TConnectParams params = TestParams();
    // HostName takes host and port joined by a colon.
    connection.Params().SetValue("HostName", params.Host + ":" + std::to_string(params.Port));
    connection.Params().SetValue("DataBase", params.Database);
    connection.Params().SetValue("User_Name", params.User);
    connection.Params().SetValue("Password", params.Password);
    query.SetSQLConnection(&connection);
  }

  // query is declared after connection, so it is destroyed first, while the connection it uses
  // still exists.
  TSQLConnection connection{nullptr};
  TSQLDataSet query{nullptr};
};

// A field's value as text that tells every value apart: floats in their shortest exact form
// (with the sign of zero), time stamps to the millisecond.
std::string Shown(const TField& field) {
  if (field.IsNull())
    return "NULL";
  switch (field.DataType()) {
  case ftFloat: {
    char text[32];
    // to_chars without a precision writes the shortest text that reads back to the same double,
    // including "-0" for negative zero. 32 characters hold any such double.
    return std::string(text, std::to_chars(text, text + sizeof text, field.AsFloat()).ptr);
  }
  case ftTimeStamp:
    // Only milliseconds are shown, so microseconds beyond them are cut.
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", field.AsDateTime());
  default:
    // The data set's text is converted to UTF-8 so it compares with the expected std::string
    // values.
    return AnsiToUtf8Replacing(field.AsString());
  }
}

TEST_F(SQLValuesTest, EveryColumnTypeKeepsItsValuesAtTheirLimits) {
  // 35 nines before the point and 30 after make the largest DECIMAL(65,30). tiny30 is 29 zeros
  // then a 1, the smallest positive step, 1e-30. Expected decimals use a comma as the separator.
  const std::string nines35(35, '9'), nines30(30, '9'), tiny30 = std::string(29, '0') + "1";
  // In the TIME rows, 838 hours is 34 days 22 hours, so the maximum shows 34 days after the base
  // day at 22:59:59.999. The minimum is 34 days 22:59:59.999 before it, which lands 35 days
  // earlier at 01:00:00.001.
  const struct {
    const char* type;
    TFieldType fieldType;
    // the literal inserted and the field's value, shown; rows beyond a column's values are NULL
    std::vector<std::pair<std::string, std::string>> values;
  } columns[] = {
      {"TINYINT", ftInteger, {{"-128", "-128"}, {"127", "127"}}},
      {"TINYINT UNSIGNED", ftInteger, {{"0", "0"}, {"255", "255"}}},
      {"SMALLINT", ftInteger, {{"-32768", "-32768"}, {"32767", "32767"}}},
      {"SMALLINT UNSIGNED", ftInteger, {{"65535", "65535"}}},
      {"MEDIUMINT", ftInteger, {{"-8388608", "-8388608"}, {"8388607", "8388607"}}},
      {"MEDIUMINT UNSIGNED", ftInteger, {{"16777215", "16777215"}}},
      {"INT", ftInteger, {{"-2147483648", "-2147483648"}, {"2147483647", "2147483647"}}},
      {"INT UNSIGNED", ftLargeint, {{"0", "0"}, {"4294967295", "4294967295"}}},
      {"BIGINT",
       ftLargeint,
       {{"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"}}},
      {"BIGINT UNSIGNED",
       ftFMTBcd,
       {{"0", "0"},
        {"9223372036854775808", "9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"}}},
      {"YEAR", ftInteger, {{"1901", "1901"}, {"2155", "2155"}, {"0", "0"}}},
      {"BIT(1)", ftLargeint, {{"b'0'", "0"}, {"b'1'", "1"}}},
      // the server sends bits as big-endian bytes
      {"BIT(9)", ftLargeint, {{"b'100000001'", "257"}, {"b'111111111'", "511"}}},
      {"BIT(63)",
       ftLargeint,
       {{"0x4000000000000001", "4611686018427387905"},
        {"0x7FFFFFFFFFFFFFFF", "9223372036854775807"}}},
      {"BIT(64)",
       ftFMTBcd,
       {{"0", "0"},
        {"1", "1"},
        {"0x8000000000000000", "9223372036854775808"},
        {"0xFFFFFFFFFFFFFFFF", "18446744073709551615"}}},
      {"DECIMAL(65,30)",
       ftFMTBcd,
       {{nines35 + "." + nines30, nines35 + "," + nines30},
        {"-" + nines35 + "." + nines30, "-" + nines35 + "," + nines30},
        {"0." + tiny30, "0," + tiny30},
        {"-0." + tiny30, "-0," + tiny30}}},
      // FLOAT reaches the client as six significant digits
      {"FLOAT",
       ftFloat,
       {{"-3.40282e38", "-3.40282e+38"},
        {"3.40282e38", "3.40282e+38"},
        {"1.17549e-38", "1.17549e-38"}}},
      {"DOUBLE",
       ftFloat,
       {{"-1.7976931348623157e308", "-1.7976931348623157e+308"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"2.2250738585072014e-308", "2.2250738585072014e-308"},
        {"4.9406564584124654e-324", "5e-324"},
        {"-0e0", "0"}}}, // the server sends no negative zero
      // a time alone counts from the day TDateTime counts from, before it when negative
      {"TIME(6)",
       ftTimeStamp,
       {{"'00:00:00'", "1899-12-30 00:00:00.000"},
        {"'23:59:59.5'", "1899-12-30 23:59:59.500"},
        {"'838:59:59.999999'", "1900-02-02 22:59:59.999"},
        {"'-838:59:59.999999'", "1899-11-25 01:00:00.001"}}},
      {"DATE",
       ftTimeStamp,
       {{"'0001-01-01'", "0001-01-01 00:00:00.000"},
        {"'9999-12-31'", "9999-12-31 00:00:00.000"},
        {"'0000-00-00'", "NULL"}}},
      {"DATETIME(6)",
       ftTimeStamp,
       {{"'0001-01-01 00:00:00'", "0001-01-01 00:00:00.000"},
        {"'9999-12-31 23:59:59.999999'", "9999-12-31 23:59:59.999"},
        {"'0000-00-00 00:00:00'", "NULL"}}},
      {"TIMESTAMP(3) NULL",
       ftTimeStamp,
       {{"'1970-01-01 00:00:01'", "1970-01-01 00:00:01.000"},
        {"'2038-01-19 03:14:07.999'", "2038-01-19 03:14:07.999"},
        {"'0000-00-00 00:00:00'", "NULL"}}},
  };
  // Columns are named c0, c1 and so on in list order. rows becomes the longest value list, 5 here
  // from DOUBLE, so ids run from 0 to 4.
  std::string create = "CREATE TABLE limits (id INT PRIMARY KEY";
  std::size_t rows = 0;
  for (std::size_t c = 0; c < std::size(columns); ++c) {
    create += ", c" + std::to_string(c) + " " + columns[c].type;
    rows = std::max(rows, columns[c].values.size());
  }
  std::string insert = "INSERT INTO limits VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    // Each row starts with its id, then holds each column's r-th literal, or NULL once that
    // column's values run out.
    insert += (r ? ", (" : "(") + std::to_string(r);
    for (const auto& column : columns)
      insert += ", " + (r < column.values.size() ? column.values[r].first : std::string("NULL"));
    insert += ")";
  }
  Admin().ResetTestDatabase({create + ")"});
  // TIMESTAMP keeps UTC: the same zone in and out gives the limits back whatever the server's
  connection.ExecuteDirect("SET time_zone = '+00:00'");
  // The insert runs on the same connection after the SET, because time_zone holds per session.
  connection.ExecuteDirect(insert);

  query.SetCommandText("SELECT * FROM limits ORDER BY id");
  query.Open();
  ASSERT_EQ(query.RecordCount(), static_cast<int>(rows));
  for (std::size_t c = 0; c < std::size(columns); ++c) {
    SCOPED_TRACE(columns[c].type);
    const TField& field = query.FieldByName("c" + std::to_string(c));
    // INT UNSIGNED widens to ftLargeint. BIGINT UNSIGNED and BIT(64) become ftFMTBcd because their
    // top values exceed the signed 64-bit range, while BIT(63) still fits ftLargeint.
    EXPECT_EQ(field.DataType(), columns[c].fieldType);
    // Only the two unsigned 64-bit types start with B among the ftFMTBcd columns. Their fields
    // need precision 20, the digit count of 18446744073709551615, and scale 0.
    if (field.DataType() == ftFMTBcd && std::string_view(columns[c].type).starts_with("B")) {
      EXPECT_EQ(query.FieldDefs().Find(field.FieldName())->Precision(), 20);
      EXPECT_EQ(field.Size(), 0);
    }
    // The field reference stays the same while the cursor moves, so each column rewinds and walks
    // every row.
    query.First();
    for (std::size_t r = 0; r < rows; ++r, query.Next()) {
      const std::string expected =
          r < columns[c].values.size() ? columns[c].values[r].second : "NULL";
      // Zero dates such as '0000-00-00' are expected to read as NULL.
      EXPECT_EQ(Shown(field), expected) << "row " << r;
    }
  }
}

TEST_F(SQLValuesTest, ADateWithZeroPartsIsRefusedNamingItsColumnAndValue) {
  Admin().ResetTestDatabase({"CREATE TABLE dates (id INT, day DATE)",
                             "INSERT INTO dates VALUES (1, '2024-05-01'), (2, '2024-05-00')"});
  query.SetCommandText("SELECT id, day FROM dates ORDER BY id");
  try {
    // Open must throw on the second row's zero day instead of producing a data set.
    query.Open();
    ADD_FAILURE() << "a date with a zero day was read as " << Shown(query.FieldByName("day"));
  } catch (const EDatabaseError& error) {
    // The message must name both the column and the raw value, so the bad row can be found.
    EXPECT_NE(error.Message().find("day"), AnsiString::npos) << error.what();
    EXPECT_NE(error.Message().find("2024-05-00"), AnsiString::npos) << error.what();
  }
  EXPECT_FALSE(query.Active());
  // the refused result left nothing behind on the session
  query.SetCommandText("SELECT id FROM dates WHERE day = '2024-05-01'");
  // Reopening on the same connection shows that the refused result was fully consumed.
  query.Open();
  EXPECT_EQ(query.FieldByName("id").AsInteger(), 1);
}

} // namespace

namespace {

// Filters meet the server's 0/1 Booleans: each expression gives on each row what the server's own
// SELECT gives for it.
TEST_F(SQLValuesTest, BooleansMeetNumbersInExpressionsAsOnTheServer) {
  struct Row {
    std::optional<int> flag;
    int i;
    double d;
  };
  // The third row's flag is NULL, so expressions that use flag must give NULL on it, matching the
  // server.
  const Row rows[] = {{1, 5, 1.5}, {0, 2, 3.0}, {std::nullopt, 4, 0.5}};
  const char* expressions[] = {"flag = TRUE",       "flag = FALSE",      "flag <> TRUE",
                               "(i > 3) = 1",       "TRUE + 1",          "FALSE < TRUE",
                               "(i > 3) < (d < 2)", "(i > 3) + (d < 2)", "flag * 10 + (d < 2)"};
  // The rows become a derived table of UNION ALL selects. The column n keeps their order, and
  // doubles are written with 15 digits and a point as the separator.
  std::string table;
  for (std::size_t n = 0; n < std::size(rows); ++n)
    table +=
        (n ? " UNION ALL " : "") +
        Format("SELECT %d AS n, %s AS flag, %d AS i, %s AS d",
               {static_cast<int>(n), rows[n].flag ? IntToStr(*rows[n].flag) : AnsiString("NULL"),
                rows[n].i, FloatToStrGeneral(rows[n].d, 15, '.')});
  for (const char* text : expressions) {
    SCOPED_TRACE(text);
    // Close comes before the new command text so that Open runs the next expression.
    query.Close();
    query.SetCommandText(Format("SELECT %s AS v FROM (%s) t ORDER BY n", {text, table}));
    query.Open();
    const TExpression expression(text);
    for (const Row& row : rows) {
      const Variant ours =
          expression.Evaluate([&](std::string_view name) -> std::optional<Variant> {
            if (SameText(name, "flag"))
              return row.flag ? Variant(*row.flag) : Variant::Null();
            return SameText(name, "i") ? Variant(row.i) : Variant(row.d);
          });
      const TField& server = query.FieldByName("v");
      ASSERT_EQ(ours.IsNull(), server.IsNull()) << "row " << row.i;
      if (!ours.IsNull()) {
        // A Boolean result counts as 1 or 0 against the server's number. For example, on the first
        // row flag * 10 + (d < 2) is 10 + 1 = 11.
        const double shown = ours.IsBoolean() ? (ours.AsBoolean() ? 1.0 : 0.0) : ours.AsDouble();
        EXPECT_EQ(shown, server.AsFloat()) << "row " << row.i;
      }
      // Advancing the server cursor with each local row keeps the two in step, since both follow
      // the order of n.
      query.Next();
    }
  }
}

} // namespace
