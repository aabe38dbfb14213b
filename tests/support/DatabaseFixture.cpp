/*
 * Connects the tests to the demo MariaDB server and reads back what its procedure logged. Params
 * builds each account's connection parameters, and the port comes from the environment.
 * DatabaseAdmin holds one admin session, rebuilds tovan_test and builds SQL conditions over
 * tovan.dziennik_wywolan. IntegerOf turns one-value results into integers, and TextAt turns rows
 * into ProcedureCall pairs. DatabaseTest::SetUp creates the admin and takes the log marker, so
 * later queries see only the calls made after it.
 */
#include "support/DatabaseFixture.h"

#include "platform/db/DB.h"
#include "platform/sql/SQLConnection.h"

#include <charconv>
#include <cstdlib>

namespace {

TConnectParams Params(unsigned port, const char* database, const char* user, const char* password) {
  TConnectParams params;
  params.Port = port;
  params.Database = database;
  params.User = user;
  params.Password = password;
  return params;
}

// A value of a one-row, one-column result, whatever storage form the column was given.
std::int64_t IntegerOf(const TDataPacket& packet) {
  // Anything but exactly one row and one column, or a field Get cannot read, raises instead of
  // yielding a number.
  const TRecordStore& records = packet.Records;
  TFieldData data;
  if (records.RecordCount() != 1 || records.ColumnCount() != 1 ||
      !records.Get(records.Rows()[0], 0, data))
    throw EDatabaseError("expected one number, got another result");
  // The column's storage form decides which member of data holds the value; a Float 3.0, for
  // instance, becomes 3.
  switch (records.Storage(0)) {
  case TStorage::Int:
    return data.Int;
  case TStorage::Float:
    return static_cast<std::int64_t>(data.Float);
  default: {
    std::int64_t value = 0;
    // from_chars leaves value at 0 when the text does not start with a number, so "42" gives 42
    // and an unparsable text gives 0.
    std::from_chars(data.Text.data(), data.Text.data() + data.Text.size(), value);
    return value;
  }
  }
}

std::optional<AnsiString> TextAt(const TRecordStore& records, TRowId row, int column) {
  TFieldData data;
  // A field that Get reports no value for becomes nullopt, which ProcedureCall treats as NULL.
  if (!records.Get(row, column, data))
    return std::nullopt;
  return AnsiString(data.Text);
}

} // namespace

unsigned DemoServerPort() {
  const char* port = std::getenv("REJESTRATOR_DB_PORT");
  // An unset or empty variable falls back to 3306; any other text goes through atoi unchecked.
  return port && *port ? static_cast<unsigned>(std::atoi(port)) : 3306;
}

TConnectParams DemoParams(unsigned port) {
  return Params(port, "tovan", "kem", "trewopinu$%");
}

TConnectParams TestParams(unsigned port) {
  return Params(port, "tovan_test", "kem_test", "kem_test_pw");
}

TConnectParams AdminParams(unsigned port) {
  return Params(port, "tovan_test", "demo_admin", "demo_admin_pw");
}

void SetTestConnectionParams(TSQLConnection& connection, unsigned port) {
  const TConnectParams params = TestParams(port);
  connection.Params().SetValue("HostName", "127.0.0.1:" + AnsiString(std::to_string(port)));
  connection.Params().SetValue("DataBase", params.Database);
  connection.Params().SetValue("User_Name", params.User);
  connection.Params().SetValue("Password", params.Password);
}

std::unique_ptr<ISQLSession> ConnectSession(const TConnectParams& params) {
  auto session = MakeMariaDBSession();
  try {
    // A failure is rethrown naming the user, host and port with a hint to start the server, and it
    // keeps the server's message and error code.
    session->Connect(params);
  } catch (const EDatabaseError& e) {
    throw EDatabaseError("cannot connect as " + params.User + " to " + params.Host + ":" +
                             std::to_string(params.Port) +
                             " (is the server started, scripts/db start?): " + e.Message(),
                         e.ErrorCode());
  }
  return session;
}

void PrintTo(const ProcedureCall& call, std::ostream* out) {
  auto text = [](const std::optional<AnsiString>& value) {
    // A value is quoted after conversion to UTF-8 for gtest output, and a missing one prints NULL,
    // e.g. ("a", NULL).
    return value ? "\"" + AnsiToUtf8Replacing(*value) + "\"" : std::string("NULL");
  };
  *out << "(" << text(call.Action) << ", " << text(call.Value) << ")";
}

DatabaseAdmin::DatabaseAdmin(unsigned port) : session_(ConnectSession(AdminParams(port))) {}

void DatabaseAdmin::ResetTestDatabase(const std::vector<std::string>& statements) {
  // Rights granted on the database outlive it, so dropping it keeps kem_test's.
  session_->Execute("DROP DATABASE IF EXISTS tovan_test");
  session_->Execute("CREATE DATABASE tovan_test CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci");
  // USE makes the statements that follow run in the fresh database.
  session_->Execute("USE tovan_test");
  for (const auto& statement : statements)
    session_->Execute(statement);
}

std::int64_t DatabaseAdmin::LogMarker() {
  // COALESCE turns an empty log's NULL maximum into 0, so every logged id is above the marker.
  return Number("SELECT COALESCE(MAX(id), 0) FROM tovan.dziennik_wywolan");
}

std::vector<ProcedureCall> DatabaseAdmin::CallsSince(std::int64_t marker) {
  return Calls("id > " + std::to_string(marker));
}

std::vector<ProcedureCall> DatabaseAdmin::SessionCallsSince(std::int64_t marker,
                                                            std::string_view value) {
  // The subquery takes the dialog_id of the earliest call after the marker that received value. If
  // no call received it, comparing with NULL matches nothing and the list is empty.
  return Calls("id > " + std::to_string(marker) +
               " AND dialog_id = (SELECT dialog_id FROM tovan.dziennik_wywolan WHERE " +
               Received(value, marker) + " ORDER BY id LIMIT 1)");
}

std::int64_t DatabaseAdmin::CountValue(std::string_view value, std::int64_t marker) {
  return Number("SELECT COUNT(*) FROM tovan.dziennik_wywolan WHERE " + Received(value, marker));
}

// SessionCallsSince and CountValue both build their condition here, so they match a value the same
// way; the value is escaped by the session before it is quoted.
std::string DatabaseAdmin::Received(std::string_view value, std::int64_t marker) {
  // Compared as bytes: the column's collation would ignore trailing blanks.
  return "id > " + std::to_string(marker) + " AND BINARY wartosc = BINARY CONVERT('" +
         session_->Escape(value) + "' USING utf8mb4)";
}

std::vector<ProcedureCall> DatabaseAdmin::Calls(const std::string& condition) {
  // Ordering by id gives the calls oldest first; false asks for the rows, not only the column
  // definitions.
  TDataPacket packet = session_->Query("SELECT akcja, wartosc FROM tovan.dziennik_wywolan WHERE " +
                                           condition + " ORDER BY id",
                                       false);
  std::vector<ProcedureCall> calls;
  for (TRowId row : packet.Records.Rows())
    calls.push_back({TextAt(packet.Records, row, 0), TextAt(packet.Records, row, 1)});
  return calls;
}

std::int64_t DatabaseAdmin::Number(std::string_view statement) {
  return IntegerOf(session_->Query(statement, false));
}

void DatabaseTest::SetUp() {
  try {
    // FAIL is a fatal failure in SetUp, so gtest skips the test body and admin_ may stay null.
    admin_ = std::make_unique<DatabaseAdmin>();
    marker_ = admin_->LogMarker();
  } catch (const Exception& e) {
    FAIL() << e.what();
  }
}
