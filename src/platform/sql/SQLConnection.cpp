#include "platform/sql/SQLConnection.h"

#include "platform/classes/TypeInfo.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>

namespace {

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
  Factory() = factory ? std::move(factory) : TSessionFactory(&MakeMariaDBSession);
}

std::vector<THostAddress> ParseHostList(std::string_view hostName) {
  std::vector<THostAddress> hosts;
  const bool list = hostName.find(',') != std::string_view::npos;
  std::size_t start = 0;
  while (start <= hostName.size()) {
    const std::size_t end = std::min(hostName.find(',', start), hostName.size());
    AnsiString host = Trim(hostName.substr(start, end - start));
    start = end + 1;
    if (list && host.empty())
      throw EDatabaseError("Pusta pozycja na liście serwerów w parametrze HostName: "_a +
                           AnsiString(hostName));
    THostAddress address;
    if (const auto colon = host.rfind(':'); colon != AnsiString::npos) {
      const int port = StrToIntDef(std::string_view(host).substr(colon + 1), -1);
      if (port <= 0 || port > 65535)
        throw EDatabaseError("Niepoprawny port w parametrze HostName: "_a + host);
      address.Port = static_cast<unsigned>(port);
      host.resize(colon);
    }
    if (!host.empty())
      address.Host = host;
    hosts.push_back(address);
  }
  return hosts;
}

TConnectParams TSQLConnection::ConnectParams() const {
  TConnectParams params;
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
  if (!session_)
    session_ = Factory()();
  return *session_;
}

void TSQLConnection::SetConnected(bool connected) {
  if (connected == Connected())
    return;
  if (ComponentState().Contains(TComponentStateFlag::csLoading))
    return;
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

TSQLDataSet::~TSQLDataSet() {
  try {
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
  CheckInactive();
  if (connection_)
    RemoveFreeNotification(connection_);
  connection_ = connection;
  if (connection_)
    FreeNotification(connection_);
}

void TSQLDataSet::SetCommandText(std::string_view text) {
  if (text == commandText_)
    return;
  CheckInactive();
  commandText_ = AnsiString(text);
}

void TSQLDataSet::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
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

void TSQLDataSet::OpenCursor(bool infoQuery) {
  packet_ = std::make_unique<TDataPacket>(Connection().Query(commandText_, infoQuery));
  TDataSet::OpenCursor(infoQuery);
}

void TSQLDataSet::InternalInitFieldDefs() {
  // While closed only the definitions are asked for; an open has its packet already.
  std::unique_ptr<TDataPacket> definitions;
  if (!packet_)
    definitions = std::make_unique<TDataPacket>(Connection().Query(commandText_, true));
  const TDataPacket& packet = packet_ ? *packet_ : *definitions;
  SetFieldDefs(FieldDefs(), packet.Columns);
}

void TSQLDataSet::LoadRecords() {
  if (packet_)
    MutableRecords() = std::move(packet_->Records);
  packet_.reset();
}

void TSQLDataSet::InternalClose() {
  packet_.reset();
  TDataSet::InternalClose();
}
