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
  int connects = 0;
  std::vector<AnsiString> statements;
  std::deque<TDataPacket> answers; // one per Query, in order
  int failNext = 0;                // error number the next call raises; 0 for none
  std::int64_t affectedRows = 1;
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
    if (state_->answers.empty())
      throw EDatabaseError("no prepared answer for " + AnsiString(statement));
    TDataPacket packet = std::move(state_->answers.front());
    state_->answers.pop_front();
    if (definitionsOnly) {
      std::vector<TStorage> storage;
      for (const TColumnDef& column : packet.Columns)
        storage.push_back(StorageOf(column.DataType));
      packet.Records.Reset(std::move(storage));
    }
    return packet;
  }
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
  void FailIfAsked() {
    if (const int code = std::exchange(state_->failNext, 0))
      throw EDatabaseError("fake failure " + std::to_string(code), code);
  }
  std::shared_ptr<TFakeSessionState> state_;
};
