#include "platform/rtl/Format.h"
#include "platform/sql/SQLConnection.h"
#include "support/DatabaseFixture.h"
#include "support/ThrowawayServer.h"

#include <gtest/gtest.h>
#include <thread>
#include <tuple>

// The plant's server as a cluster, reached through a HostName that lists its nodes.
namespace {

AnsiString PutCode(const AnsiString& code) {
  return Format("CALL pr_k_zad_barcode('DLG.put.code', '%s', '', '')", {code});
}

void UseTerminalAccount(TSQLConnection& connection, const std::string& hostName) {
  connection.Params().SetValue("HostName", hostName);
  connection.Params().SetValue("DataBase", "tovan");
  connection.Params().SetValue("User_Name", "kem");
  connection.Params().SetValue("Password", "trewopinu$%");
}

using Failure = std::tuple<AnsiString, int, TDatabaseFailure>;

Failure FailureOf(TSQLConnection& connection, const AnsiString& statement) {
  try {
    connection.ExecuteDirect(statement);
  } catch (const EDatabaseError& error) {
    return {error.Message(), error.ErrorCode(), error.Failure()};
  }
  ADD_FAILURE() << statement << " went through";
  return {};
}

// Holds the row of the dialogue that received `code` on the node, so the dialogue's next call
// waits there.
void HoldDialogue(DatabaseAdmin& node, const AnsiString& code) {
  node.Session().Execute("START TRANSACTION");
  node.Session().Query("SELECT id FROM tovan.dialogi WHERE id = (SELECT dialog_id FROM "
                       "tovan.dziennik_wywolan WHERE wartosc = '" +
                           node.Session().Escape(code) + "') FOR UPDATE",
                       false);
}

bool CallWaitsForALock(DatabaseAdmin& node) {
  return node.Session()
             .Query("SELECT trx_id FROM information_schema.innodb_trx "
                    "WHERE trx_state = 'LOCK WAIT'",
                    false)
             .Records.RecordCount() > 0;
}

// Cuts the node off from the others and waits until it knows; it keeps running and taking
// sessions. The admin's session stays, to let it back.
void LeaveCluster(DatabaseAdmin& node) {
  node.Session().Execute("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'");
  for (int i = 0; i < 600; ++i) {
    const TDataPacket ready = node.Session().Query("SHOW STATUS LIKE 'wsrep_ready'", false);
    TFieldData value;
    if (ready.Records.Get(ready.Records.Rows()[0], 1, value) && value.Text == "OFF")
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "the node stays ready";
}

void RejoinCluster(DatabaseAdmin& node, ThrowawayCluster& cluster, std::size_t index) {
  node.Session().Execute("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'");
  cluster.StartNode(index); // running: waits until synced
}

// One cluster for the whole story: starting one takes most of the test's time.
TEST(SQLCluster, NodesStoppedOneByOneCostAtMostTheCallTheyCutThenFailAsOneServerDown) {
  ThrowawayCluster cluster;
  TComponent owner(nullptr);
  auto* terminal = new TSQLConnection(&owner);
  UseTerminalAccount(*terminal, cluster.HostList());
  const std::vector<AnsiString> codes = {"before", "after-leaving", "after-idle-stop",
                                         "after-stop-in-call"};
  terminal->ExecuteDirect(PutCode(codes[0]));

  // The first node cut off from the cluster while the terminal is idle: it refuses the next
  // code, and is passed over for the second until it is back.
  DatabaseAdmin leaving(cluster.Node(0).Port());
  LeaveCluster(leaving);
  const Failure refused = FailureOf(*terminal, PutCode("refused"));
  EXPECT_EQ(std::get<TDatabaseFailure>(refused), TDatabaseFailure::Connection);
  terminal->ExecuteDirect(PutCode(codes[1]));
  RejoinCluster(leaving, cluster, 0);

  // The second node stopped while the terminal is idle: the next code goes to the first again.
  cluster.Node(1).Stop();
  terminal->ExecuteDirect(PutCode(codes[2]));

  // The first node stopped while a call waits on it: that call fails, the next goes to the
  // third node.
  {
    DatabaseAdmin first(cluster.Node(0).Port());
    HoldDialogue(first, codes[2]);
    bool callFailed = false;
    std::thread call([&] {
      try {
        terminal->ExecuteDirect(PutCode("cut"));
      } catch (const EDatabaseError&) {
        callFailed = true;
      }
    });
    for (int i = 0; i < 600 && !CallWaitsForALock(first); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cluster.Node(0).Stop();
    call.join();
    EXPECT_TRUE(callFailed);
  }
  terminal->ExecuteDirect(PutCode(codes[3]));

  DatabaseAdmin third(cluster.Node(2).Port());
  for (const AnsiString& code : codes)
    EXPECT_EQ(third.CountValue(code), 1) << code;
  EXPECT_EQ(third.CountValue("refused"), 0);
  EXPECT_LE(third.CountValue("cut"), 1);

  // The whole cluster stopped fails as one server that is down.
  cluster.Stop();
  auto* alone = new TSQLConnection(&owner);
  UseTerminalAccount(*alone, "127.0.0.1:" + std::to_string(cluster.Node(1).Port()));
  const Failure clusterDown = FailureOf(*terminal, PutCode("down"));
  EXPECT_EQ(std::get<TDatabaseFailure>(clusterDown), TDatabaseFailure::Connection);
  // The kind decides what the terminal says. The client library's own text may differ: a test
  // running beside this one can start a server on a port a node gave up long ago.
  EXPECT_EQ(std::get<TDatabaseFailure>(FailureOf(*alone, PutCode("down"))),
            TDatabaseFailure::Connection);
}

} // namespace
