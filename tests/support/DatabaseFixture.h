#pragma once

#include "platform/sql/SQLSession.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The demo server's port: REJESTRATOR_DB_PORT as scripts/db reads it, else 3306.
unsigned DemoServerPort();

// The accounts of the demo database on 127.0.0.1. kem is the terminal's (the procedure only, in
// tovan); kem_test owns tovan_test and reads tovan; demo_admin may do anything and starts in
// tovan_test.
TConnectParams DemoParams(unsigned port = DemoServerPort());
TConnectParams TestParams(unsigned port = DemoServerPort());
TConnectParams AdminParams(unsigned port = DemoServerPort());

// A MariaDB session, connected. The error says who failed to connect where, and the server's
// reason.
std::unique_ptr<ISQLSession> ConnectSession(const TConnectParams& params);

class TSQLConnection;
// Points a connection component at the test database of the server on `port`; it connects on
// first use.
void SetTestConnectionParams(TSQLConnection& connection, unsigned port = DemoServerPort());

// One call as the procedure received it; nullopt stands for NULL.
struct ProcedureCall {
  std::optional<AnsiString> Action;
  std::optional<AnsiString> Value;
  friend bool operator==(const ProcedureCall&, const ProcedureCall&) = default;
};
void PrintTo(const ProcedureCall& call, std::ostream* out);

// The admin's side of a server: the test database and what the procedure received, from its
// call log tovan.dziennik_wywolan. Texts are Windows-1250, as every session carries them.
class DatabaseAdmin {
 public:
  // Throws as ConnectSession does.
  explicit DatabaseAdmin(unsigned port = DemoServerPort());

  ISQLSession& Session() { return *session_; }

  // Drops tovan_test with all it holds, creates it empty (kem_test keeps its rights) and runs the
  // statements in it, in order.
  void ResetTestDatabase(const std::vector<std::string>& statements = {});
  // The id of the newest logged call (0 when none): later calls are the ones a test made.
  std::int64_t LogMarker();
  // The calls logged after the marker, oldest first.
  std::vector<ProcedureCall> CallsSince(std::int64_t marker);
  // The same, only those of the one session (dialogue) whose call first received `value`: other
  // clients of the server may call the procedure meanwhile.
  std::vector<ProcedureCall> SessionCallsSince(std::int64_t marker, std::string_view value);
  // How many calls after the marker received exactly this value: byte for byte, so trailing
  // blanks count.
  std::int64_t CountValue(std::string_view value, std::int64_t marker = 0);

 private:
  std::int64_t Number(std::string_view statement);
  std::string Received(std::string_view value, std::int64_t marker);
  std::vector<ProcedureCall> Calls(const std::string& condition);

  std::unique_ptr<ISQLSession> session_;
};

// A test against the demo server. SetUp connects the admin and takes the log marker; without
// a server the test fails with the server's error, it is never skipped.
class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override;

  DatabaseAdmin& Admin() { return *admin_; }
  // The log marker taken before the test.
  std::int64_t Marker() const { return marker_; }

 private:
  std::unique_ptr<DatabaseAdmin> admin_;
  std::int64_t marker_ = 0;
};
