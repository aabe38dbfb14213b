/*
 * Tests writing a TClientDataSet's change log back to a real MySQL-dialect table through a
 * TDataSetProvider. Each test resets the table to three rows, opens a Client wiring connection,
 * query, provider and client data set in that order, logs edits, deletes and inserts, then calls
 * ApplyUpdates and compares the stored rows, read by a fresh Client, with the client's own view.
 * The cases cover each update mode, another session's change, the maxErrors limit, a duplicate
 * key, and a connection cut mid-apply.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/sql/SQLConnection.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"

#include <gtest/gtest.h>
#include <string>

// A client data set's changes written to a real table through its provider.
namespace {

// Every column after id is nullable, so rows can hold NULL old values for the WHERE clauses to
// match.
constexpr const char* kTable =
    "CREATE TABLE pozycje (id INT AUTO_INCREMENT PRIMARY KEY, nazwa VARCHAR(60) NULL,"
    " opis MEDIUMTEXT NULL, kwota DECIMAL(18,4) NULL, liczba DOUBLE NULL, mala FLOAT NULL,"
    " dzien DATE NULL, chwila DATETIME NULL)";
// Row 1 fills every column, row 2 only the name, row 3 only kwota, whose value the conflict test
// checks.
const AnsiString kRows =
    "INSERT INTO pozycje VALUES (1, 'Łódź', 'opis', 1.1, 0.1, 1.1, '2026-01-02',"
    " '2026-01-02 03:04:05'), (2, 'pusty', NULL, NULL, NULL, NULL, NULL, NULL),"
    " (3, 'trzeci', NULL, 3, NULL, NULL, NULL, NULL)"_a;

// One client over the table, on a connection of its own (through a proxy when given a port).
struct Client {
  // Each component is bound to the one before it before Open; id is then marked as the key used in
  // WHERE and as auto-incremented, so key-only updates find rows by it and inserted rows take
  // their id from the server.
  explicit Client(unsigned port = DemoServerPort()) {
    const TConnectParams params = TestParams(port);
    connection.Params().SetValue("HostName", params.Host + ":" + std::to_string(params.Port));
    connection.Params().SetValue("DataBase", params.Database);
    connection.Params().SetValue("User_Name", params.User);
    connection.Params().SetValue("Password", params.Password);
    query.SetSQLConnection(&connection);
    provider.SetDataSet(&query);
    provider.SetOptions({poAllowCommandText});
    data.SetProvider(&provider);
    data.SetCommandText("SELECT * FROM pozycje ORDER BY id");
    data.Open();
    data.FieldByName("id").SetProviderFlags({pfInUpdate, pfInWhere, pfInKey});
    data.FieldByName("id").SetAutoGenerateValue(arAutoInc);
  }
  // A failed ASSERT here returns only from Go; the test goes on.
  void Go(int id) { ASSERT_TRUE(data.Locate("id", id, {})) << id; }
  // Every row as text, each field's value shown.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // Moves the cursor, so callers must Go to a record again afterwards.
    for (data.First(); !data.Eof(); data.Next()) {
      std::string row;
      for (const TField* field : data.Fields())
        row += (field->IsNull() ? AnsiString("NULL") : field->AsString()) + "|";
      rows.push_back(row);
    }
    return rows;
  }

  TSQLConnection connection{nullptr};
  TSQLDataSet query{nullptr};
  TDataSetProvider provider{nullptr};
  TClientDataSet data{nullptr};
};

class ResolverServerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Recreates the table and its three rows before each test.
    Admin().ResetTestDatabase({kTable, kRows});
  }
  // A fresh Client reads what the server stores, apart from the test's own client and its log.
  std::vector<std::string> Stored() { return Client().Rows(); }
};

TEST_F(ResolverServerTest, EachModeWritesInsertsEditsAndDeletesExactly) {
  // The name holds quotes, a backslash, percent, a semicolon, a comment marker and Polish letters
  // to test quoting; the 100000-byte text needs the MEDIUMTEXT column.
  const AnsiString tricky = "' \\ \" % ; -- Zażółć gęślą jaźń"_a;
  const AnsiString longText(100000, "ś"_a[0]);
  for (const TUpdateMode mode : {upWhereAll, upWhereChanged, upWhereKeyOnly}) {
    // Reset per mode so each starts from the same three rows.
    Admin().ResetTestDatabase({kTable, kRows});
    Client client;
    client.provider.SetUpdateMode(mode);
    TClientDataSet& data = client.data;
    client.Go(1); // FLOAT 1.1 and the other old values find it
    data.Edit();
    data.FieldByName("nazwa").SetAsString(tricky);
    data.FieldByName("opis").SetAsString(longText);
    // A large negative amount with all four decimal places must survive DECIMAL(18,4) exactly.
    data.FieldByName("kwota").SetAsString("-12345678901234,5678");
    data.FieldByName("liczba").SetAsFloat(1e-300);
    data.FieldByName("mala").SetAsFloat(2.5);
    data.FieldByName("dzien").SetAsDateTime(EncodeDate(2026, 12, 13));
    data.FieldByName("chwila").SetAsDateTime(EncodeDateTime(2026, 12, 13, 23, 59, 58, 0));
    data.Post();
    client.Go(2); // Null old values find it
    data.Edit();
    data.FieldByName("opis").SetAsString("był pusty"_a);
    data.Post();
    client.Go(3);
    data.Delete();
    data.Append();
    data.FieldByName("nazwa").SetAsString(tricky);
    data.FieldByName("dzien").SetAsDateTime(EncodeDate(2000, 2, 29));
    data.Post();
    // The argument 0 allows no errors; the result is the error count.
    ASSERT_EQ(data.ApplyUpdates(0), 0) << mode;
    EXPECT_EQ(data.ChangeCount(), 0);
    // Rows 1 to 3 exist, so the inserted row gets id 4.
    EXPECT_EQ(data.FieldByName("id").AsInteger(), 4) << "the new id comes back";
    EXPECT_EQ(Stored(), client.Rows()) << mode;
  }
}

TEST_F(ResolverServerTest, AnotherSessionsChangeIsAConflictExceptByKey) {
  const struct {
    TUpdateMode mode;
    int maxErrors;
    int errors;
    int changesLeft;
  } cases[] = {
      {upWhereAll, -1, 1, 1},
      {upWhereAll, 0, 1, 2},
      {upWhereChanged, -1, 1, 1},
      {upWhereKeyOnly, -1, 0, 0},
  };
  // Both change-based modes put row 1's old kwota in WHERE and miss the changed row, giving one
  // error; key-only finds it by id and overwrites. With no limit (-1) row 3 is written and one
  // change stays logged; with limit 0 the single error exceeds it, nothing commits, and both
  // changes stay.
  for (const auto& c : cases) {
    Admin().ResetTestDatabase({kTable, kRows});
    Client client;
    client.provider.SetUpdateMode(c.mode);
    TClientDataSet& data = client.data;
    // Another session changes row 1's kwota before the client writes its own change.
    Admin().Session().Execute("UPDATE tovan_test.pozycje SET kwota = 9 WHERE id = 1");
    for (const int id : {1, 3}) { // the conflict comes first, another record after it
      client.Go(id);
      data.Edit();
      data.FieldByName("kwota").SetAsString("7");
      data.Post();
    }
    EXPECT_EQ(data.ApplyUpdates(c.maxErrors), c.errors) << c.mode << " " << c.maxErrors;
    EXPECT_EQ(data.ChangeCount(), c.changesLeft) << c.mode << " " << c.maxErrors;
    // The apply commits when there is no limit or the errors stay within it; row 3 then shows 7,
    // otherwise its original 3.
    const bool committed = c.maxErrors < 0 || c.errors <= c.maxErrors;
    Client check;
    check.Go(3);
    EXPECT_EQ(check.data.FieldByName("kwota").AsString(), committed ? "7" : "3");
  }
}

// Another session has already stored the very value the client writes, so the key-only update
// changes nothing on the server yet must count as success.
TEST_F(ResolverServerTest, RewritingARowsOwnValueIsNoConflict) {
  Client client;
  client.provider.SetUpdateMode(upWhereKeyOnly);
  Admin().Session().Execute("UPDATE tovan_test.pozycje SET nazwa = 'to samo' WHERE id = 2");
  client.Go(2);
  client.data.Edit();
  client.data.FieldByName("nazwa").SetAsString("to samo");
  client.data.Post();
  EXPECT_EQ(client.data.ApplyUpdates(0), 0);
  EXPECT_EQ(client.data.ChangeCount(), 0);
}

// The first insert reuses id 1 and fails; the second still gets written, so one error remains and
// the table holds four rows.
TEST_F(ResolverServerTest, ADuplicateKeyIsARecordError) {
  Client client;
  client.data.Append();
  client.data.FieldByName("id").SetAsInteger(1);
  client.data.Post();
  client.data.Append();
  client.data.FieldByName("nazwa").SetAsString("nowy");
  client.data.Post();
  EXPECT_EQ(client.data.ApplyUpdates(-1), 1);
  EXPECT_EQ(client.data.ChangeCount(), 1) << "the duplicate stays logged";
  EXPECT_EQ(Stored().size(), 4u);
}

// FaultProxy stands between client and server so the connection can be cut during the apply.
TEST_F(ResolverServerTest, ACutConnectionCommitsNothingAndKeepsTheLog) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  Client client(proxy.Port());
  const std::vector<std::string> before = Stored();
  client.Go(1);
  client.data.Edit();
  client.data.FieldByName("nazwa").SetAsString("zmieniona");
  client.data.Post();
  client.data.Append();
  client.data.FieldByName("nazwa").SetAsString("nowy");
  client.data.Post();
  // The insert reaches the server, its answer never comes back.
  proxy.CutOnNextRequest(true, "INSERT");
  // The edit before the insert is not kept either, so the changes are committed together or not at
  // all, and the log keeps both.
  EXPECT_THROW(client.data.ApplyUpdates(-1), EDatabaseError);
  EXPECT_EQ(client.data.ChangeCount(), 2);
  EXPECT_EQ(Stored(), before) << "nothing committed";

  // The same client applies again with the log intact, and each change lands once.
  EXPECT_EQ(client.data.ApplyUpdates(-1), 0);
  EXPECT_EQ(client.data.ChangeCount(), 0);
  EXPECT_EQ(Stored(), client.Rows()) << "each change once";
}

} // namespace
