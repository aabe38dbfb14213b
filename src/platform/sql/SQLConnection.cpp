/*
 * Connects data sets to a SQL session made by a replaceable factory, and reads table names and
 * statement kinds from SQL text. TSQLConnection turns its Params into connect parameters and
 * creates its session lazily on first use. It opens the session before a statement, query, escape,
 * prepare or transaction start, but sends LastInsertId, Commit and Rollback to the session as it
 * stands. TSQLDataSet asks its connection for a full packet on open, or for a definitions-only
 * packet when it builds field definitions, and can keep a non-SELECT's rows for the next open.
 * LoadRecords then hands those rows to the base class. The scanning functions at the end step past
 * quotes and comments to find a leading SELECT or the first table after a top-level FROM.
 */
#include "platform/sql/SQLConnection.h"

#include "platform/classes/TypeInfo.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <optional>

namespace {

// A function-local static is set to the default on first use, even when SetSessionFactory runs
// first. All connections in the process share this one factory.
TSessionFactory& Factory() {
  static TSessionFactory factory = &MakeMariaDBSession;
  return factory;
}

} // namespace

TSQLConnection::TSQLConnection(TComponent* owner)
    : TComponent(owner), params_(std::make_unique<TStringList>()) {}

TSQLConnection::~TSQLConnection() = default;

const TClassInfo& TSQLConnection::StaticClassInfo() {
  using C = TSQLConnection;
  static const TClassInfo info(
      "TSQLConnection", &TComponent::StaticClassInfo(), &ComponentFactory<TSQLConnection>,
      {
          Property<C>("ConnectionName", &C::ConnectionName, &C::SetConnectionName),
          Property<C>("DriverName", &C::DriverName, &C::SetDriverName),
          Property<C>("GetDriverFunc", &C::GetDriverFunc, &C::SetGetDriverFunc),
          Property<C>("KeepConnection", &C::KeepConnection, &C::SetKeepConnection,
                      {.Default = true}),
          Property<C>("LibraryName", &C::LibraryName, &C::SetLibraryName),
          Property<C>("LoadParamsOnConnect", &C::LoadParamsOnConnect, &C::SetLoadParamsOnConnect,
                      {.Default = false}),
          Property<C>("LoginPrompt", &C::LoginPrompt, &C::SetLoginPrompt, {.Default = true}),
          Property<C>(
              "Params", [](const C& c) { return static_cast<TStrings*>(c.params_.get()); },
              &C::SetParams),
          Property<C>("VendorLib", &C::VendorLib, &C::SetVendorLib),
          Property<C>("Connected", &C::Connected, &C::SetConnected, {.Default = false}),
      });
  return info;
}

void TSQLConnection::SetSessionFactory(TSessionFactory factory) {
  // An empty factory brings back the MariaDB default, so Session() never calls an empty function.
  // Sessions that already exist are kept; only sessions created later use the new factory.
  Factory() = factory ? std::move(factory) : TSessionFactory(&MakeMariaDBSession);
}

std::vector<THostAddress> ParseHostList(std::string_view hostName) {
  std::vector<THostAddress> hosts;
  // An empty entry raises only inside a comma list; an empty value on its own gives one default
  // address.
  const bool list = hostName.find(',') != std::string_view::npos;
  std::size_t start = 0;
  // Using <= lets the piece after the last comma run. For "a,b": end=1 and start=2, then end=3 and
  // start=4, which stops the loop. For "a," the second pass reads an empty host and raises.
  while (start <= hostName.size()) {
    // find gives npos after the last comma; min clamps it to the end of the text.
    const std::size_t end = std::min(hostName.find(',', start), hostName.size());
    const AnsiString host = Trim(hostName.substr(start, end - start));
    start = end + 1;
    if (list && host.empty())
      throw EDatabaseError("Pusta pozycja na liście serwerów w parametrze HostName: "_a +
                           AnsiString(hostName));
    // An IPv6 address has colons of its own: with a port it is bracketed, "[::1]:3307".
    std::string_view name = host;
    std::optional<std::string_view> port;
    // For "[::1]:3307", close=4, after=":3307", the port is "3307" and the name "::1". "[::1]" has
    // no port, and "[::1]x" raises.
    if (name.starts_with('[')) {
      const std::size_t close = name.find(']');
      const std::string_view after = close == std::string_view::npos ? "" : name.substr(close + 1);
      if (close == std::string_view::npos || (!after.empty() && after.front() != ':'))
        throw EDatabaseError("Niepoprawny adres w parametrze HostName: "_a + host);
      if (!after.empty())
        port = after.substr(1);
      name = name.substr(1, close - 1);
    } else if (const std::size_t colon = name.find(':');
               colon != std::string_view::npos &&
               name.find(':', colon + 1) == std::string_view::npos) {
      // Only a single colon splits host from port, so a bare IPv6 address such as "fe80::1", with
      // two or more colons, stays whole as the host.
      port = name.substr(colon + 1);
      name = name.substr(0, colon);
    }
    THostAddress address;
    if (port) {
      // An empty or non-numeric port, as in "host:", becomes -1 and fails the range check.
      const int number = StrToIntDef(*port, -1);
      if (number <= 0 || number > 65535)
        throw EDatabaseError("Niepoprawny port w parametrze HostName: "_a + host);
      address.Port = static_cast<unsigned>(number);
    }
    // An empty name or a missing port leaves the THostAddress member unset, so its default
    // applies.
    if (!name.empty())
      address.Host = AnsiString(name);
    hosts.push_back(address);
  }
  return hosts;
}

TConnectParams TSQLConnection::ConnectParams() const {
  TConnectParams params;
  // The loop in ParseHostList always runs at least once, so front() is valid. Any further servers
  // go to OtherHosts in their order.
  std::vector<THostAddress> hosts = ParseHostList(params_->Values("HostName"));
  params.Host = hosts.front().Host;
  params.Port = hosts.front().Port;
  params.OtherHosts.assign(hosts.begin() + 1, hosts.end());
  params.Database = params_->Values("DataBase");
  params.User = params_->Values("User_Name");
  params.Password = params_->Values("Password");
  return params;
}

ISQLSession& TSQLConnection::Session() {
  // The session comes from whichever factory is current at first need and then lives as long as
  // the connection.
  if (!session_)
    session_ = Factory()();
  return *session_;
}

void TSQLConnection::SetConnected(bool connected) {
  if (connected == Connected())
    return;
  // While the component is loading, a change of Connected does nothing, so loading alone never
  // connects.
  if (ComponentState().Contains(TComponentStateFlag::csLoading))
    return;
  // Closing a connection that never made a session does not create one.
  if (connected)
    Session().Connect(ConnectParams());
  else if (session_)
    session_->Disconnect();
}

std::int64_t TSQLConnection::ExecuteDirect(std::string_view statement) {
  Open();
  return Session().Execute(statement);
}

TDataPacket TSQLConnection::Query(std::string_view statement, bool definitionsOnly) {
  Open();
  return Session().Query(statement, definitionsOnly);
}

AnsiString TSQLConnection::Escape(std::string_view value) {
  Open();
  return Session().Escape(value);
}

std::unique_ptr<ISQLStatement> TSQLConnection::Prepare(std::string_view statement) {
  Open();
  return Session().Prepare(statement);
}

// There is no Open here, as there is none in Commit and Rollback. A connection lost inside a
// transaction therefore raises from the session instead of being connected anew.
std::int64_t TSQLConnection::LastInsertId() {
  return Session().LastInsertId();
}

void TSQLConnection::StartTransaction() {
  Open();
  Session().StartTransaction();
}

void TSQLConnection::Commit() {
  Session().Commit();
}

void TSQLConnection::Rollback() {
  Session().Rollback();
}

TSQLDataSet::~TSQLDataSet() {
  try {
    // Destructors must not throw, so any error from closing is dropped.
    Close();
  } catch (...) {
    // nothing to report from a destructor
  }
}

const TClassInfo& TSQLDataSet::StaticClassInfo() {
  using S = TSQLDataSet;
  static const TClassInfo info(
      "TSQLDataSet", &TDataSet::StaticClassInfo(), &ComponentFactory<TSQLDataSet>,
      {
          Property<S>("CommandText", &S::CommandText, &S::SetCommandText),
          Property<S>("SQLConnection", &S::SQLConnection, &S::SetSQLConnection),
      });
  return info;
}

void TSQLDataSet::SetSQLConnection(TSQLConnection* connection) {
  if (connection == connection_)
    return;
  // CheckInactive runs before the notification moves, so if it raises, the old connection and its
  // notification are left as they were.
  CheckInactive();
  // Moving the notification lets the new connection's removal reach Notification below.
  MoveFreeNotification(connection_, connection);
  connection_ = connection;
}

void TSQLDataSet::SetCommandText(std::string_view text) {
  if (text == commandText_)
    return;
  CheckInactive();
  commandText_ = AnsiString(text);
  // The kept rows belong to the old text and must not serve the new one.
  keptRows_.reset();
}

void TSQLDataSet::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  // Dropping the pointer makes a later Connection() raise instead of using a removed connection.
  if (operation == TOperation::opRemove && component == connection_) {
    Close();
    connection_ = nullptr;
  }
}

TSQLConnection& TSQLDataSet::Connection() const {
  if (!connection_)
    throw EDatabaseError((Name().empty() ? ClassName() : Name()) + ": brak połączenia SQL."_a);
  return *connection_;
}

void TSQLDataSet::SetKeepDefinitionRows(bool keep) {
  keepDefinitionRows_ = keep;
  if (!keep)
    keptRows_.reset();
}

void TSQLDataSet::OpenCursor(bool infoQuery) {
  packet_.reset();
  // An info query loads no rows. Otherwise, rows kept from a definitions run are moved out and
  // used once, so the statement does not run a second time.
  if (!infoQuery)
    packet_ = keptRows_ ? std::move(keptRows_)
                        : std::make_unique<TDataPacket>(Connection().Query(commandText_, false));
  TDataSet::OpenCursor(infoQuery);
}

void TSQLDataSet::InternalInitFieldDefs() {
  // While closed only the definitions are asked for; an open has its packet already.
  std::unique_ptr<TDataPacket> definitions;
  // While closed, a non-SELECT with keeping on runs in full and keeps its rows, whose columns
  // serve as the definitions. Any other closed case drops kept rows and asks for definitions only.
  // When open, the open's packet supplies the columns.
  if (!packet_ && keepDefinitionRows_ && !IsSelectStatement(commandText_)) {
    keptRows_ = std::make_unique<TDataPacket>(Connection().Query(commandText_, false));
  } else if (!packet_) {
    keptRows_.reset();
    definitions = std::make_unique<TDataPacket>(Connection().Query(commandText_, true));
  }
  // Exactly one of the three sources is set at this point.
  const TDataPacket& packet = packet_ ? *packet_ : definitions ? *definitions : *keptRows_;
  SetFieldDefs(FieldDefs(), packet.Columns);
}

void TSQLDataSet::LoadRecords() {
  // The records are moved out, and the emptied packet is released.
  if (packet_)
    MutableRecords() = std::move(packet_->Records);
  packet_.reset();
}

void TSQLDataSet::InternalClose() {
  packet_.reset();
  TDataSet::InternalClose();
}

AnsiString TSQLDataSet::PSGetTableName() {
  return FirstTableAfterFrom(commandText_);
}

void TSQLDataSet::PSStartTransaction() {
  // Prepared statements are dropped at each transaction start and end, so the cache lasts only one
  // transaction.
  prepared_.clear();
  Connection().StartTransaction();
}

void TSQLDataSet::PSEndTransaction(bool commit) {
  prepared_.clear();
  if (commit)
    Connection().Commit();
  else
    Connection().Rollback();
}

std::int64_t TSQLDataSet::PSExecuteStatement(std::string_view statement, const TParams& params) {
  // Statements are keyed by their text: the first call prepares, which opens the connection, and
  // later calls reuse the prepared statement.
  auto found = prepared_.find(AnsiString(statement));
  if (found == prepared_.end())
    found = prepared_.emplace(AnsiString(statement), Connection().Prepare(statement)).first;
  return found->second->Execute(params);
}

std::int64_t TSQLDataSet::PSLastInsertId() {
  return Connection().LastInsertId();
}

namespace {

bool IsWordChar(char c) {
  // Bytes at or above 0x80 count as word characters, so multibyte UTF-8 names stay whole.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Past a quoted text or name that starts at `at`, a doubled quote standing for itself.
std::size_t SkipQuoted(std::string_view text, std::size_t at) {
  // A backslash escapes the next character in quoted text but not in a backticked name. An
  // unclosed quote runs to the end of the text.
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\' && quote != '`')
      ++i;
    else if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote)
        ++i;
      else
        return i + 1;
    }
  }
  return text.size();
}

std::size_t SkipBlanksAndComments(std::string_view text, std::size_t at) {
  for (;;) {
    // Every byte up to 32, control characters included, counts as a blank.
    while (at < text.size() && static_cast<unsigned char>(text[at]) <= 32)
      ++at;
    if (text.substr(at).starts_with("/*")) {
      const std::size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
    } else if (text.substr(at).starts_with("#") || text.substr(at).starts_with("-- ")) {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      return at;
    }
  }
}

// One name part at `at`: backticked (a doubled backtick for one) or plain word characters.
std::size_t ReadNamePart(std::string_view text, std::size_t at, AnsiString& part) {
  if (at < text.size() && text[at] == '`') {
    const std::size_t end = SkipQuoted(text, at);
    // A doubled backtick adds one backtick and skips the second, so `a``b` reads as a`b. The
    // closing backtick is left out.
    for (std::size_t i = at + 1; i + 1 < end; ++i) {
      part += text[i];
      if (text[i] == '`')
        ++i;
    }
    return end;
  }
  while (at < text.size() && IsWordChar(text[at]))
    part += text[at++];
  return at;
}

} // namespace

bool IsSelectStatement(std::string_view statement) {
  // After blanks and comments, only the first word is compared, ignoring ASCII case. "(SELECT"
  // reads an empty word and gives false.
  const std::size_t at = SkipBlanksAndComments(statement, 0);
  std::size_t end = at;
  while (end < statement.size() && IsWordChar(statement[end]))
    ++end;
  return SameTextAscii(statement.substr(at, end - at), "SELECT");
}

AnsiString FirstTableAfterFrom(std::string_view text) {
  // A FROM inside brackets belongs to a function (EXTRACT, TRIM, SUBSTRING) or to a subquery,
  // never to the statement.
  std::size_t at = 0, depth = 0;
  // depth counts unmatched "(". A ")" at depth 0 is ignored so that depth never wraps below zero.
  while ((at = SkipBlanksAndComments(text, at)) < text.size()) {
    const char c = text[at];
    if (c == '\'' || c == '"' || c == '`') {
      at = SkipQuoted(text, at);
      continue;
    }
    if (!IsWordChar(c)) {
      if (c == '(')
        ++depth;
      else if (c == ')' && depth > 0)
        --depth;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && IsWordChar(text[end]))
      ++end;
    // The whole word is compared, so words like FROMAGE or date_from do not match.
    const bool from = depth == 0 && SameTextAscii(text.substr(at, end - at), "FROM");
    at = end;
    if (!from)
      continue;
    AnsiString name;
    // For "FROM db.`t``x` AS a" the result is db.t`x. A subquery's "(" reads an empty part and
    // gives an empty name.
    at = SkipBlanksAndComments(text, at);
    for (;;) {
      AnsiString part;
      at = ReadNamePart(text, at, part);
      if (part.empty())
        return name.empty() ? AnsiString() : name;
      name += part;
      if (at < text.size() && text[at] == '.') {
        name += '.';
        ++at;
      } else {
        return name;
      }
    }
  }
  // Text with no top-level FROM gives an empty name.
  return {};
}
