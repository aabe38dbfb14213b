#pragma once

#include "platform/db/Provider.h"
#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// One database server of a connection.
struct THostAddress {
  AnsiString Host = "127.0.0.1";
  unsigned Port = 3306;
  friend bool operator==(const THostAddress&, const THostAddress&) = default;
};

// Where and as whom a session connects. A cluster names its other servers too: a session tries
// Host:Port first, then the others in order, whenever it connects.
struct TConnectParams {
  AnsiString Host = "127.0.0.1";
  unsigned Port = 3306;
  std::vector<THostAddress> OtherHosts;
  AnsiString Database;
  AnsiString User;
  AnsiString Password;
};

// A statement prepared once and run with new parameter values ("?" marks) each time.
class ISQLStatement {
 public:
  virtual ~ISQLStatement() = default;
  // The rows the statement matched (an UPDATE that rewrites a row's own values counts it).
  virtual std::int64_t Execute(const TParams& params) = 0;
};

// One database session as the data-access layer sees it. The MariaDB driver implements it, and
// tests put a fake in its place. Texts are Windows-1250; the session carries them unchanged.
// Failures raise EDatabaseError with the server's message and error number.
class ISQLSession {
 public:
  virtual ~ISQLSession() = default;

  virtual void Connect(const TConnectParams& params) = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;
  // Runs one statement that returns no rows; every result is drained. Returns the affected rows.
  virtual std::int64_t Execute(std::string_view statement) = 0;
  // Runs one statement and returns its first result set (columns and rows in storage form); the
  // other results are drained. With DefinitionsOnly a SELECT is only prepared and described
  // (nothing runs); another statement runs and its rows are dropped.
  virtual TDataPacket Query(std::string_view statement, bool definitionsOnly) = 0;
  // The value escaped for a string literal between single quotes, by the session's own rules.
  virtual AnsiString Escape(std::string_view value) = 0;
  // Prepares a statement of this session; it stays usable while the session lives.
  virtual std::unique_ptr<ISQLStatement> Prepare(std::string_view statement) = 0;
  // The id the last INSERT gave an AUTO_INCREMENT column.
  virtual std::int64_t LastInsertId() = 0;
  // Inside a transaction a lost connection is never connected anew: the server has rolled the
  // transaction back, so the statement raises and the transaction is over.
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  // A rollback on a lost connection, or of a transaction a lost connection or a deadlock ended,
  // raises nothing: the server rolled back already.
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
};

using TSessionFactory = std::function<std::unique_ptr<ISQLSession>()>;

// Whether the statement's first word (past blanks and comments) is SELECT: such a statement can
// describe its columns without running. Any other is run to learn them.
bool IsSelectStatement(std::string_view statement);

// The MariaDB session: character set cp1250 through the client options, connect, read and write
// timeouts, multi-results on and multi-statements off; row counts are the rows matched. A refused
// option, or a session the server puts in another character set, fails the connect. Before each
// statement the idle connection is checked (one that answered moments ago counts as alive); one
// found dead (or without a socket) is connected anew and the statement sent once. A statement
// whose connection dies while it runs, its rows arriving included, has an unknown outcome: its
// error is raised, never a resend, and the next statement connects anew. Values are exact: BIGINT
// UNSIGNED and BIT(64) become FMT BCD of 20 digits, BIT(1..63) large integers; TIME counts from
// 1899-12-30 (TDateTime's day 0), so a time of day reads as that time; the zero date is null. A
// value that does not read as its column's type raises EDatabaseError naming the column and the
// value.
// Each connect, the first one and every reconnect, tries the params' servers in order and takes
// the first that gives a session; when none does, the first server's error is raised. A cluster
// node out of its cluster gives none; a statement it refuses drops the session, unsent elsewhere.
std::unique_ptr<ISQLSession> MakeMariaDBSession();

// Timeouts of MariaDB sessions, in seconds: shorter than the terminal's ten-second countdown.
struct TSessionTimeouts {
  unsigned Connect = 3;
  unsigned Read = 5;
  unsigned Write = 5;
};
TSessionTimeouts& SessionTimeouts();
