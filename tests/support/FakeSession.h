#pragma once

#include "platform/sql/SQLSession.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// A session without a server: it records what it was sent, answers queries with prepared
// packets and fails on demand, so the layers above are tested without MariaDB.
struct TFakeSessionState {
  bool connected = false;
  // Counts only Connect calls that passed the failNext check.
  int connects = 0;
  // Text of every Execute and Query in order, START TRANSACTION, COMMIT and ROLLBACK included;
  // prepared executions go to executions instead.
  std::vector<AnsiString> statements;
  std::deque<TDataPacket> answers; // one per Query, in order
  int failNext = 0;                // error number the next call raises; 0 for none
  // Returned by Execute, and by a prepared execution once matched is empty.
  std::int64_t affectedRows = 1;
  // Prepared statements: each execution with its parameters, the rows each one matches (then
  // affectedRows), and the execution (1-based) that raises failCode.
  struct Execution {
    AnsiString statement;
    TParams params;
  };
  std::vector<Execution> executions;
  std::deque<std::int64_t> matched;
  // Compared with the running count of executions, so 2 fails the second one; 0 never matches
  // because the count is at least 1 when checked.
  int failExecution = 0;
  int failCode = 1205;
  // Raised by one for each prepared INSERT that does not fail, so the first gives 1.
  std::int64_t lastInsertId = 0;
  bool inTransaction = false;
  bool loseCommit = false; // COMMIT raises a lost connection
  int prepares = 0;
};

class TFakeSession : public ISQLSession {
 public:
  explicit TFakeSession(std::shared_ptr<TFakeSessionState> state) : state_(std::move(state)) {}

  void Connect(const TConnectParams&) override {
    FailIfAsked();
    state_->connected = true;
    ++state_->connects;
  }
  void Disconnect() override { state_->connected = false; }
  bool Connected() const override { return state_->connected; }
  std::int64_t Execute(std::string_view statement) override {
    FailIfAsked();
    state_->statements.emplace_back(statement);
    return state_->affectedRows;
  }
  TDataPacket Query(std::string_view statement, bool definitionsOnly) override {
    FailIfAsked();
    state_->statements.emplace_back(statement);
    // The statement is recorded before an empty queue raises.
    if (state_->answers.empty())
      throw EDatabaseError("no prepared answer for " + AnsiString(statement));
    TDataPacket packet = std::move(state_->answers.front());
    state_->answers.pop_front();
    // The rows are dropped and the record store is reset to the columns' storage types, leaving
    // only the column definitions.
    if (definitionsOnly) {
      std::vector<TStorage> storage;
      for (const TColumnDef& column : packet.Columns)
        storage.push_back(StorageOf(column.DataType));
      packet.Records.Reset(std::move(storage));
    }
    return packet;
  }
  std::unique_ptr<ISQLStatement> Prepare(std::string_view statement) override {
    FailIfAsked();
    ++state_->prepares;
    return std::make_unique<Statement>(state_, statement);
  }
  std::int64_t LastInsertId() override { return state_->lastInsertId; }
  void StartTransaction() override {
    Execute("START TRANSACTION");
    // Set only after Execute succeeds, so a pending failNext leaves the flag false.
    state_->inTransaction = true;
  }
  void Commit() override { End("COMMIT"); }
  void Rollback() override { End("ROLLBACK"); }
  bool InTransaction() const override { return state_->inTransaction; }

  // Only quotes and backslashes get a backslash, e.g. it's becomes it\'s.
  AnsiString Escape(std::string_view value) override {
    AnsiString escaped;
    for (char c : value) {
      if (c == '\'' || c == '\\')
        escaped += '\\';
      escaped += c;
    }
    return escaped;
  }

 private:
  class Statement : public ISQLStatement {
   public:
    Statement(std::shared_ptr<TFakeSessionState> state, std::string_view text)
        : state_(std::move(state)), text_(text) {}
    std::int64_t Execute(const TParams& params) override {
      state_->executions.push_back({text_, params});
      // The execution is recorded before the failure check, so a failing call still appears in
      // executions but changes neither lastInsertId nor matched.
      if (static_cast<int>(state_->executions.size()) == state_->failExecution)
        throw EDatabaseError("fake failure " + std::to_string(state_->failCode), state_->failCode,
                             TDatabaseFailure::Refused);
      if (text_.starts_with("INSERT"))
        ++state_->lastInsertId;
      if (state_->matched.empty())
        return state_->affectedRows;
      const std::int64_t rows = state_->matched.front();
      state_->matched.pop_front();
      return rows;
    }

   private:
    std::shared_ptr<TFakeSessionState> state_;
    AnsiString text_;
  };

  void End(std::string_view statement) {
    state_->inTransaction = false;
    // exchange clears loseCommit, so only the first COMMIT fails; the flag is already false and
    // that COMMIT is not recorded.
    if (statement == "COMMIT" && std::exchange(state_->loseCommit, false))
      throw EDatabaseError("fake lost commit", 2013, TDatabaseFailure::Connection);
    Execute(statement);
  }

  void FailIfAsked() {
    // exchange resets failNext, so one request fails exactly one call.
    if (const int code = std::exchange(state_->failNext, 0))
      throw EDatabaseError("fake failure " + std::to_string(code), code);
  }
  std::shared_ptr<TFakeSessionState> state_;
};
