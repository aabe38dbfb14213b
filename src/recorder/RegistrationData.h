#pragma once

#include "dataset/JDBClient.h"
#include "platform/db/FieldTypes.h"
#include "platform/sql/SQLConnection.h"

#include <string_view>

// The registration dialogue's data path: one connection to the plant server and the dialogue's
// two views, with the names the window's form gives them. The window and the plant load tool
// both register through it, so what the tool measures is what the window does.
struct TRegistrationData {
  TSQLConnection* MConnect = nullptr;
  TJSQLClientDataSet* cdsNg = nullptr;
  TStringField* cdsNgUserGUID = nullptr;
  TStringField* cdsNgEvent_Code = nullptr;
  TStringField* cdsNgK_ZAD_Code = nullptr;
  TStringField* cdsNgTitle = nullptr;
  TMemoField* cdsNgMsg = nullptr;
  TStringField* cdsNgMsg_typ = nullptr;
  TJSQLClientDataSet* cdsPoz = nullptr;
  TStringField* cdsPozNazwiskoImiona = nullptr;
  TStringField* cdsPozNrEwidencyjny = nullptr;

  // Creates the components, owned by owner, set up as the form description sets them.
  void CreateDataComponents(TComponent* owner);
  // Logs in as the terminal's account on host ("host:port") and starts a new dialogue.
  void ConnectTerminal(std::string_view host);
  // Hands one scanned or typed code to the dialogue.
  void SendCode(std::string_view code);
  // Opens both views afresh.
  void OpenViews();
};
