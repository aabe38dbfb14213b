#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/TextScanner.h"
#include "platform/sql/SQLSession.h"

#include <charconv>
#include <chrono>
#include <errmsg.h>
#include <exception>
#include <mysql.h>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned kBinaryCharset = 63;
constexpr const char* kCharacterSet = "cp1250";
constexpr int kSingleDigits = 7;
// A cluster node out of its cluster (stopping, or cut off from the others) keeps its sessions
// but refuses every statement with this server error.
constexpr unsigned kNodeNotReady = 1047;

// How the text protocol sends a column's values, and so how they are read.
enum class TWireForm {
  Integer,     // decimal digits of a signed 64-bit value
  BigUnsigned, // decimal digits of an unsigned 64-bit value, kept as an exact decimal
  Bits,        // BIT(1..63): big-endian bytes
  WideBits,    // BIT(64): big-endian bytes, kept as an exact decimal
  Float,
  Decimal,
  DateTime, // DATE, DATETIME, TIMESTAMP
  Time,     // signed hours beyond a day
  Bytes,
};

TWireForm WireFormOf(const MYSQL_FIELD& field) {
  switch (field.type) {
  case MYSQL_TYPE_TINY:
  case MYSQL_TYPE_SHORT:
  case MYSQL_TYPE_INT24:
  case MYSQL_TYPE_YEAR:
  case MYSQL_TYPE_LONG:
    return TWireForm::Integer;
  case MYSQL_TYPE_LONGLONG:
    return field.flags & UNSIGNED_FLAG ? TWireForm::BigUnsigned : TWireForm::Integer;
  case MYSQL_TYPE_BIT:
    return field.length < 64 ? TWireForm::Bits : TWireForm::WideBits;
  case MYSQL_TYPE_FLOAT:
  case MYSQL_TYPE_DOUBLE:
    return TWireForm::Float;
  case MYSQL_TYPE_DECIMAL:
  case MYSQL_TYPE_NEWDECIMAL:
    return TWireForm::Decimal;
  case MYSQL_TYPE_DATE:
  case MYSQL_TYPE_NEWDATE:
  case MYSQL_TYPE_DATETIME:
  case MYSQL_TYPE_TIMESTAMP:
    return TWireForm::DateTime;
  case MYSQL_TYPE_TIME:
    return TWireForm::Time;
  default:
    return TWireForm::Bytes;
  }
}

// The storage form of a result column.
TColumnDef ColumnOf(const MYSQL_FIELD& field, TWireForm form) {
  TColumnDef column;
  column.Name = AnsiString(field.name, field.name_length);
  const bool binary = field.charsetnr == kBinaryCharset;
  switch (form) {
  case TWireForm::Integer:
    // unsigned 32-bit values do not fit a signed 32-bit field
    column.DataType = field.type == MYSQL_TYPE_LONGLONG ||
                              (field.type == MYSQL_TYPE_LONG && field.flags & UNSIGNED_FLAG)
                          ? ftLargeint
                          : ftInteger;
    break;
  case TWireForm::Bits:
    column.DataType = ftLargeint;
    break;
  case TWireForm::BigUnsigned:
  case TWireForm::WideBits:
    // beyond a signed 64-bit integer: exact as 20 decimal digits
    column.DataType = ftFMTBcd;
    column.Precision = 20;
    break;
  case TWireForm::Float:
    column.DataType = ftFloat;
    // a FLOAT's digits: its values are written back as single precision, so they are found again
    column.Precision = field.type == MYSQL_TYPE_FLOAT ? kSingleDigits : 0;
    break;
  case TWireForm::Decimal:
    column.DataType = ftFMTBcd;
    column.Size = static_cast<int>(field.decimals);
    // the reported length counts the digits, the point and the sign
    column.Precision = static_cast<int>(field.length) - (field.decimals > 0 ? 1 : 0) -
                       (field.flags & UNSIGNED_FLAG ? 0 : 1);
    break;
  case TWireForm::DateTime:
  case TWireForm::Time:
    column.DataType = ftTimeStamp;
    break;
  case TWireForm::Bytes:
    switch (field.type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      column.DataType = binary ? ftBlob : ftMemo;
      break;
    default:
      // VARCHAR and CHAR: the connection's character set is single-byte, so the length counts
      // characters
      column.DataType = binary ? ftBlob : ftString;
      column.Size = binary ? 0 : static_cast<int>(field.length);
    }
  }
  // the server fills an auto-increment column the client leaves empty
  if (field.flags & NOT_NULL_FLAG && !(field.flags & AUTO_INCREMENT_FLAG))
    column.Attributes.Include(faRequired);
  return column;
}

// A value that does not read as its column's type is refused, never taken for 0.
[[noreturn]] void Unreadable(const TColumnDef& column, std::string_view shown) {
  throw EDatabaseError("Niepoprawna wartość „"_a + AnsiString(shown) + "” w kolumnie "_a +
                       column.Name + ".");
}

// The whole text as one number.
template <class T> bool ParseWhole(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc{} && result.ptr == end;
}

bool IsDecimalText(std::string_view text) {
  if (text.starts_with('-'))
    text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view("0") : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(whole) && digits(fraction);
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// "HH:MM:SS[.ffffff]" with at most maxHourDigits hours, as milliseconds (the fraction cut to
// whole milliseconds).
bool ReadTime(TTextScanner& scanner, std::size_t maxHourDigits, std::int64_t& msecs) {
  int hour = 0, minute = 0, second = 0, fraction = 0;
  if (!scanner.Number(2, maxHourDigits, hour) || !scanner.Skip(':') ||
      !scanner.Number(2, 2, minute) || !scanner.Skip(':') || !scanner.Number(2, 2, second) ||
      minute > 59 || second > 59)
    return false;
  if (scanner.Skip('.')) {
    std::size_t digits = scanner.Number(1, 6, fraction);
    if (!digits)
      return false;
    for (; digits < 3; ++digits)
      fraction *= 10;
    for (; digits > 3; --digits)
      fraction /= 10;
  }
  msecs = ((hour * 60LL + minute) * 60 + second) * 1000 + fraction;
  return true;
}

// The zero date, with or without a zero time: the server's "no date".
bool IsZeroDate(std::string_view text) {
  return text.starts_with("0000-00-00") &&
         text.find_first_not_of("0-:. ") == std::string_view::npos;
}

// "YYYY-MM-DD[ HH:MM:SS[.ffffff]]" as milliseconds since 0001-01-01 (a time stamp's count).
std::optional<double> DateTimeMSecs(std::string_view text) {
  TTextScanner reader(text);
  int year = 0, month = 0, day = 0;
  std::int64_t time = 0;
  if (!reader.Number(4, 4, year) || !reader.Skip('-') || !reader.Number(2, 2, month) ||
      !reader.Skip('-') || !reader.Number(2, 2, day))
    return std::nullopt;
  if (reader.Skip(' ') && (!ReadTime(reader, 2, time) || time >= MSecsPerDay))
    return std::nullopt;
  if (!reader.AtEnd())
    return std::nullopt;
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date))
    return std::nullopt;
  return TimeStampToMSecs({static_cast<int>(time), DateTimeToTimeStamp(date).Date});
}

// "[-]HHH:MM:SS[.ffffff]" as milliseconds since 1899-12-30, the day TDateTime counts from, so a
// time of day reads as that time and a longer or negative one as the moment that far from it.
std::optional<double> TimeMSecs(std::string_view text) {
  TTextScanner reader(text);
  const bool negative = reader.Skip('-');
  std::int64_t time = 0;
  if (!ReadTime(reader, 3, time) || !reader.AtEnd())
    return std::nullopt;
  return static_cast<double>(DateDelta) * MSecsPerDay +
         static_cast<double>(negative ? -time : time);
}

TFieldValue ValueOf(const TColumnDef& column, TWireForm form, const char* data,
                    unsigned long length) {
  TFieldValue value;
  if (!data)
    return value;
  value.IsNull = false;
  const std::string_view text(data, length);
  switch (form) {
  case TWireForm::Integer:
    if (!ParseWhole(text, value.Int))
      Unreadable(column, text);
    break;
  case TWireForm::BigUnsigned: {
    std::uint64_t number = 0;
    if (!ParseWhole(text, number))
      Unreadable(column, text);
    value.Text = std::to_string(number);
    break;
  }
  case TWireForm::Bits:
  case TWireForm::WideBits: {
    if (text.size() > 8)
      Unreadable(column, HexText(text));
    std::uint64_t number = 0;
    for (const unsigned char byte : text)
      number = number << 8 | byte;
    if (form == TWireForm::Bits)
      value.Int = static_cast<std::int64_t>(number);
    else
      value.Text = std::to_string(number);
    break;
  }
  case TWireForm::Float:
    // the server writes "." whatever this process's locale says
    if (!ParseWhole(text, value.Float))
      Unreadable(column, text);
    break;
  case TWireForm::Decimal:
    if (!IsDecimalText(text))
      Unreadable(column, text);
    value.Text.assign(text);
    break;
  case TWireForm::DateTime:
  case TWireForm::Time: {
    if (form == TWireForm::DateTime && IsZeroDate(text))
      return {};
    const std::optional<double> msecs =
        form == TWireForm::Time ? TimeMSecs(text) : DateTimeMSecs(text);
    if (!msecs)
      Unreadable(column, text);
    value.Float = *msecs;
    break;
  }
  case TWireForm::Bytes:
    value.Text.assign(text);
  }
  return value;
}

// Where a prepared statement's parameters live while it runs.
struct TBoundParams {
  std::vector<MYSQL_BIND> binds;
  std::vector<MYSQL_TIME> times;
  std::vector<AnsiString> texts;
  std::vector<unsigned long> lengths;
  std::vector<float> singles;
};

bool IsBinary(TFieldType type) {
  switch (type) {
  case ftBlob:
  case ftBytes:
  case ftVarBytes:
  case ftGraphic:
  case ftTypedBinary:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftOraBlob:
    return true;
  default:
    return false;
  }
}

MYSQL_TIME TimeOfMSecs(double msecs, enum_mysql_timestamp_type kind) {
  MYSQL_TIME time{};
  const TTimeStamp stamp = MSecsToTimeStamp(msecs);
  if (kind != MYSQL_TIMESTAMP_TIME) {
    const TDateParts date = DecodeDate(TimeStampToDateTime({0, stamp.Date}));
    time.year = static_cast<unsigned>(date.Year);
    time.month = static_cast<unsigned>(date.Month);
    time.day = static_cast<unsigned>(date.Day);
  }
  if (kind != MYSQL_TIMESTAMP_DATE) {
    const int ms = stamp.Time;
    time.hour = static_cast<unsigned>(ms / 3600000);
    time.minute = static_cast<unsigned>(ms / 60000 % 60);
    time.second = static_cast<unsigned>(ms / 1000 % 60);
    time.second_part = static_cast<unsigned long>(ms % 1000) * 1000;
  }
  time.time_type = kind;
  return time;
}

// Each value in the form its type keeps: texts in the connection's cp1250, blobs as bytes, exact
// decimals as their text, dates from their native forms.
void Bind(const TParams& params, TBoundParams& bound) {
  const std::size_t count = params.size();
  bound.binds.assign(count, MYSQL_BIND{});
  bound.times.assign(count, MYSQL_TIME{});
  bound.texts.assign(count, AnsiString());
  bound.lengths.assign(count, 0);
  bound.singles.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const TParamValue& param = params[i];
    MYSQL_BIND& bind = bound.binds[i];
    if (param.Value.IsNull) {
      bind.buffer_type = MYSQL_TYPE_NULL;
      continue;
    }
    const auto& value = param.Value;
    const auto time = [&](enum_mysql_timestamp_type kind, enum_field_types type, double msecs) {
      bound.times[i] = TimeOfMSecs(msecs, kind);
      bind.buffer_type = type;
      bind.buffer = &bound.times[i];
    };
    switch (param.DataType) {
    case ftDate:
      time(MYSQL_TIMESTAMP_DATE, MYSQL_TYPE_DATE, static_cast<double>(value.Int) * MSecsPerDay);
      continue;
    case ftTime:
      time(MYSQL_TIMESTAMP_TIME, MYSQL_TYPE_TIME, static_cast<double>(value.Int));
      continue;
    case ftDateTime:
    case ftTimeStamp:
      time(MYSQL_TIMESTAMP_DATETIME, MYSQL_TYPE_DATETIME, value.Float);
      continue;
    case ftBCD: // currency-scaled
      bound.texts[i] = TDecimal::FromCurrency(Currency::FromRaw(value.Int)).Text('.');
      bind.buffer_type = MYSQL_TYPE_NEWDECIMAL;
      break;
    case ftFMTBcd:
      bound.texts[i] = value.Text;
      bind.buffer_type = MYSQL_TYPE_NEWDECIMAL;
      break;
    default:
      switch (StorageOf(param.DataType)) {
      case TStorage::Int:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = const_cast<std::int64_t*>(&value.Int);
        continue;
      case TStorage::Float:
        if (param.SinglePrecision) {
          bound.singles[i] = static_cast<float>(value.Float);
          bind.buffer_type = MYSQL_TYPE_FLOAT;
          bind.buffer = &bound.singles[i];
        } else {
          bind.buffer_type = MYSQL_TYPE_DOUBLE;
          bind.buffer = const_cast<double*>(&value.Float);
        }
        continue;
      default:
        bound.texts[i] = value.Text;
        bind.buffer_type = IsBinary(param.DataType) ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
      }
    }
    bound.lengths[i] = static_cast<unsigned long>(bound.texts[i].size());
    bind.buffer = bound.texts[i].data();
    bind.buffer_length = bound.lengths[i];
    bind.length = &bound.lengths[i];
  }
}

class TMariaDBStatement;

class TMariaDBSession : public ISQLSession {
 public:
  ~TMariaDBSession() override;

  void Connect(const TConnectParams& params) override {
    params_ = params;
    hasParams_ = true;
    Open();
  }

  void Disconnect() override;

  bool Connected() const override { return mysql_ != nullptr; }

  std::int64_t Execute(std::string_view statement) override {
    Send(statement);
    std::int64_t affected = -1;
    do {
      if (MYSQL_RES* result = StoreResult())
        mysql_free_result(result); // a statement run for its effect: rows are dropped
      if (affected < 0)
        affected = static_cast<std::int64_t>(mysql_affected_rows(mysql_));
    } while (NextResult());
    answeredAt_ = std::chrono::steady_clock::now();
    return affected;
  }

  TDataPacket Query(std::string_view statement, bool definitionsOnly) override {
    if (definitionsOnly && IsSelectStatement(statement))
      return Describe(statement);
    Send(statement);
    TDataPacket packet;
    bool taken = false;
    do {
      MYSQL_RES* result = StoreResult();
      if (!result)
        continue;
      if (!taken) {
        taken = true;
        try {
          Read(result, packet, definitionsOnly);
        } catch (...) {
          mysql_free_result(result);
          Drain();
          throw;
        }
      }
      mysql_free_result(result);
    } while (NextResult());
    answeredAt_ = std::chrono::steady_clock::now();
    if (!taken)
      throw EDatabaseError("Polecenie nie zwróciło zbioru wyników: "_a + AnsiString(statement));
    return packet;
  }

  AnsiString Escape(std::string_view value) override {
    // Escaping needs the handle's character set, not a live server: the liveness check (a
    // system call) waits for the statement the text goes into.
    if (!mysql_)
      EnsureOpen();
    AnsiString escaped(value.size() * 2 + 1, '\0');
    const unsigned long length =
        mysql_real_escape_string(mysql_, escaped.data(), value.data(), value.size());
    escaped.resize(length);
    return escaped;
  }

  std::unique_ptr<ISQLStatement> Prepare(std::string_view statement) override;

  std::int64_t LastInsertId() override {
    if (!mysql_)
      throw EDatabaseError("Brak połączenia z bazą danych."_a, 0, TDatabaseFailure::Connection);
    return static_cast<std::int64_t>(mysql_insert_id(mysql_));
  }

  void StartTransaction() override {
    if (inTransaction_)
      throw EDatabaseError("Transakcja jest już rozpoczęta."_a);
    Execute("START TRANSACTION");
    inTransaction_ = true;
  }

  void Commit() override { EndTransaction("COMMIT", true); }
  void Rollback() override { EndTransaction("ROLLBACK", false); }
  bool InTransaction() const override { return inTransaction_; }

  // For prepared statements: the connection, open and checked as before every statement.
  MYSQL* Handle() {
    EnsureOpen();
    return mysql_;
  }
  // Counts the connections made, so a statement knows when it must be prepared again.
  unsigned Generation() const { return generation_; }
  void Register(TMariaDBStatement* statement) { statements_.insert(statement); }
  void Unregister(TMariaDBStatement* statement) { statements_.erase(statement); }
  void StatementSent() { sentAt_ = std::chrono::steady_clock::now(); }
  [[noreturn]] void FailStatement(unsigned code, const char* message) {
    Fail(code, message ? message : "", false);
  }

 private:
  void EndTransaction(std::string_view statement, bool commit) {
    if (!inTransaction_) {
      if (commit)
        throw EDatabaseError("Nie ma rozpoczętej transakcji."_a);
      return; // ended by a lost connection or a deadlock: the server rolled it back
    }
    try {
      Execute(statement);
    } catch (const EDatabaseError& error) {
      inTransaction_ = false;
      // Without a connection the server has rolled the transaction back already.
      if (!commit && error.Failure() == TDatabaseFailure::Connection)
        return;
      throw;
    }
    inTransaction_ = false;
  }

  // The first server that takes a session; when none does, the first one's error, so a single
  // server fails as it always did.
  void Open() {
    std::exception_ptr firstFailure;
    for (const THostAddress& host : Hosts()) {
      try {
        OpenOn(host);
        return;
      } catch (const EDatabaseError&) {
        if (!firstFailure)
          firstFailure = std::current_exception();
      }
    }
    std::rethrow_exception(firstFailure);
  }

  std::vector<THostAddress> Hosts() const {
    std::vector<THostAddress> hosts{{params_.Host, params_.Port}};
    hosts.insert(hosts.end(), params_.OtherHosts.begin(), params_.OtherHosts.end());
    return hosts;
  }

  void OpenOn(const THostAddress& host) {
    Disconnect();
    ++generation_;
    mysql_ = mysql_init(nullptr);
    if (!mysql_)
      throw EDatabaseError("Brak pamięci na połączenie z bazą danych."_a);
    const TSessionTimeouts& timeouts = SessionTimeouts();
    SetOption(MYSQL_SET_CHARSET_NAME, kCharacterSet, "MYSQL_SET_CHARSET_NAME");
    SetOption(MYSQL_OPT_CONNECT_TIMEOUT, &timeouts.Connect, "MYSQL_OPT_CONNECT_TIMEOUT");
    SetOption(MYSQL_OPT_READ_TIMEOUT, &timeouts.Read, "MYSQL_OPT_READ_TIMEOUT");
    SetOption(MYSQL_OPT_WRITE_TIMEOUT, &timeouts.Write, "MYSQL_OPT_WRITE_TIMEOUT");
    const my_bool reconnect = 0; // reconnects are ours: a statement is never sent twice
    SetOption(MYSQL_OPT_RECONNECT, &reconnect, "MYSQL_OPT_RECONNECT");
    if (!mysql_real_connect(mysql_, host.Host.c_str(), params_.User.c_str(),
                            params_.Password.c_str(),
                            params_.Database.empty() ? nullptr : params_.Database.c_str(),
                            host.Port, nullptr, CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS))
      Fail(true);
    CheckCharacterSet();
    CheckClusterNodeReady();
  }

  // Such a node takes new sessions too: it is passed over like a server that is down. A server
  // outside a cluster has replication off or no such variables.
  void CheckClusterNodeReady() {
    const std::string_view query =
        "SELECT (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_VARIABLES "
        "WHERE VARIABLE_NAME = 'WSREP_ON'), (SELECT VARIABLE_VALUE FROM "
        "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_READY')";
    if (mysql_real_query(mysql_, query.data(), query.size()) != 0)
      Fail(true);
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (!result)
      Fail(true);
    const auto is = [](const char* value, std::string_view expected) {
      return value && std::string_view(value) == expected;
    };
    MYSQL_ROW row = mysql_fetch_row(result);
    const bool ready = !row || !is(row[0], "ON") || is(row[1], "ON");
    mysql_free_result(result);
    if (!ready) {
      Disconnect();
      throw EDatabaseError("Węzeł klastra bazy danych nie przyjmuje poleceń (wsrep_ready: OFF)."_a,
                           static_cast<int>(kNodeNotReady), TDatabaseFailure::Connection);
    }
  }

  void SetOption(mysql_option option, const void* value, const char* name) {
    if (mysql_optionsv(mysql_, option, value) != 0) {
      Disconnect();
      throw EDatabaseError("Biblioteka klienta bazy danych odrzuciła opcję połączenia "_a + name +
                           ".");
    }
  }

  // The server may switch a new session to another character set (init_connect, say); texts
  // would then travel in the wrong code page.
  void CheckCharacterSet() {
    const std::string_view query =
        "SELECT @@character_set_client, @@character_set_connection, @@character_set_results";
    if (mysql_real_query(mysql_, query.data(), query.size()) != 0)
      Fail(true);
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (!result)
      Fail(true);
    AnsiString found;
    bool expected = true;
    if (MYSQL_ROW row = mysql_fetch_row(result))
      for (unsigned i = 0; i < mysql_num_fields(result); ++i) {
        const std::string_view name = row[i] ? row[i] : "NULL";
        expected = expected && name == kCharacterSet;
        found += (i ? ", " : "") + AnsiString(name);
      }
    mysql_free_result(result);
    if (!expected || found.empty()) {
      Disconnect();
      throw EDatabaseError("Sesja bazy danych nie używa strony kodowej "_a + kCharacterSet +
                           " (klient, połączenie, wyniki: "_a + found + ").");
    }
  }

  void EnsureOpen() {
    if (mysql_ && (AnsweredJustNow() || IdleConnectionAlive()))
      return;
    if (inTransaction_) {
      // A new connection would run the rest of the transaction on its own and commit it.
      inTransaction_ = false;
      Disconnect();
      throw EDatabaseError("Utracono połączenie z bazą danych w trakcie transakcji; "
                           "serwer wycofał jej zmiany."_a,
                           CR_SERVER_LOST, TDatabaseFailure::Connection);
    }
    if (!hasParams_)
      throw EDatabaseError("Brak połączenia z bazą danych."_a, 0, TDatabaseFailure::Connection);
    Open();
  }

  // A connection that answered moments ago is taken as alive without asking the socket, a system
  // call: a registration's views follow its code within milliseconds, and no server restarts
  // that fast. Should it have gone all the same, the statement fails, it is not lost silently.
  bool AnsweredJustNow() const {
    return std::chrono::steady_clock::now() - answeredAt_ < std::chrono::milliseconds(100);
  }

  // An idle connection has nothing to read; readable means the server closed it (after a
  // restart) or sent an error, and either way it is gone. The client library lets go of the
  // socket of a connection it found broken.
  bool IdleConnectionAlive() const {
    pollfd socket{static_cast<int>(mysql_get_socket(mysql_)), POLLIN, 0};
    return socket.fd != MARIADB_INVALID_SOCKET && poll(&socket, 1, 0) == 0;
  }

  void Send(std::string_view statement) {
    EnsureOpen();
    sentAt_ = std::chrono::steady_clock::now();
    if (mysql_real_query(mysql_, statement.data(), statement.size()) != 0)
      Fail();
  }

  // Moves to the next result; false when there is none. A failure there is the statement's.
  bool NextResult() {
    const int status = mysql_next_result(mysql_);
    if (status > 0)
      Fail();
    return status == 0;
  }

  // The current result's rows; null when it has none. A failure while they are read (the
  // connection lost midway, say) is the statement's: without the error number it would pass for
  // a statement without rows.
  MYSQL_RES* StoreResult() {
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (!result && (mysql_errno(mysql_) != 0 || mysql_field_count(mysql_) != 0))
      Fail();
    return result;
  }

  // A SELECT's columns as its prepared form describes them: nothing runs and no row is read. The
  // columns are those the executed statement gives, read by the same rules.
  TDataPacket Describe(std::string_view statement) {
    EnsureOpen();
    std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)> prepared(mysql_stmt_init(mysql_),
                                                                      &mysql_stmt_close);
    if (!prepared)
      throw EDatabaseError("Brak pamięci na polecenie bazy danych."_a);
    sentAt_ = std::chrono::steady_clock::now();
    if (mysql_stmt_prepare(prepared.get(), statement.data(), statement.size())) {
      const unsigned code = mysql_stmt_errno(prepared.get());
      const AnsiString message = mysql_stmt_error(prepared.get());
      prepared.reset();
      Fail(code, message, false);
    }
    MYSQL_RES* metadata = mysql_stmt_result_metadata(prepared.get());
    if (!metadata)
      throw EDatabaseError("Polecenie nie zwróciło zbioru wyników: "_a + AnsiString(statement));
    TDataPacket packet;
    try {
      Read(metadata, packet, true);
    } catch (...) {
      mysql_free_result(metadata);
      throw;
    }
    mysql_free_result(metadata);
    answeredAt_ = std::chrono::steady_clock::now();
    return packet;
  }

  void Drain() {
    while (mysql_next_result(mysql_) == 0)
      if (MYSQL_RES* result = mysql_store_result(mysql_))
        mysql_free_result(result);
  }

  void Read(MYSQL_RES* result, TDataPacket& packet, bool definitionsOnly) {
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<TWireForm> forms;
    std::vector<TStorage> storage;
    for (unsigned i = 0; i < count; ++i) {
      forms.push_back(WireFormOf(fields[i]));
      packet.Columns.push_back(ColumnOf(fields[i], forms.back()));
      storage.push_back(StorageOf(packet.Columns.back().DataType));
    }
    packet.Records.Reset(std::move(storage));
    if (definitionsOnly)
      return;
    std::vector<TFieldValue> values(count);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
      const unsigned long* lengths = mysql_fetch_lengths(result);
      for (unsigned i = 0; i < count; ++i)
        values[i] = ValueOf(packet.Columns[i], forms[i], row[i], lengths[i]);
      packet.Records.Append(values);
    }
  }

  // Raises the server's error. A connection lost with it, or held by a cluster node out of its
  // cluster, is dropped, so the next statement connects anew.
  [[noreturn]] void Fail(bool connecting = false) {
    Fail(mysql_errno(mysql_), mysql_error(mysql_), connecting);
  }

  // A lost connection or a deadlock ends the transaction on the server.
  [[noreturn]] void Fail(unsigned code, AnsiString message, bool connecting) {
    const bool lost = connecting || code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR ||
                      code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR ||
                      code == kNodeNotReady || mysql_get_socket(mysql_) == MARIADB_INVALID_SOCKET;
    if (lost || code == kDeadlock)
      inTransaction_ = false;
    if (lost)
      Disconnect();
    throw EDatabaseError(message.empty() ? "Błąd bazy danych."_a : message, static_cast<int>(code),
                         FailureOf(code, connecting));
  }

  // The client says "lost connection" alike for a cut link and for a server that stopped
  // answering; only the wait tells them apart.
  TDatabaseFailure FailureOf(unsigned code, bool connecting) const {
    switch (code) {
    case CR_SERVER_LOST:
      if (!connecting && std::chrono::steady_clock::now() - sentAt_ >=
                             std::chrono::seconds(SessionTimeouts().Read))
        return TDatabaseFailure::Timeout;
      return TDatabaseFailure::Connection;
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case kNodeNotReady: // refused unrun: the node has no cluster to run it in
      return TDatabaseFailure::Connection;
    }
    // The server's own errors (1000-1999, 3000-4999; the client's are 2000-2999 and 5000 on).
    // A login the server refuses is no refused statement.
    const bool server = (code >= 1000 && code < CR_MIN_ERROR) || (code >= 3000 && code < 5000);
    return server && !connecting ? TDatabaseFailure::Refused : TDatabaseFailure::Other;
  }

  static constexpr unsigned kDeadlock = 1213;

  std::chrono::steady_clock::time_point sentAt_;
  std::chrono::steady_clock::time_point answeredAt_;
  MYSQL* mysql_ = nullptr;
  TConnectParams params_;
  bool hasParams_ = false;
  bool inTransaction_ = false;
  unsigned generation_ = 0;
  std::set<TMariaDBStatement*> statements_;
};

// A prepared statement; prepared again when its session has connected anew since.
class TMariaDBStatement : public ISQLStatement {
 public:
  TMariaDBStatement(TMariaDBSession& session, std::string_view text)
      : session_(&session), text_(text) {
    try {
      Prepare();
    } catch (...) {
      Close(); // no destructor runs for a statement that was never made
      throw;
    }
    session_->Register(this);
  }
  ~TMariaDBStatement() override {
    Close();
    if (session_)
      session_->Unregister(this);
  }

  std::int64_t Execute(const TParams& params) override {
    if (!session_)
      throw EDatabaseError("Sesja tego polecenia już nie istnieje."_a);
    MYSQL* mysql = session_->Handle();
    if (!statement_ || generation_ != session_->Generation() || mysql != mysql_)
      Prepare();
    if (params.size() != mysql_stmt_param_count(statement_))
      throw EDatabaseError("Polecenie ma "_a + std::to_string(mysql_stmt_param_count(statement_)) +
                           " parametrów, podano " + std::to_string(params.size()) + ".");
    TBoundParams bound;
    Bind(params, bound);
    if (!bound.binds.empty() && mysql_stmt_bind_param(statement_, bound.binds.data()))
      Fail();
    session_->StatementSent();
    if (mysql_stmt_execute(statement_))
      Fail();
    return static_cast<std::int64_t>(mysql_stmt_affected_rows(statement_));
  }

  // The session is going: its handle with it.
  void Close() {
    if (statement_)
      mysql_stmt_close(statement_);
    statement_ = nullptr;
  }
  void Orphan() {
    Close();
    session_ = nullptr;
  }

 private:
  void Prepare() {
    Close();
    mysql_ = session_->Handle();
    generation_ = session_->Generation();
    statement_ = mysql_stmt_init(mysql_);
    if (!statement_)
      throw EDatabaseError("Brak pamięci na polecenie bazy danych."_a);
    session_->StatementSent();
    if (mysql_stmt_prepare(statement_, text_.data(), text_.size()))
      Fail();
  }

  [[noreturn]] void Fail() {
    const unsigned code = mysql_stmt_errno(statement_);
    const AnsiString message = mysql_stmt_error(statement_);
    if (code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR)
      Close(); // its connection goes with the error
    session_->FailStatement(code, message.c_str());
  }

  TMariaDBSession* session_;
  AnsiString text_;
  MYSQL* mysql_ = nullptr;
  MYSQL_STMT* statement_ = nullptr;
  unsigned generation_ = 0;
};

TMariaDBSession::~TMariaDBSession() {
  Disconnect();
  for (TMariaDBStatement* statement : std::set<TMariaDBStatement*>(statements_))
    statement->Orphan();
}

void TMariaDBSession::Disconnect() {
  for (TMariaDBStatement* statement : statements_)
    statement->Close();
  if (mysql_) {
    mysql_close(mysql_);
    mysql_ = nullptr;
  }
}

std::unique_ptr<ISQLStatement> TMariaDBSession::Prepare(std::string_view statement) {
  return std::make_unique<TMariaDBStatement>(*this, statement);
}

} // namespace

std::unique_ptr<ISQLSession> MakeMariaDBSession() {
  return std::make_unique<TMariaDBSession>();
}

TSessionTimeouts& SessionTimeouts() {
  static TSessionTimeouts timeouts;
  return timeouts;
}
