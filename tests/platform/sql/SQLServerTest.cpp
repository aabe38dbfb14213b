/*
 * Integration tests that drive a running database server through TSQLConnection and TSQLDataSet.
 * In the first and last tests a stored procedure receives hostile code values and must echo each
 * one back exactly, and ten thousand put-then-select cycles must stay in step. The other two tests
 * check that scratch-table column types map to the expected field types, sizes and limits, and
 * that describing a statement yields the same columns as executing it. SetUp gives every test a
 * connection as the kem user and fails the test when the server cannot be reached. Tests that
 * create tables open a second connection to a separate test database.
 */
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/sql/SQLConnection.h"

#include <gtest/gtest.h>
#include <memory>

// Against the demo server that scripts/test starts on 127.0.0.1:3306.
namespace {

// Fills the parameter list and calls Open, so any connection error reaches the caller as an
// exception: SetUp catches it, and the other tests wrap the call in ASSERT_NO_THROW.
std::unique_ptr<TSQLConnection> Connect(const char* user, const char* password,
                                        const char* database) {
  auto connection = std::make_unique<TSQLConnection>(nullptr);
  connection->Params().SetValue("HostName", "127.0.0.1:3306");
  connection->Params().SetValue("DataBase", database);
  connection->Params().SetValue("User_Name", user);
  connection->Params().SetValue("Password", password);
  connection->Open();
  return connection;
}

// The value goes in raw between single quotes, so any value that may hold a quote must pass
// through Escape first, as MessageAfter does. The last two procedure arguments are always empty.
AnsiString Call(const char* action, const AnsiString& value = "") {
  return Format("CALL pr_k_zad_barcode('%s', '%s', '', '')", {action, value});
}

class SQLServerTest : public testing::Test {
 protected:
  void SetUp() override {
    try {
      kem = Connect("kem", "trewopinu$%", "tovan");
    } catch (const Exception& error) {
      // FAIL in SetUp ends the test before its body runs, so no test uses a null kem.
      FAIL() << "the demo server must run (scripts/db start): " << error.what();
    }
  }

  // The header view's message after sending one code.
  AnsiString MessageAfter(const AnsiString& code) {
    // Escape runs before Call, so the expectations check the escaping and the procedure together.
    // A fresh data set then reads the header view that the put action produced.
    kem->ExecuteDirect(Call("DLG.put.code", kem->Escape(code)));
    TSQLDataSet view(nullptr);
    view.SetSQLConnection(kem.get());
    view.SetCommandText(Call("DLG.Select.view.n"));
    view.Open();
    return view.FieldByName("Msg").AsString();
  }

  std::unique_ptr<TSQLConnection> kem;
};

TEST_F(SQLServerTest, ValuesReachTheProcedureExactly) {
  kem->ExecuteDirect(Call("DLG.Init"));
  AnsiString longCode;
  // Repeats a fragment mixing quotes, a backslash, percent, semicolon and comment markers. The
  // resize then cuts the text to exactly 100000 characters, which may split the last repetition.
  while (longCode.size() < 100000)
    longCode += "Żółć 'x' \\ \"y\" %; -- /* */ "_a;
  longCode.resize(100000);
  // Each code hits one place where quoting can go wrong. The three-argument constructor keeps the
  // embedded NUL, so that code is three bytes long.
  const AnsiString codes[] = {
      "'",
      "\\",
      "\"",
      "%",
      ";",
      "-- komentarz",
      "/* */",
      AnsiString("a\0b", 3),
      "\x01\t\r\n",
      "ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ"_a,
      "x'); DROP TABLE osoby; --",
      longCode,
  };
  for (const AnsiString& code : codes) {
    // Only the first 40 characters go into the trace, so the long code does not flood a failure
    // report.
    SCOPED_TRACE(code.substr(0, 40));
    // The expected message wraps the whole code unchanged, so any byte lost or altered on the way
    // shows as a mismatch.
    EXPECT_EQ(MessageAfter(code), "Nieznany kod: „"_a + code + "”."_a);
  }
  // The empty code gets its own fixed message instead of the wrapped form.
  EXPECT_EQ(MessageAfter(""), "Pusty kod.");
}

TEST_F(SQLServerTest, ColumnTypesMapToFieldsAtTheirLimits) {
  std::unique_ptr<TSQLConnection> test;
  ASSERT_NO_THROW(test = Connect("kem_test", "kem_test_pw", "tovan_test"));
  // Dropping the table first lets the test run again against a database left by an earlier run.
  test->ExecuteDirect("DROP TABLE IF EXISTS typy");
  test->ExecuteDirect(
      "CREATE TABLE typy (t TINYINT, s SMALLINT, i INT, u INT UNSIGNED, b BIGINT, f FLOAT, "
      "d DOUBLE, m DECIMAL(18,4), n DECIMAL(10,0), dt DATE, tm TIME, dtm DATETIME(3), "
      "ts TIMESTAMP NULL, v VARCHAR(150), c CHAR(10), tx TEXT, mt MEDIUMTEXT, bl BLOB, z INT)");
  // Each value sits at its type's limit: minimum signed values, the largest unsigned INT and the
  // largest finite double. The last column is NULL.
  test->ExecuteDirect("INSERT INTO typy VALUES (-128, -32768, -2147483648, 4294967295, "
                      "-9223372036854775808, 1.5, 1.7976931348623157e308, -99999999999999.9999, "
                      "9999999999, '0001-01-01', '23:59:59', '9999-12-31 23:59:59.999', "
                      "'2038-01-19 03:14:07', '"_a +
                      "Żółć"_a + "', 'abc', 'tekst', 'średni"_a + "', X'00FF', NULL)");
  TSQLDataSet query(nullptr);
  query.SetSQLConnection(test.get());
  query.SetCommandText("SELECT * FROM typy");
  query.Open();

  // Size 0 in this table means the size is not checked. Only the two string columns give one.
  const struct {
    const char* name;
    TFieldType type;
    int size;
    AnsiString text;
  } columns[] = {
      {"t", ftInteger, 0, "-128"},
      {"s", ftInteger, 0, "-32768"},
      {"i", ftInteger, 0, "-2147483648"},
      {"u", ftLargeint, 0, "4294967295"},
      {"b", ftLargeint, 0, "-9223372036854775808"},
      {"v", ftString, 150, "Żółć"_a},
      {"c", ftString, 10, "abc"},
      {"tx", ftMemo, 0, "tekst"},
      {"mt", ftMemo, 0, "średni"_a},
      {"bl", ftBlob, 0, AnsiString("\0\xFF", 2)},
  };
  for (const auto& c : columns) {
    SCOPED_TRACE(c.name);
    const TField& field = query.FieldByName(c.name);
    EXPECT_EQ(field.DataType(), c.type);
    if (c.size) {
      EXPECT_EQ(field.Size(), c.size);
    }
    EXPECT_EQ(field.AsString(), c.text);
  }
  EXPECT_EQ(query.FieldByName("f").DataType(), ftFloat);
  EXPECT_EQ(query.FieldByName("f").AsFloat(), 1.5);
  EXPECT_EQ(query.FieldByName("d").AsFloat(), 1.7976931348623157e308);
  // DECIMAL(18,4) becomes ftFMTBcd, with Size holding the scale 4 and the field definition holding
  // the precision 18. DECIMAL(10,0) has scale 0 and still reads 9999999999, past 32 bits, through
  // AsLargeInt.
  EXPECT_EQ(query.FieldByName("m").DataType(), ftFMTBcd);
  EXPECT_EQ(query.FieldByName("m").Size(), 4);
  EXPECT_EQ(query.FieldDefs().Find("m")->Precision(), 18);
  EXPECT_EQ(query.FieldByName("n").Size(), 0);
  EXPECT_EQ(query.FieldByName("n").AsLargeInt(), 9999999999);
  // DATE, TIME, DATETIME and TIMESTAMP all arrive as ftTimeStamp.
  for (const char* name : {"dt", "tm", "dtm", "ts"})
    EXPECT_EQ(query.FieldByName(name).DataType(), ftTimeStamp) << name;
  EXPECT_EQ(query.FieldByName("dt").AsDateTime(), EncodeDate(1, 1, 1));
  EXPECT_EQ(query.FieldByName("dtm").AsDateTime(), EncodeDateTime(9999, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(query.FieldByName("ts").AsDateTime(), EncodeDateTime(2038, 1, 19, 3, 14, 7, 0));
  EXPECT_TRUE(query.FieldByName("z").IsNull());
}

TEST_F(SQLServerTest, ASelectDescribesItsColumnsWithoutRunningAsItsExecutionDoes) {
  std::unique_ptr<TSQLConnection> test;
  ASSERT_NO_THROW(test = Connect("kem_test", "kem_test_pw", "tovan_test"));
  test->ExecuteDirect("DROP TABLE IF EXISTS opisy");
  test->ExecuteDirect(
      "CREATE TABLE opisy (t TINYINT, s SMALLINT UNSIGNED, i INT, u INT UNSIGNED, b BIGINT, "
      "bu BIGINT UNSIGNED, f FLOAT, d DOUBLE, m DECIMAL(18,4), mu DECIMAL(22,2) UNSIGNED, "
      "n DECIMAL(10,0), dt DATE, tm TIME, dtm DATETIME(3), ts TIMESTAMP NULL, y YEAR, "
      "v VARCHAR(150), c CHAR(10), tx TEXT, mt MEDIUMTEXT, bl BLOB, vb VARBINARY(4), "
      "e ENUM('a','b'), bt BIT(5), bw BIT(64))");
  // Two rows are inserted, so the executed result has 2 records while the described one must have
  // 0.
  test->ExecuteDirect("INSERT INTO opisy (i) VALUES (1), (2)");
  for (const char* statement :
       {"SELECT * FROM opisy", "/* opis */ select i + 1 AS k, CONCAT(v, c) AS vc FROM opisy"}) {
    SCOPED_TRACE(statement);
    // The second argument chooses between describing only (true) and running the statement
    // (false). Every column attribute of the two results must match.
    const TDataPacket described = test->Query(statement, true);
    const TDataPacket executed = test->Query(statement, false);
    ASSERT_EQ(described.Columns.size(), executed.Columns.size());
    for (std::size_t i = 0; i < executed.Columns.size(); ++i) {
      const TColumnDef& a = described.Columns[i];
      const TColumnDef& b = executed.Columns[i];
      SCOPED_TRACE(b.Name);
      EXPECT_EQ(a.Name, b.Name);
      EXPECT_EQ(a.DataType, b.DataType);
      EXPECT_EQ(a.Size, b.Size);
      EXPECT_EQ(a.Precision, b.Precision);
      EXPECT_EQ(a.Attributes, b.Attributes);
    }
    EXPECT_EQ(described.Records.RecordCount(), 0u);
    EXPECT_EQ(executed.Records.RecordCount(), 2u);
  }
  // this one fails only when it runs, so its description proves it did not
  const char* failsWhenRun = "SELECT i FROM opisy WHERE i = (SELECT i FROM opisy)";
  EXPECT_EQ(test->Query(failsWhenRun, true).Columns.size(), 1u);
  EXPECT_THROW(test->Query(failsWhenRun, false), EDatabaseError);
  // An unknown column is an error even when the statement is only described.
  EXPECT_THROW(test->Query("SELECT brak FROM opisy", true), EDatabaseError);
  // After the three errors the same session must still answer a query.
  EXPECT_EQ(test->Query("SELECT 1", true).Columns.size(), 1u) << "the session is still usable";
}

TEST_F(SQLServerTest, ManyCallCyclesStayInStep) {
  kem->ExecuteDirect(Call("DLG.Init"));
  TSQLDataSet header(nullptr), people(nullptr);
  for (TSQLDataSet* view : {&header, &people})
    view->SetSQLConnection(kem.get());
  header.SetCommandText(Call("DLG.Select.view.n"));
  people.SetCommandText(Call("DLG.Select.view.p"));
  for (int cycle = 0; cycle < 10000; ++cycle) {
    // Odd cycles put P1001 and even cycles put the other code. For example, cycle 3 gives 3 % 2 =
    // 1, so the people view must then hold exactly one record, and it must hold none after an even
    // cycle.
    kem->ExecuteDirect(Call("DLG.put.code", cycle % 2 ? "P1001" : "<Anuluj>"));
    header.Open();
    people.Open();
    // ASSERT stops at the first cycle that drifts instead of reporting thousands of failures.
    ASSERT_EQ(people.RecordCount(), cycle % 2) << "cycle " << cycle;
    // Closing both data sets makes the next Open run the view queries again.
    header.Close();
    people.Close();
  }
}

} // namespace
