/*
 * Sets up the database side of the registration dialogue: one SQL connection and two client data
 * sets, header and people, with their fields. Every command is a CALL to a single stored
 * procedure, with the dialogue action as its first argument. CreateDataComponents must run first.
 * ConnectTerminal logs in and starts the dialogue, and after that SendCode and OpenViews can be
 * called in any order.
 */
#include "recorder/RegistrationData.h"

#include "platform/rtl/Format.h"

namespace {

// SendCode fills %s with the code after passing it through MConnect->Escape, so the code sits
// inside the quoted second argument.
constexpr const char* kPutCode = "CALL pr_k_zad_barcode('DLG.put.code', '%s', '', '')";
constexpr const char* kHeaderView = "CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')";
constexpr const char* kPeopleView = "CALL pr_k_zad_barcode('DLG.Select.view.p', '', '', '')";

template <class T> T* Make(TComponent* owner, std::string_view name) {
  auto* component = new T(owner);
  component->SetName(name);
  return component;
}

template <class T>
T* AddField(TComponent* owner, TDataSet* dataSet, std::string_view name, std::string_view column,
            int size) {
  auto* field = Make<T>(owner, name);
  field->SetFieldName(column);
  // Only string fields take a size, so the 0 passed for the memo field is never used.
  if constexpr (std::is_same_v<T, TStringField>)
    field->SetSize(size);
  field->SetDataSet(dataSet);
  return field;
}

} // namespace

void TRegistrationData::CreateDataComponents(TComponent* owner) {
  MConnect = Make<TSQLConnection>(owner, "MConnect");
  MConnect->SetConnectionName("tovan");
  MConnect->SetDriverName("MySQL Direct (Core Lab)");
  MConnect->SetGetDriverFunc("getSQLDriverMySQLDirect");
  MConnect->SetLibraryName("dbexpmda.dll");
  MConnect->SetVendorLib("not used");
  MConnect->SetLoginPrompt(false);
  // HostName here is overwritten by ConnectTerminal before connecting.
  MConnect->Params().SetText("HostName=127.0.0.1:3306\r\nDataBase=tovan\r\n"
                             "DriverName=MySQL Direct (Core Lab)\r\nLocaleCode=1045\r\n");

  cdsNg = Make<TJSQLClientDataSet>(owner, "cdsNg");
  // poAllowCommandText lets OpenViews give each data set its command text from the client.
  cdsNg->SetOptions({poAllowCommandText, poRetainServerOrder});
  cdsNg->SetSQLConnection(MConnect);
  cdsNgUserGUID = AddField<TStringField>(owner, cdsNg, "cdsNgUserGUID", "UserGUID", 38);
  cdsNgEvent_Code = AddField<TStringField>(owner, cdsNg, "cdsNgEvent_Code", "Pick_Code", 150);
  cdsNgK_ZAD_Code = AddField<TStringField>(owner, cdsNg, "cdsNgK_ZAD_Code", "K_ZAD_Code", 150);
  cdsNgTitle = AddField<TStringField>(owner, cdsNg, "cdsNgTitle", "Title", 150);
  cdsNgMsg = AddField<TMemoField>(owner, cdsNg, "cdsNgMsg", "Msg", 0);
  cdsNgMsg_typ = AddField<TStringField>(owner, cdsNg, "cdsNgMsg_typ", "Msg_typ", 150);

  cdsPoz = Make<TJSQLClientDataSet>(owner, "cdsPoz");
  cdsPoz->SetOptions({poAllowCommandText, poRetainServerOrder});
  cdsPoz->SetSQLConnection(MConnect);
  cdsPozNazwiskoImiona =
      AddField<TStringField>(owner, cdsPoz, "cdsPozNazwiskoImiona", "NazwiskoImiona", 150);
  cdsPozNrEwidencyjny =
      AddField<TStringField>(owner, cdsPoz, "cdsPozNrEwidencyjny", "NrEwidencyjny", 10);
}

void TRegistrationData::ConnectTerminal(std::string_view host) {
  MConnect->Params().SetValue("HostName", host);
  MConnect->Params().SetValue("User_Name", "kem");
  MConnect->Params().SetValue("Password", "trewopinu$%");
  MConnect->SetConnected(true);
  // Runs right after login, so every terminal session starts a fresh dialogue before any code is
  // sent.
  MConnect->ExecuteDirect("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  cdsNg->SetSQLConnection(MConnect);
  cdsPoz->SetSQLConnection(MConnect);
}

void TRegistrationData::SendCode(std::string_view code) {
  MConnect->ExecuteDirect(Format(kPutCode, {MConnect->Escape(code)}));
}

void TRegistrationData::OpenViews() {
  // Both sets are closed before their text changes, so each Open runs its CALL again and reads the
  // dialogue's current state. The header set is opened first.
  cdsNg->Close();
  cdsPoz->Close();
  cdsNg->SetCommandText(kHeaderView);
  cdsPoz->SetCommandText(kPeopleView);
  cdsNg->Open();
  cdsPoz->Open();
}
