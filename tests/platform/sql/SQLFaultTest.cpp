#include "platform/rtl/Format.h"
#include "platform/sql/SQLSession.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"
#include "support/ThrowawayServer.h"

#include <atomic>
#include <gtest/gtest.h>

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
  std::unique_ptr<ISQLSession> Through(FaultProxy& proxy) {
    TConnectParams params = DemoParams();
    params.Port = proxy.Port();
    return ConnectSession(params);
  }
};

TEST_F(SQLFaultTest, ConnectionCutWhileIdleIsConnectedAnew) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  auto session = Through(proxy);
  const AnsiString before = UniqueCode("idle-before"), after = UniqueCode("idle-after");
  session->Execute(PutCode(before));
  proxy.CutAll();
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
