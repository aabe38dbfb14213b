#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/sql/SQLSession.h"

#include <memory>
#include <unordered_map>

// The one database connection of a form. Params holds name=value lines: HostName ("host",
// "host:port", or a cluster's servers "host:port,host:port,..." tried in that order), DataBase,
// User_Name, Password (LocaleCode and other lines are kept and unused). The driver names are kept
// as given; the session comes from the session factory.
class TSQLConnection : public TComponent {
 public:
  explicit TSQLConnection(TComponent* owner);
  ~TSQLConnection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TStringList& Params() { return *params_; }
  const TStringList& Params() const { return *params_; }
  void SetParams(TStrings* params) { params_->Assign(params); }
  const AnsiString& ConnectionName() const { return connectionName_; }
  void SetConnectionName(std::string_view name) { connectionName_ = AnsiString(name); }
  const AnsiString& DriverName() const { return driverName_; }
  void SetDriverName(std::string_view name) { driverName_ = AnsiString(name); }
  const AnsiString& GetDriverFunc() const { return getDriverFunc_; }
  void SetGetDriverFunc(std::string_view name) { getDriverFunc_ = AnsiString(name); }
  const AnsiString& LibraryName() const { return libraryName_; }
  void SetLibraryName(std::string_view name) { libraryName_ = AnsiString(name); }
  const AnsiString& VendorLib() const { return vendorLib_; }
  void SetVendorLib(std::string_view name) { vendorLib_ = AnsiString(name); }
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool value) { loginPrompt_ = value; }
  bool LoadParamsOnConnect() const { return loadParamsOnConnect_; }
  void SetLoadParamsOnConnect(bool value) { loadParamsOnConnect_ = value; }
  bool KeepConnection() const { return keepConnection_; }
  void SetKeepConnection(bool value) { keepConnection_ = value; }

  // Connects with the parameter list as it stands (no login dialogue); EDatabaseError on failure.
  bool Connected() const { return session_ && session_->Connected(); }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Runs one statement that returns no rows; the affected-row count.
  std::int64_t ExecuteDirect(std::string_view statement);
  // The first result set of a statement, connecting first when needed.
  TDataPacket Query(std::string_view statement, bool definitionsOnly);
  // A value escaped for a string literal in a statement of this connection.
  AnsiString Escape(std::string_view value);
  // A statement with "?" parameters, prepared on this connection's session.
  std::unique_ptr<ISQLStatement> Prepare(std::string_view statement);
  std::int64_t LastInsertId();
  // One transaction at a time; a connection lost inside it is not connected anew by the next
  // statement, which raises instead (the server rolled the transaction back).
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return session_ && session_->InTransaction(); }

  TConnectParams ConnectParams() const;

  // Tests put a fake session in place of the MariaDB driver.
  static void SetSessionFactory(TSessionFactory factory);

 private:
  ISQLSession& Session();

  std::unique_ptr<TStringList> params_;
  std::unique_ptr<ISQLSession> session_;
  AnsiString connectionName_, driverName_, getDriverFunc_, libraryName_, vendorLib_;
  bool loginPrompt_ = true;
  bool loadParamsOnConnect_ = false;
  bool keepConnection_ = true;
};

// HostName's servers in order. An empty value is the default server; a missing port is 3306, a
// missing host 127.0.0.1; blanks around a server are dropped. An IPv6 address stands alone or in
// brackets before its port ("fe80::1", "[fe80::1]:3307"). An empty server in a list, a port
// outside 1-65535 or an unclosed bracket raises EDatabaseError naming it.
std::vector<THostAddress> ParseHostList(std::string_view hostName);

// A query of a connection: its command text's first result set as the data set's records.
// A "CALL" returns the procedure's result set.
class TSQLDataSet : public TDataSet {
 public:
  explicit TSQLDataSet(TComponent* owner) : TDataSet(owner) {}
  ~TSQLDataSet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TSQLConnection* SQLConnection() const { return connection_; }
  void SetSQLConnection(TSQLConnection* connection);
  const AnsiString& CommandText() const { return commandText_; }
  void SetCommandText(std::string_view text);
  void PSSetCommandText(std::string_view text) override { SetCommandText(text); }
  // The first table named after FROM in the command text; empty for a statement without one (a
  // "CALL").
  AnsiString PSGetTableName() override;
  // A transaction on the connection; each statement text is prepared once inside it.
  void PSStartTransaction() override;
  void PSEndTransaction(bool commit) override;
  std::int64_t PSExecuteStatement(std::string_view statement, const TParams& params) override;
  std::int64_t PSLastInsertId() override;

  void Notification(TComponent* component, TOperation operation) override;

  // While set, a statement other than a SELECT, run to learn its definitions, keeps its rows for
  // the next open: a procedure may change data, so one open of a client runs it once. Clearing
  // drops what was kept.
  void SetKeepDefinitionRows(bool keep);

 protected:
  void OpenCursor(bool infoQuery) override;
  void InternalInitFieldDefs() override;
  void LoadRecords() override;
  void InternalClose() override;

 private:
  TSQLConnection& Connection() const;

  TSQLConnection* connection_ = nullptr;
  AnsiString commandText_;
  std::unique_ptr<TDataPacket> packet_;
  bool keepDefinitionRows_ = false;
  std::unique_ptr<TDataPacket> keptRows_; // of commandText_
  std::unordered_map<AnsiString, std::unique_ptr<ISQLStatement>> prepared_;
};

// The first table named after a FROM keyword outside quotes, comments and brackets, its parts
// joined by
// "." without their backticks; empty when there is none.
AnsiString FirstTableAfterFrom(std::string_view statement);
