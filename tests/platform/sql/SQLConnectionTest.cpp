/*
 * Checks how a connection turns its HostName parameter into a first server and ordered fallbacks,
 * including the errors it reports. It also covers how statements, queries and a provider-fed
 * client data set reach a fake session, and how the first table is found in a statement. The
 * fixture installs a factory whose fake sessions share one state, and creates a connection owned
 * by a component. Each test queues answers or failures on that state before acting, then inspects
 * the statements, executions, prepares and connects the state records.
 */
#include "platform/sql/SQLConnection.h"

#include "../../support/FakeSession.h"
#include "platform/db/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

// Every connection made in a test gets a fake session sharing one state.
class SQLConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    TSQLConnection::SetSessionFactory(
        [state = state] { return std::make_unique<TFakeSession>(state); });
    connection = new TSQLConnection(&owner);
  }
  void TearDown() override { TSQLConnection::SetSessionFactory(nullptr); }

  // One row with three text columns; Msg gets no value, so the opened field is null.
  static TDataPacket Header(const char* title) {
    TDataPacket packet;
    packet.Columns = {{"UserGUID", ftString, 38}, {"Title", ftString, 150}, {"Msg", ftMemo}};
    packet.Records.Reset({TStorage::Text, TStorage::Text, TStorage::Text});
    packet.Records.Append({{false, 0, 0, "{A}"}, {false, 0, 0, title}, {}});
    return packet;
  }

  std::shared_ptr<TFakeSessionState> state = std::make_shared<TFakeSessionState>();
  TComponent owner{nullptr};
  TSQLConnection* connection = nullptr;
};

TEST_F(SQLConnectionTest, HostNameCarriesAnOptionalPort) {
  const struct {
    const char* hostName;
    const char* host;
    unsigned port;
  } cases[] = {{"127.0.0.1:3306", "127.0.0.1", 3306},
               {"db.zaklad:3307", "db.zaklad", 3307},
               {"serwer", "serwer", 3306},
               {"", "127.0.0.1", 3306}};
  for (const auto& c : cases) {
    connection->Params().SetValue("HostName", c.hostName);
    const TConnectParams params = connection->ConnectParams();
    EXPECT_EQ(params.Host, c.host) << c.hostName;
    EXPECT_EQ(params.Port, c.port) << c.hostName;
  }
  // Params take name=value lines separated by CRLF. Port 99999 is above 65535, so ConnectParams
  // throws until HostName is corrected.
  connection->Params().SetText("HostName=h:99999\r\nDataBase=tovan\r\nUser_Name=kem\r\n"
                               "Password=trewopinu$%\r\nLocaleCode=1045\r\n");
  EXPECT_THROW(connection->ConnectParams(), EDatabaseError);
  connection->Params().SetValue("HostName", "h:3306");
  EXPECT_EQ(connection->ConnectParams().Password, "trewopinu$%");
  EXPECT_EQ(connection->ConnectParams().User, "kem");
}

TEST(HostList, NamesTheServersInTheOrderTheyAreTried) {
  using Hosts = std::vector<THostAddress>;
  const struct {
    const char* hostName;
    Hosts hosts;
  } cases[] = {
      {"127.0.0.1:3307,127.0.0.1:3308,127.0.0.1:3309",
       {{"127.0.0.1", 3307}, {"127.0.0.1", 3308}, {"127.0.0.1", 3309}}},
      {"db1.zaklad , db2.zaklad:3310", {{"db1.zaklad", 3306}, {"db2.zaklad", 3310}}},
      {":3307,serwer", {{"127.0.0.1", 3307}, {"serwer", 3306}}},
      {"serwer", {{"serwer", 3306}}},
      {"", {{"127.0.0.1", 3306}}},
      {"::1,[fe80::2]:3307,[::3]", {{"::1", 3306}, {"fe80::2", 3307}, {"::3", 3306}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseHostList(c.hostName), c.hosts) << c.hostName;
}

TEST(HostList, RefusesAnEmptyServerOrABadPortNamingIt) {
  const struct {
    const char* hostName;
    const char* named;
  } cases[] = {
      {"a:3307,,b:3308", "Pusta pozycja na liście serwerów w parametrze HostName: a:3307,,b:3308"},
      {"a:3307,", "Pusta pozycja"},
      {" ,a:3307", "Pusta pozycja"},
      {"a:3307,b:0", "Niepoprawny port w parametrze HostName: b:0"},
      {"a:x,b:3308", "Niepoprawny port w parametrze HostName: a:x"},
      {"a:3307,b:", "Niepoprawny port w parametrze HostName: b:"},
      {"a:65536", "Niepoprawny port w parametrze HostName: a:65536"},
      {"[::1]:x", "Niepoprawny port w parametrze HostName: [::1]:x"},
      {"[::1", "Niepoprawny adres w parametrze HostName: [::1"},
      {"[::1]3307", "Niepoprawny adres w parametrze HostName: [::1]3307"},
  };
  for (const auto& c : cases)
    try {
      ParseHostList(c.hostName);
      ADD_FAILURE() << c.hostName << " was taken";
    } catch (const EDatabaseError& error) {
      // Matches a substring, so short expectations such as "Pusta pozycja" only check the kind of
      // error.
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
}

TEST_F(SQLConnectionTest, AListOfServersReachesTheSessionFirstOneFirst) {
  connection->Params().SetValue("HostName", "127.0.0.1:3307,127.0.0.1:3308,db3:3309");
  const TConnectParams params = connection->ConnectParams();
  EXPECT_EQ(params.Host, "127.0.0.1");
  EXPECT_EQ(params.Port, 3307u);
  // The first entry becomes Host and Port, and the rest go to OtherHosts in order.
  EXPECT_EQ(params.OtherHosts, (std::vector<THostAddress>{{"127.0.0.1", 3308}, {"db3", 3309}}));
}

TEST_F(SQLConnectionTest, StatementsGoToTheSessionAndFailuresKeepTheirNumber) {
  connection->SetConnected(true);
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(connection->ExecuteDirect("CALL p('DLG.Init', '', '', '')"), 1);
  // Makes the next statement fail with 1644. The failed CALL is absent from state->statements,
  // while its error code survives in the exception.
  state->failNext = 1644;
  try {
    connection->ExecuteDirect("CALL p('bad', '', '', '')");
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.ErrorCode(), 1644);
  }
  EXPECT_EQ(state->statements, (std::vector<AnsiString>{"CALL p('DLG.Init', '', '', '')"}));
  connection->Close();
  EXPECT_FALSE(connection->Connected());
  connection->ExecuteDirect("SELECT 1"); // a statement connects when needed
  // One connect from SetConnected, one from the ExecuteDirect after Close.
  EXPECT_EQ(state->connects, 2);
}

TEST_F(SQLConnectionTest, QueryOpensWithTheResultsColumnsAndRows) {
  auto* query = new TSQLDataSet(&owner);
  query->SetSQLConnection(connection);
  query->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  state->answers.push_back(Header("Rama spawana"));
  query->Open();
  ASSERT_EQ(query->Fields().Count(), 3);
  EXPECT_EQ(query->FieldByName("Title").AsString(), "Rama spawana");
  EXPECT_EQ(query->FieldByName("UserGUID").Size(), 38);
  EXPECT_TRUE(query->FieldByName("Msg").IsNull());
  EXPECT_EQ(query->FieldByName("Msg").DataType(), ftMemo);

  // Changing the connection or command text of an open data set throws, but assigning the same
  // connection again is accepted.
  EXPECT_THROW(query->SetSQLConnection(nullptr), EDatabaseError);
  query->SetSQLConnection(connection); // the same value is allowed on an open data set
  EXPECT_THROW(query->SetCommandText("x"), EDatabaseError);
}

TEST_F(SQLConnectionTest, ClientDataSetReadsTheQueryThroughItsProvider) {
  auto* query = new TSQLDataSet(&owner);
  query->SetSQLConnection(connection);
  auto* provider = new TDataSetProvider(&owner);
  provider->SetDataSet(query);
  provider->SetOptions({poAllowCommandText, poRetainServerOrder});
  auto* client = new TClientDataSet(&owner);
  client->SetProvider(provider);
  client->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  state->answers.push_back(Header("Pierwszy"));
  client->Open();
  EXPECT_EQ(client->FieldByName("Title").AsString(), "Pierwszy");
  // The provider opened the query itself and closed it after packing the rows.
  EXPECT_FALSE(query->Active()) << "the provider closes the source it opened";
  client->Close();

  state->failNext = 2013;
  EXPECT_THROW(client->Open(), EDatabaseError);
  EXPECT_FALSE(client->Active());
  state->answers.push_back(Header("Drugi"));
  client->Open(); // the failed open left everything ready for another
  EXPECT_EQ(client->FieldByName("Title").AsString(), "Drugi");
  // The failed open left no statement behind, so only the two successful SELECTs are recorded.
  EXPECT_EQ(state->statements.size(), 2u);
}

TEST(FirstTableAfterFrom, FindsTheTableOutsideQuotesCommentsAndBrackets) {
  const struct {
    const char* statement;
    const char* table;
  } cases[] = {
      {"SELECT * FROM pozycje WHERE id = 1", "pozycje"},
      {"select a from `zlecenia robocze` z", "zlecenia robocze"},
      {"SELECT * FROM tovan.`po``zycje`", "tovan.po`zycje"},
      {"SELECT 'from x' AS f, `from` FROM /* from y */ t1 JOIN t2", "t1"},
      {"SELECT a -- from x\n FROM\tt", "t"},
      {"CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')", ""},
      {"SELECT 1", ""},
      {"SELECT * FROM (SELECT 1) x", ""},
      {"SELECT EXTRACT(YEAR FROM d) AS rok, TRIM(LEADING '0' FROM nr) FROM zlecenia", "zlecenia"},
      {"SELECT (SELECT MAX(id) FROM pozycje) AS m, a FROM zlecenia", "zlecenia"},
      {"SELECT SUBSTRING(nr FROM 2)) FROM zlecenia", "zlecenia"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstTableAfterFrom(c.statement), c.table) << c.statement;
}

TEST_F(SQLConnectionTest, AQueryResolvesInOneTransactionPreparingEachTextOnce) {
  auto* query = new TSQLDataSet(&owner);
  query->SetSQLConnection(connection);
  query->SetCommandText("SELECT * FROM t");
  EXPECT_EQ(query->PSGetTableName(), "t");
  query->PSStartTransaction();
  EXPECT_TRUE(connection->InTransaction());
  const TParams one{{ftInteger, {false, 1, 0, {}}}};
  const TParams two{{ftInteger, {false, 2, 0, {}}}};
  // The first UPDATE affects one row and the second none; PSExecuteStatement returns those counts.
  state->matched = {1, 0};
  EXPECT_EQ(query->PSExecuteStatement("UPDATE t SET a = ?", one), 1);
  EXPECT_EQ(query->PSExecuteStatement("UPDATE t SET a = ?", two), 0);
  EXPECT_EQ(query->PSExecuteStatement("INSERT INTO t (a) VALUES (?)", one), 1);
  EXPECT_EQ(query->PSLastInsertId(), 1);
  query->PSEndTransaction(true);
  EXPECT_FALSE(connection->InTransaction());
  ASSERT_EQ(state->executions.size(), 3u);
  // Two prepares for three executions: the repeated UPDATE text is prepared once and run with new
  // parameters.
  EXPECT_EQ(state->prepares, 2);
  EXPECT_EQ(state->executions[1].params[0].Value.Int, 2);
  EXPECT_EQ(state->statements, (std::vector<AnsiString>{"START TRANSACTION", "COMMIT"}));

  TClientDataSet memory(nullptr);
  // A client data set with no provider has no database on which to start a transaction.
  EXPECT_THROW(memory.PSStartTransaction(), EDatabaseError) << "no database behind it";
}

} // namespace
