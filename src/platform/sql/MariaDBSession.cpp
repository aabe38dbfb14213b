#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/sql/SQLSession.h"

#include <charconv>
#include <errmsg.h>
#include <mysql.h>
#include <poll.h>

namespace {

constexpr unsigned kBinaryCharset = 63;

// The storage form of a result column.
TColumnDef ColumnOf(const MYSQL_FIELD& field) {
  TColumnDef column;
  column.Name = AnsiString(field.name, field.name_length);
  const bool binary = field.charsetnr == kBinaryCharset;
  switch (field.type) {
  case MYSQL_TYPE_TINY:
  case MYSQL_TYPE_SHORT:
  case MYSQL_TYPE_INT24:
  case MYSQL_TYPE_YEAR:
    column.DataType = ftInteger;
    break;
  case MYSQL_TYPE_LONG:
    // unsigned 32-bit values do not fit a signed 32-bit field
    column.DataType = field.flags & UNSIGNED_FLAG ? ftLargeint : ftInteger;
    break;
  case MYSQL_TYPE_LONGLONG:
  case MYSQL_TYPE_BIT:
    column.DataType = ftLargeint;
    break;
  case MYSQL_TYPE_FLOAT:
  case MYSQL_TYPE_DOUBLE:
    column.DataType = ftFloat;
    break;
  case MYSQL_TYPE_DECIMAL:
  case MYSQL_TYPE_NEWDECIMAL:
    column.DataType = ftFMTBcd;
    column.Size = static_cast<int>(field.decimals);
    // the reported length counts the digits, the point and the sign
    column.Precision = static_cast<int>(field.length) - (field.decimals > 0 ? 1 : 0) -
                       (field.flags & UNSIGNED_FLAG ? 0 : 1);
    break;
  case MYSQL_TYPE_DATE:
  case MYSQL_TYPE_NEWDATE:
  case MYSQL_TYPE_TIME:
  case MYSQL_TYPE_DATETIME:
  case MYSQL_TYPE_TIMESTAMP:
    column.DataType = ftTimeStamp;
    break;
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
  if (field.flags & NOT_NULL_FLAG)
    column.Attributes.Include(faRequired);
  return column;
}

bool ParseNumber(std::string_view text, int& value) {
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

// "YYYY-MM-DD[ HH:MM:SS[.ffffff]]", "HH:MM:SS[.ffffff]" as milliseconds since 0001-01-01; a zero
// date gives 0, a time alone counts from day 0.
double TimeStampMSecs(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  std::string_view time = text;
  const bool hasDate = text.size() >= 10 && text[4] == '-';
  if (hasDate) {
    ParseNumber(text.substr(0, 4), year);
    ParseNumber(text.substr(5, 2), month);
    ParseNumber(text.substr(8, 2), day);
    time = text.size() > 11 ? text.substr(11) : std::string_view();
  }
  bool negative = false;
  if (!time.empty()) {
    negative = time.front() == '-';
    if (negative)
      time.remove_prefix(1);
    const auto colon = time.find(':');
    ParseNumber(time.substr(0, colon), hour);
    if (colon != std::string_view::npos && time.size() >= colon + 6) {
      ParseNumber(time.substr(colon + 1, 2), minute);
      ParseNumber(time.substr(colon + 4, 2), second);
      if (time.size() > colon + 7 && time[colon + 6] == '.') {
        const std::string_view fraction = time.substr(colon + 7, 3);
        ParseNumber(fraction, msec);
        for (std::size_t i = fraction.size(); i < 3; ++i)
          msec *= 10;
      }
    }
  }
  double msecs = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec;
  if (negative)
    msecs = -msecs;
  if (hasDate && year > 0 && month > 0 && day > 0) {
    TDateTime date;
    if (TryEncodeDate(year, month, day, date))
      msecs += DateTimeToTimeStamp(date).Date * double(MSecsPerDay);
  }
  return msecs;
}

TFieldValue ValueOf(const TColumnDef& column, const char* data, unsigned long length) {
  TFieldValue value;
  if (!data)
    return value;
  value.IsNull = false;
  const std::string_view text(data, length);
  switch (StorageOf(column.DataType)) {
  case TStorage::Int:
    std::from_chars(text.data(), text.data() + text.size(), value.Int);
    break;
  case TStorage::Float:
    if (column.DataType == ftTimeStamp) {
      value.Float = TimeStampMSecs(text);
    } else {
      // the server writes "." whatever this process's locale says
      std::from_chars(text.data(), text.data() + text.size(), value.Float);
    }
    break;
  default:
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
      if (MYSQL_RES* result = mysql_store_result(mysql_))
        mysql_free_result(result); // a statement run for its effect: rows are dropped
      else if (mysql_field_count(mysql_) != 0)
        Fail();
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
      MYSQL_RES* result = mysql_store_result(mysql_);
      if (!result) {
        if (mysql_field_count(mysql_) != 0)
          Fail();
        continue;
      }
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
    EnsureOpen();
    AnsiString escaped(value.size() * 2 + 1, '\0');
    const unsigned long length =
        mysql_real_escape_string(mysql_, escaped.data(), value.data(), value.size());
    escaped.resize(length);
    return escaped;
  }

 private:
  void Open() {
    Disconnect();
    mysql_ = mysql_init(nullptr);
    if (!mysql_)
      throw EDatabaseError("Brak pamięci na połączenie z bazą danych."_a);
    const TSessionTimeouts& timeouts = SessionTimeouts();
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "cp1250");
    mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeouts.Connect);
    mysql_optionsv(mysql_, MYSQL_OPT_READ_TIMEOUT, &timeouts.Read);
    mysql_optionsv(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &timeouts.Write);
    const my_bool reconnect = 0; // reconnects are ours: a statement is never sent twice
    mysql_optionsv(mysql_, MYSQL_OPT_RECONNECT, &reconnect);
    if (!mysql_real_connect(mysql_, params_.Host.c_str(), params_.User.c_str(),
                            params_.Password.c_str(),
                            params_.Database.empty() ? nullptr : params_.Database.c_str(),
                            params_.Port, nullptr, CLIENT_MULTI_RESULTS))
      Fail(true);
  }

  void EnsureOpen() {
    if (mysql_ && IdleConnectionAlive())
      return;
    if (!hasParams_)
      throw EDatabaseError("Brak połączenia z bazą danych."_a);
    Open();
  }

  // An idle connection has nothing to read; readable means the server closed it (after a
  // restart) or sent an error, and either way it is gone.
  bool IdleConnectionAlive() const {
    pollfd socket{static_cast<int>(mysql_get_socket(mysql_)), POLLIN, 0};
    return poll(&socket, 1, 0) == 0;
  }

  void Send(std::string_view statement) {
    EnsureOpen();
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

  void Drain() {
    while (mysql_next_result(mysql_) == 0)
      if (MYSQL_RES* result = mysql_store_result(mysql_))
        mysql_free_result(result);
  }

  void Read(MYSQL_RES* result, TDataPacket& packet, bool definitionsOnly) {
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<TStorage> storage;
    for (unsigned i = 0; i < count; ++i) {
      packet.Columns.push_back(ColumnOf(fields[i]));
      storage.push_back(StorageOf(packet.Columns.back().DataType));
    }
    packet.Records.Reset(std::move(storage));
    if (definitionsOnly)
      return;
    std::vector<TFieldValue> values(count);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
      const unsigned long* lengths = mysql_fetch_lengths(result);
      for (unsigned i = 0; i < count; ++i)
        values[i] = ValueOf(packet.Columns[i], row[i], lengths[i]);
      packet.Records.Append(values);
    }
  }

  // Raises the server's error. A connection lost with it is dropped, so the next statement
  // connects anew.
  [[noreturn]] void Fail(bool connecting = false) {
    const unsigned code = mysql_errno(mysql_);
    AnsiString message = mysql_error(mysql_);
    if (connecting || code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR ||
        code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR)
      Disconnect();
    throw EDatabaseError(message.empty() ? "Błąd bazy danych."_a : message, static_cast<int>(code));
  }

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
