#include "platform/rtl/Format.h"
#include "platform/sql/SQLSession.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"
#include "support/ThrowawayServer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <tuple>

// Faults between the terminal's session and the server: every one ends in an error or a
// success, never a hang, and no statement reaches the server twice.
namespace {

std::atomic<int> serial{0};

// A code no other test sends, so the call log can count it.
AnsiString UniqueCode(const char* what) {
  return Format("fault-%s-%d-%d", {what, static_cast<int>(::getpid()), ++serial});
}

AnsiString PutCode(const AnsiString& code) {
  return Format("CALL pr_k_zad_barcode('DLG.put.code', '%s', '', '')", {code});
}

class SQLFaultTest : public DatabaseTest {
 protected:
  std::unique_ptr<ISQLSession> Through(FaultProxy& proxy, TConnectParams params = DemoParams()) {
    params.Port = proxy.Port();
    return ConnectSession(params);
  }
};

// Shortens the read timeout of the sessions connected meanwhile.
class ScopedReadTimeout {
 public:
  explicit ScopedReadTimeout(unsigned seconds) : saved_(SessionTimeouts()) {
    SessionTimeouts().Read = seconds;
  }
  ~ScopedReadTimeout() { SessionTimeouts() = saved_; }

 private:
  TSessionTimeouts saved_;
};

enum class Statement { Execute, Query };

void RunStatement(ISQLSession& session, Statement statement, std::string_view text) {
  if (statement == Statement::Execute)
    session.Execute(text);
  else
    session.Query(text, false);
}

TEST_F(SQLFaultTest, ConnectionCutWhileIdleIsConnectedAnew) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  auto session = Through(proxy);
  const AnsiString before = UniqueCode("idle-before"), after = UniqueCode("idle-after");
  session->Execute(PutCode(before));
  proxy.CutAll();
  // Idle: a connection that answered moments ago is not asked whether it is alive; one quiet for
  // a moment is.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session->Execute(PutCode(after));
  EXPECT_EQ(Admin().CountValue(before, Marker()), 1);
  EXPECT_EQ(Admin().CountValue(after, Marker()), 1);
  EXPECT_EQ(proxy.AcceptedConnections(), 2u);
}

TEST_F(SQLFaultTest, ConnectionCutDuringAStatementIsReportedNotResent) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  auto session = Through(proxy);
  const struct {
    bool reachesServer;
    const char* what;
  } cases[] = {{true, "answer-lost"}, {false, "request-lost"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AnsiString lost = UniqueCode(c.what), next = UniqueCode("next");
    proxy.CutOnNextRequest(c.reachesServer, std::string(lost));
    try {
      session->Execute(PutCode(lost));
      ADD_FAILURE() << "the cut statement reported success";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.ErrorCode(), 2013) << error.what();
    }
    session->Execute(PutCode(next));
    EXPECT_EQ(Admin().CountValue(lost, Marker()), c.reachesServer ? 1 : 0);
    EXPECT_EQ(Admin().CountValue(next, Marker()), 1);
  }
}

// A port nothing listens on: a proxy's, once the proxy is gone.
unsigned ClosedPort() {
  return FaultProxy("127.0.0.1", DemoServerPort()).Port();
}

// A cluster in small: servers in front of the demo server that tests take away.
TEST_F(SQLFaultTest, AServerThatIsDownIsPassedOverForTheNextInTheList) {
  // A server that refuses, and one that accepts and at once resets (a node shutting down).
  auto resetting = std::make_unique<FaultProxy>("127.0.0.1", ClosedPort());
  for (const unsigned down : {ClosedPort(), resetting->Port()}) {
    FaultProxy next("127.0.0.1", DemoServerPort());
    TConnectParams params = DemoParams();
    params.Port = down;
    params.OtherHosts = {{"127.0.0.1", next.Port()}};
    const AnsiString code = UniqueCode("passed-over");
    ConnectSession(params)->Execute(PutCode(code));
    EXPECT_EQ(Admin().CountValue(code, Marker()), 1);
    EXPECT_EQ(next.AcceptedConnections(), 1u);
  }
}

TEST_F(SQLFaultTest, AServerStoppedIsReplacedByTheNextWithoutResending) {
  const struct {
    bool duringACall;
    const char* what;
  } cases[] = {{false, "idle"}, {true, "during-a-call"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto first = std::make_unique<FaultProxy>("127.0.0.1", DemoServerPort());
    FaultProxy second("127.0.0.1", DemoServerPort());
    TConnectParams params = DemoParams();
    params.Port = first->Port();
    params.OtherHosts = {{"127.0.0.1", second.Port()}};
    auto session = ConnectSession(params);
    const AnsiString before = UniqueCode(c.what), lost = UniqueCode(c.what),
                     after = UniqueCode(c.what);
    session->Execute(PutCode(before));
    if (c.duringACall) {
      // The server ran the call and went down before its answer left.
      first->CutOnNextRequest(true, std::string(lost));
      EXPECT_THROW(session->Execute(PutCode(lost)), EDatabaseError);
      EXPECT_EQ(Admin().CountValue(lost, Marker()), 1);
    }
    first.reset();
    // The next code comes after a pause, as a worker's does (see ConnectionCutWhileIdle...).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session->Execute(PutCode(after));
    EXPECT_EQ(Admin().CountValue(before, Marker()), 1);
    EXPECT_EQ(Admin().CountValue(after, Marker()), 1);
    EXPECT_EQ(second.AcceptedConnections(), 1u);
  }
}

TEST_F(SQLFaultTest, AllServersDownFailAsTheFirstAloneDoes) {
  TConnectParams one = DemoParams();
  one.Port = ClosedPort();
  TConnectParams all = one;
  all.OtherHosts = {{"127.0.0.1", ClosedPort()}, {"127.0.0.1", ClosedPort()}};
  const auto failure = [](const TConnectParams& params) {
    try {
      MakeMariaDBSession()->Connect(params);
    } catch (const EDatabaseError& error) {
      return std::tuple(error.Message(), error.ErrorCode(), error.Failure());
    }
    ADD_FAILURE() << "connected to a closed port";
    return std::tuple(AnsiString(), 0, TDatabaseFailure::Other);
  };
  const auto alone = failure(one);
  EXPECT_EQ(std::get<TDatabaseFailure>(alone), TDatabaseFailure::Connection);
  EXPECT_EQ(failure(all), alone);
}

TEST_F(SQLFaultTest, FrozenServerGivesAnErrorWithinTheTimeouts) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  auto session = Through(proxy);
  session->Execute(PutCode(UniqueCode("warm")));
  const AnsiString frozen = UniqueCode("frozen"), thawed = UniqueCode("thawed");
  proxy.Freeze(true);
  EXPECT_THROW(session->Execute(PutCode(frozen)), EDatabaseError); // the read timeout ends it
  proxy.Freeze(false);
  session->Execute(PutCode(thawed));
  // the frozen statement's outcome is unknown: it may arrive late, but never twice
  EXPECT_LE(Admin().CountValue(frozen, Marker()), 1);
  EXPECT_EQ(Admin().CountValue(thawed, Marker()), 1);
}

// About 8 MB of rows: far more than arrives in one piece. (The server recurses 1000 times at
// most.)
constexpr const char* kLargeResult =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
    "SELECT i, REPEAT('x', 8000) AS filler FROM n";

TEST_F(SQLFaultTest, ConnectionLostWhileRowsArriveIsReportedAndConnectedAnew) {
  const ScopedReadTimeout shortRead(1);
  for (const auto fault : {FaultProxy::Fault::Cut, FaultProxy::Fault::Freeze})
    for (const auto statement : {Statement::Execute, Statement::Query}) {
      SCOPED_TRACE(testing::Message() << (fault == FaultProxy::Fault::Cut ? "cut" : "frozen")
                                      << (statement == Statement::Execute ? " Execute" : " Query"));
      FaultProxy proxy("127.0.0.1", DemoServerPort());
      auto session = Through(proxy, TestParams());
      proxy.FaultAfterBytesToClient(256 * 1024, fault);
      try {
        RunStatement(*session, statement, kLargeResult);
        ADD_FAILURE() << "the broken result reported success";
      } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.ErrorCode(), 2013) << error.what();
      }
      proxy.Freeze(false);
      EXPECT_EQ(session->Query("SELECT 42", false).Records.RecordCount(), 1);
      EXPECT_EQ(proxy.AcceptedConnections(), 2u);
    }
}

// A refused value ends the query at once; the connection lost while the later results are
// drained is found before the next statement.
TEST_F(SQLFaultTest, ConnectionLostWhileLaterResultsAreDrainedIsConnectedAnew) {
  Admin().ResetTestDatabase({"CREATE TABLE dates (day DATE)",
                             "INSERT INTO dates VALUES ('2024-05-00')",
                             std::string("CREATE PROCEDURE bad_date_then_rows() BEGIN "
                                         "SELECT day FROM dates; ") +
                                 kLargeResult + "; END"});
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  auto session = Through(proxy, TestParams());
  proxy.FaultAfterBytesToClient(256 * 1024, FaultProxy::Fault::Cut);
  try {
    session->Query("CALL bad_date_then_rows()", false);
    ADD_FAILURE() << "the refused value reported success";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(error.Message().find("2024-05-00"), AnsiString::npos) << error.what();
  }
  EXPECT_EQ(session->Query("SELECT 42", false).Records.RecordCount(), 1);
  EXPECT_EQ(proxy.AcceptedConnections(), 2u);
}

TEST_F(SQLFaultTest, AnErrorAfterRowsFailsTheStatementAndLeavesTheSessionReady) {
  Admin().ResetTestDatabase({"CREATE PROCEDURE rows_then_error() BEGIN "
                             "SELECT 1 AS n UNION ALL SELECT 2; "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'po wierszach'; END"});
  auto session = ConnectSession(TestParams());
  const struct {
    const char* statement;
    int errorCode;
  } cases[] = {
      {"CALL rows_then_error()", 1644},
      // the subquery fails at row 901, after some 90 kB of rows went out
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
       "SELECT i, REPEAT('x', 100) AS filler, (SELECT 1 UNION SELECT 2 FROM DUAL WHERE i > 900) "
       "AS s FROM n",
       1242},
  };
  for (const auto& c : cases)
    for (const auto statement : {Statement::Execute, Statement::Query}) {
      SCOPED_TRACE(testing::Message()
                   << c.statement << (statement == Statement::Execute ? " Execute" : " Query"));
      try {
        RunStatement(*session, statement, c.statement);
        ADD_FAILURE() << "the failed statement reported success";
      } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.ErrorCode(), c.errorCode) << error.what();
      }
      EXPECT_EQ(session->Query("SELECT 42", false).Records.RecordCount(), 1);
    }
}

// A server that switches every new session to another character set (init_connect) would hand
// the terminal's Windows-1250 texts to the wrong code page.
TEST(SQLFault, ASessionTheServerDoesNotTalkCp1250ToIsRefused) {
  ThrowawayServer& server = ThrowawayServer::Shared();
  DatabaseAdmin admin(server.Port());
  admin.Session().Execute("SET GLOBAL init_connect = 'SET NAMES latin2'");
  struct Restore {
    DatabaseAdmin& admin;
    ~Restore() {
      try {
        admin.Session().Execute("SET GLOBAL init_connect = ''");
      } catch (const Exception& error) {
        ADD_FAILURE() << error.what();
      }
    }
  } restore{admin};
  try {
    ConnectSession(DemoParams(server.Port()));
    ADD_FAILURE() << "a latin2 session was taken for cp1250";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(error.Message().find("cp1250"), AnsiString::npos) << error.what();
  }
}

TEST(SQLFault, ServerRestartIsConnectedAnew) {
  ThrowawayServer& server = ThrowawayServer::Shared();
  auto session = ConnectSession(DemoParams(server.Port()));
  const AnsiString before = UniqueCode("restart-before"), after = UniqueCode("restart-after");
  session->Execute(PutCode(before));
  server.Restart();
  session->Execute(PutCode(after));
  DatabaseAdmin admin(server.Port());
  EXPECT_EQ(admin.CountValue(before), 1);
  EXPECT_EQ(admin.CountValue(after), 1);
}

} // namespace
