/*
 * Tests ISQLSession prepared statements against the test database. Small helpers build typed
 * parameter values, and a row read back as the server's own text must match what was bound, byte
 * for byte. The first test also checks affected-row counts and LastInsertId. The second puts a
 * FaultProxy between client and server and checks that cutting the connection ends an open
 * transaction without reconnecting, while a later statement outside any transaction connects
 * again. SetUp resets the database to hold only the wartosci table, so each test starts with no
 * rows.
 */
#include "platform/rtl/DateTime.h"
#include "platform/sql/SQLSession.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"

#include <gtest/gtest.h>
#include <string>

// Prepared statements with typed parameters and transactions against the server.
namespace {

constexpr const char* kTable =
    "CREATE TABLE wartosci (id INT AUTO_INCREMENT PRIMARY KEY, tekst VARCHAR(200) NULL,"
    " opis MEDIUMTEXT NULL, dane BLOB NULL, kwota DECIMAL(20,4) NULL, liczba DOUBLE NULL,"
    " mala FLOAT NULL, dzien DATE NULL, chwila DATETIME(3) NULL, ile BIGINT NULL)";

// The helpers fill TParamValue in aggregate order: Text sets only the text slot, Int only the
// integer slot, Float the floating slot plus the single flag, and Null leaves the value
// default-built.
TParamValue Text(std::string_view text, TFieldType type = ftString) {
  return {type, {false, 0, 0, AnsiString(text)}};
}
TParamValue Int(std::int64_t value, TFieldType type = ftLargeint) {
  return {type, {false, value, 0, {}}};
}
// single marks the value as single precision, which the UPDATE test needs to match a FLOAT column.
TParamValue Float(double value, bool single = false) {
  return {ftFloat, {false, 0, value, {}}, single};
}
TParamValue Null(TFieldType type) {
  return {type, {}};
}

class SQLStatementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Admin().ResetTestDatabase({kTable});
  }

  // The row's columns as the server writes them in text.
  std::vector<std::string> Row(ISQLSession& session, std::int64_t id) {
    // HEX and the CASTs make the blob and temporal columns come back as text. Float columns go
    // through std::to_string, which gives six decimals, so the expected strings are built the same
    // way.
    const TDataPacket packet =
        session.Query("SELECT tekst, opis, HEX(dane), kwota, liczba, mala, CAST(dzien AS CHAR),"
                      " CAST(chwila AS CHAR), ile FROM wartosci "
                      "WHERE id = " +
                          std::to_string(id),
                      false);
    std::vector<std::string> row;
    for (int c = 0; c < packet.Records.ColumnCount(); ++c) {
      TFieldData data;
      // A false return from Get means NULL. The row is taken from the first result row, and at(0)
      // throws if no row has that id.
      if (!packet.Records.Get(packet.Records.Rows().ToVector().at(0), c, data))
        row.push_back("NULL");
      else if (packet.Records.Storage(c) == TStorage::Text)
        row.emplace_back(data.Text);
      else if (packet.Records.Storage(c) == TStorage::Float)
        row.push_back(std::to_string(data.Float));
      else
        row.push_back(std::to_string(data.Int));
    }
    return row;
  }
};

TEST_F(SQLStatementTest, TypedParametersArriveExactlyAndRowsMatchedAreCounted) {
  auto session = ConnectSession(TestParams());
  const AnsiString polish = "' \\ \" % ; -- Zażółć gęślą jaźń"_a;
  const std::string longText(100000, 'x');
  // The four bytes include a NUL, a quote and 0xFF, so the HEX column must read 000127FF, one pair
  // of digits per byte in order.
  const std::string bytes("\0\x01'\xff", 4);
  auto insert = session->Prepare("INSERT INTO wartosci (tekst, opis, dane, kwota, liczba, mala,"
                                 " dzien, chwila, ile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The date column is bound from the time stamp's day number, and the date-time column from its
  // milliseconds. The .456 must survive into DATETIME(3).
  const TTimeStamp moment = DateTimeToTimeStamp(EncodeDateTime(2026, 12, 13, 1, 2, 3, 456));
  EXPECT_EQ(insert->Execute({Text(polish),
                             Text(longText, ftMemo),
                             Text(bytes, ftBlob),
                             Text("-12345678901234.5678", ftFMTBcd),
                             Float(0.1),
                             Float(1.1),
                             Int(moment.Date, ftDate),
                             {ftDateTime, {false, 0, TimeStampToMSecs(moment), {}}},
                             Int(-9223372036854775807LL)}),
            1);
  // The second insert must get the next id, first + 1.
  const std::int64_t first = session->LastInsertId();
  EXPECT_EQ(Row(*session, first),
            (std::vector<std::string>{polish, longText, "000127FF", "-12345678901234.5678",
                                      std::to_string(0.1), std::to_string(1.1), "2026-12-13",
                                      "2026-12-13 01:02:03.456", "-9223372036854775807"}));
  EXPECT_EQ(
      insert->Execute({Null(ftString), Null(ftMemo), Null(ftBlob), Null(ftFMTBcd), Null(ftFloat),
                       Null(ftFloat), Null(ftDate), Null(ftDateTime), Null(ftLargeint)}),
      1);
  EXPECT_EQ(session->LastInsertId(), first + 1);

  auto update = session->Prepare("UPDATE wartosci SET tekst = ? WHERE id = ? AND mala = ?");
  // tekst is rewritten with the value it already holds, yet Execute returns 1, so the count is of
  // rows matched rather than rows changed.
  EXPECT_EQ(update->Execute({Text(polish), Int(first), Float(1.1, true)}), 1)
      << "a FLOAT is found by its single-precision value; its own value rewritten still matches";
  // The double 1.1 differs from the stored single-precision 1.1, so no row matches.
  EXPECT_EQ(update->Execute({Text(polish), Int(first), Float(1.1)}), 0)
      << "as a double it is another number";
}

TEST_F(SQLStatementTest, ALostConnectionEndsTheTransactionAndIsNotConnectedAnew) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  TConnectParams params = TestParams();
  // Pointing the session at the proxy's port lets the test cut the traffic while the server keeps
  // running.
  params.Port = proxy.Port();
  auto session = ConnectSession(params);
  auto insert = session->Prepare("INSERT INTO wartosci (tekst) VALUES (?)");
  session->StartTransaction();
  insert->Execute({Text("pierwszy")});
  // Cuts every connection through the proxy in the middle of the open transaction.
  proxy.CutAll();
  try {
    insert->Execute({Text("drugi")});
    ADD_FAILURE() << "the statement after the cut went through";
  } catch (const EDatabaseError& error) {
    // The failure must be classed as a connection failure, not a statement error.
    EXPECT_EQ(error.Failure(), TDatabaseFailure::Connection) << error.what();
  }
  EXPECT_FALSE(session->InTransaction());
  EXPECT_NO_THROW(session->Rollback()) << "the server rolled back already";
  // A separate direct session sees no rows, so the server rolled back the first insert along with
  // the lost transaction.
  auto check = ConnectSession(TestParams());
  EXPECT_EQ(check->Query("SELECT * FROM wartosci", false).Records.RecordCount(), 0u);

  insert->Execute({Text("później")}); // outside a transaction it connects anew
  // The row from the statement after the cut is visible to the other session, so it ran and was
  // committed on its own.
  EXPECT_EQ(check->Query("SELECT * FROM wartosci", false).Records.RecordCount(), 1u);
}

} // namespace
