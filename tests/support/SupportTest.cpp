/*
 * Checks the test support pieces against running servers: FaultProxy in front of the demo server
 * and of a throwaway server, the throwaway server's stop, start and restart, and the DatabaseAdmin
 * fixture's view of procedure calls, table resets and connection failures. RawClient and WaitFor
 * watch the proxy at socket level, while CallAsKem runs the client program with one fixed account
 * through a given port. PutCode builds the call whose value the admin counts afterwards.
 */
#include "platform/db/DB.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"
#include "support/ThrowawayServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

// A raw client socket: enough to see when the server's greeting arrives and when a cut does.
class RawClient {
 public:
  // A blocking socket, so connect completes or fails before the constructor returns.
  explicit RawClient(unsigned port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(fd_); }
  bool Connected() const { return connected_; }

  enum Seen { Nothing, Data, Closed };
  // What arrives first within the wait.
  Seen Next(std::chrono::milliseconds wait) {
    // A timeout or poll failure gives Nothing; recv returns 0 on an orderly close and an error on
    // a reset, and both give Closed. At most 4096 bytes are read, so a longer burst shows as
    // several Data.
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(wait.count())) != 1)
      return Nothing;
    char buffer[4096];
    return recv(fd_, buffer, sizeof buffer, 0) > 0 ? Data : Closed;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Checks every 5 ms and gives up after 10 s.
template <typename Condition> bool WaitFor(Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string PutCode(const std::string& value) {
  // value goes between single quotes unescaped, so it must not contain one.
  return "CALL tovan.pr_k_zad_barcode('DLG.put.code', '" + value + "', '', '')";
}

ProgramResult CallAsKem(unsigned port, const std::string& sql) {
  return RunMariaDBClient(port, "kem", "trewopinu$%", sql);
}

class FaultProxyTest : public DatabaseTest {
 protected:
  // A new proxy per test, in front of the demo server.
  FaultProxy proxy_{"127.0.0.1", DemoServerPort()};
};

TEST_F(FaultProxyTest, ForwardsLongRequestsWholeThroughADelay) {
  // Each chunk is held 5 ms; a request of about 100 000 bytes spans more than one 64 KiB read, so
  // it crosses several held chunks.
  proxy_.SetDelay(5ms);
  std::string value;
  // Each piece carries the current length, so the pieces differ and a lost or reordered chunk
  // changes the value.
  while (value.size() < 100'000)
    value += "forwarded-" + std::to_string(value.size()) + ";";

  auto call = CallAsKem(proxy_.Port(),
                        "CALL tovan.pr_k_zad_barcode('DLG.Init', '', '', ''); " + PutCode(value));

  ASSERT_EQ(call.ExitCode, 0) << call.Output;
  EXPECT_EQ(Admin().CountValue(value, Marker()), 1);
  EXPECT_EQ(proxy_.AcceptedConnections(), 1u);
  // More than the value alone, because the SQL text and protocol framing are forwarded too.
  EXPECT_GT(proxy_.BytesToServer(), value.size());
  EXPECT_GT(proxy_.BytesToClient(), 0u);
}

// The parameter is forwardFirst: a held request never reaches the procedure, a forwarded one
// does, once, before the client loses the connection.
class CutOnRequestTest : public FaultProxyTest, public testing::WithParamInterface<bool> {};

TEST_P(CutOnRequestTest, CutsOnlyTheRequestAndOnlyOnce) {
  const bool forwardFirst = GetParam();
  // Unique per test marker, with a suffix that keeps the two parameter runs apart.
  const std::string value = "cut-" + std::to_string(Marker()) + (forwardFirst ? "-sent" : "-held");
  proxy_.CutOnNextRequest(forwardFirst, value);

  auto cut = CallAsKem(proxy_.Port(), PutCode(value));
  EXPECT_NE(cut.ExitCode, 0);
  EXPECT_THAT(cut.Output, HasSubstr("Lost connection")); // the login passed: it lacks the value
  EXPECT_EQ(Admin().CountValue(value, Marker()), forwardFirst ? 1 : 0);

  // The cut was one-shot, so the same request now passes.
  auto next = CallAsKem(proxy_.Port(), PutCode(value));
  EXPECT_EQ(next.ExitCode, 0) << next.Output;
  EXPECT_EQ(Admin().CountValue(value, Marker()), forwardFirst ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterForwarding, CutOnRequestTest, testing::Bool());

TEST_F(FaultProxyTest, CutAllResetsOpenConnectionsAndServesNewOnes) {
  RawClient first(proxy_.Port());
  ASSERT_TRUE(first.Connected());
  ASSERT_EQ(first.Next(10s), RawClient::Data); // the server's greeting

  proxy_.CutAll();

  // Checked at once: CutAll returns only after the loop has pruned the aborted connection.
  EXPECT_EQ(proxy_.OpenConnections(), 0u);
  EXPECT_EQ(first.Next(10s), RawClient::Closed);
  RawClient second(proxy_.Port());
  EXPECT_EQ(second.Next(10s), RawClient::Data);
}

TEST_F(FaultProxyTest, FreezeHoldsEverythingUntilThawed) {
  proxy_.Freeze(true);
  RawClient client(proxy_.Port());
  ASSERT_TRUE(client.Connected());
  // The kernel completes the connect before the proxy thread accepts, so the test waits for the
  // accept before judging silence.
  ASSERT_TRUE(WaitFor([&] { return proxy_.AcceptedConnections() == 1; }));

  EXPECT_EQ(client.Next(300ms), RawClient::Nothing);
  proxy_.Freeze(false);
  EXPECT_EQ(client.Next(10s), RawClient::Data);
}

TEST_F(FaultProxyTest, DelayHoldsEachChunk) {
  // An hour's hold keeps even the greeting from arriving within the wait.
  proxy_.SetDelay(1h);
  RawClient client(proxy_.Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(WaitFor([&] { return proxy_.AcceptedConnections() == 1; }));

  EXPECT_EQ(client.Next(300ms), RawClient::Nothing);
}

TEST(ThrowawayServerTest, RestartsOnItsOwnPortWithItsData) {
  ThrowawayServer& server = ThrowawayServer::Shared();
  ASSERT_NE(server.Port(), DemoServerPort());
  const std::string value = "throwaway-" + std::to_string(server.Port());
  auto before = CallAsKem(server.Port(),
                          "CALL tovan.pr_k_zad_barcode('DLG.Init', '', '', ''); " + PutCode(value));
  ASSERT_EQ(before.ExitCode, 0) << before.Output;

  server.Stop();
  // After Stop nothing listens on the port, so the client cannot connect.
  EXPECT_THAT(CallAsKem(server.Port(), "DO 1").Output, HasSubstr("Can't connect"));
  server.Start();

  auto after = CallAsKem(server.Port(), "CALL tovan.pr_k_zad_barcode('DLG.Init', '', '', '')");
  EXPECT_EQ(after.ExitCode, 0) << after.Output;
  server.Restart();
  // A fresh admin after another restart still finds the value once, so the data survived restarts.
  EXPECT_EQ(DatabaseAdmin(server.Port()).CountValue(value), 1);
}

TEST(ThrowawayServerTest, ARestartClosesConnectionsThroughTheProxy) {
  ThrowawayServer& server = ThrowawayServer::Shared();
  FaultProxy proxy("127.0.0.1", server.Port());
  RawClient client(proxy.Port());
  ASSERT_EQ(client.Next(10s), RawClient::Data); // the greeting

  server.Restart();

  RawClient::Seen seen;
  // Reads past any data until the close the proxy passes on after the restart.
  while ((seen = client.Next(10s)) == RawClient::Data) {
    // a shutdown notice may come first
  }
  EXPECT_EQ(seen, RawClient::Closed);
  // A new client still reaches the restarted server.
  RawClient next(proxy.Port());
  EXPECT_EQ(next.Next(10s), RawClient::Data);
}

class DatabaseAdminTest : public DatabaseTest {};

TEST_F(DatabaseAdminTest, SeesExactlyWhatTheProcedureReceived) {
  const std::string value = "fixture-" + std::to_string(Marker()) + " "; // the blank counts
  auto call = CallAsKem(DemoServerPort(),
                        "CALL tovan.pr_k_zad_barcode('DLG.Init', '', '', ''); " + PutCode(value) +
                            "; CALL tovan.pr_k_zad_barcode('DLG.put.code', NULL, '', '')");
  ASSERT_EQ(call.ExitCode, 0) << call.Output;

  EXPECT_EQ(Admin().SessionCallsSince(Marker(), value), (std::vector<ProcedureCall>{
                                                            {"DLG.Init", ""},
                                                            {"DLG.put.code", value},
                                                            {"DLG.put.code", std::nullopt},
                                                        }));
  EXPECT_EQ(Admin().CountValue(value, Marker()), 1);
  // The value without its blank is not counted, so nothing trimmed it.
  EXPECT_EQ(Admin().CountValue(value.substr(0, value.size() - 1), Marker()), 0);
  const auto all = Admin().CallsSince(Marker());
  EXPECT_EQ(std::count(all.begin(), all.end(), ProcedureCall{"DLG.put.code", value}), 1);
  // The three calls above each add at least one log entry after the marker.
  EXPECT_GE(Admin().LogMarker(), Marker() + 3);
}

TEST_F(DatabaseAdminTest, ResetLeavesOnlyTheTablesAsked) {
  Admin().ResetTestDatabase({"CREATE TABLE asked (a INT)"});
  auto tester = ConnectSession(TestParams());
  EXPECT_EQ(tester->Execute("INSERT INTO asked VALUES (1), (2)"), 2);

  Admin().ResetTestDatabase();
  try {
    tester->Execute("INSERT INTO asked VALUES (3)");
    ADD_FAILURE() << "the table survived the reset";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), 1146) << e.what(); // no such table
  }
}

TEST(DatabaseFixtureTest, AMissingServerFailsWithTheServersReason) {
  // Binding to port 0 takes a free port that stays reserved while the socket is open; connecting
  // to it is refused because listen is never called.
  int reserved = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); // bound, never listening
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const unsigned port = ntohs(address.sin_port);

  try {
    DatabaseAdmin admin(port);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const EDatabaseError& e) {
    // The message names the account and the address it tried.
    EXPECT_THAT(e.what(), HasSubstr("demo_admin to 127.0.0.1:" + std::to_string(port)));
    EXPECT_THAT(e.what(), HasSubstr("Can't connect"));
  }
  close(reserved);
}

} // namespace
