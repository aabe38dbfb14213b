#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/TextScanner.h"
#include "platform/sql/SQLSession.h"

#include <charconv>
#include <chrono>
#include <errmsg.h>
#include <exception>
#include <mysql.h>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace {

constexpr unsigned kBinaryCharset = 63;
constexpr const char* kCharacterSet = "cp1250";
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
  if (field.flags & NOT_NULL_FLAG)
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

class TMariaDBSession : public ISQLSession {
 public:
  ~TMariaDBSession() override { Disconnect(); }

  void Connect(const TConnectParams& params) override {
    params_ = params;
    hasParams_ = true;
    Open();
  }

  void Disconnect() override {
    if (mysql_) {
      mysql_close(mysql_);
      mysql_ = nullptr;
    }
  }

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
    return affected;
  }

  TDataPacket Query(std::string_view statement, bool definitionsOnly) override {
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

 private:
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
                            host.Port, nullptr, CLIENT_MULTI_RESULTS))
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
    if (mysql_ && IdleConnectionAlive())
      return;
    if (!hasParams_)
      throw EDatabaseError("Brak połączenia z bazą danych."_a, 0, TDatabaseFailure::Connection);
    Open();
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
    const unsigned code = mysql_errno(mysql_);
    AnsiString message = mysql_error(mysql_);
    if (connecting || code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR ||
        code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR || code == kNodeNotReady ||
        mysql_get_socket(mysql_) == MARIADB_INVALID_SOCKET)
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

  std::chrono::steady_clock::time_point sentAt_;
  MYSQL* mysql_ = nullptr;
  TConnectParams params_;
  bool hasParams_ = false;
};

} // namespace

std::unique_ptr<ISQLSession> MakeMariaDBSession() {
  return std::make_unique<TMariaDBSession>();
}

TSessionTimeouts& SessionTimeouts() {
  static TSessionTimeouts timeouts;
  return timeouts;
}
