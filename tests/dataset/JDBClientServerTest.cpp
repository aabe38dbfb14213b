/*
 * Tests the recorder's header view, named "cdsNg", against the demo server, through a
 * TSQLConnection and a TJSQLClientDataSet that has persistent fields. The fixture points the
 * connection at a port, builds the view and binds four string fields and one memo field to it.
 * Each test sets the view's command text, opens it, and checks whether it became active and how
 * many lines the shared error log gained. The connection can be moved to a FaultProxy's port to
 * cut a request partway, and a mismatched field can be added to force a failed open.
 */
#include "dataset/JDBClient.h"
#include "dataset/SQLErrorLog.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/Format.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"

#include <gtest/gtest.h>

// The recorder's views against the demo server: a view that cannot open is logged and left closed,
// and the caller sees no error.
namespace {

class JDBClientServerTest : public testing::Test {
 protected:
  void SetUp() override {
    connection = new TSQLConnection(&form);
    // Runs before the view exists. UseServer closes the connection before it rewrites the
    // parameters, which lets a test move the connection to another port, such as the proxy's,
    // before anything is opened.
    UseServer(DemoServerPort());
    header = new TJSQLClientDataSet(&form);
    header->SetName("cdsNg");
    header->SetSQLConnection(connection);
    // the header view's persistent fields, as the form declares them
    const struct {
      const char* name;
      int size;
    } columns[] = {{"UserGUID", 38}, {"Pick_Code", 150}, {"K_ZAD_Code", 150}, {"Title", 150}};
    // Each field is owned by the form and bound to the view through SetDataSet, so the view opens
    // with exactly these fields and no others.
    for (const auto& c : columns) {
      auto* field = new TStringField(&form);
      field->SetFieldName(c.name);
      field->SetSize(c.size);
      field->SetDataSet(header);
    }
    auto* message = new TMemoField(&form);
    message->SetFieldName("Msg");
    message->SetDataSet(header);
  }

  void UseServer(unsigned port) {
    connection->Close();
    const TConnectParams params = DemoParams();
    // Builds the connect text from the demo parameters, with the port placed after the loopback
    // host and each entry ended by CRLF.
    connection->Params().SetText(
        Format("HostName=127.0.0.1:%d\r\nDataBase=%s\r\nUser_Name=%s\r\n"
               "Password=%s\r\n",
               {static_cast<int>(port), params.Database, params.User, params.Password}));
  }

  // Tests compare this count before and after an open, so lines already in the shared log from
  // earlier tests do not affect the result.
  std::size_t LoggedLines() const { return ErrorLog()->Lines().size(); }

  TComponent form{nullptr};
  TSQLConnection* connection = nullptr;
  TJSQLClientDataSet* header = nullptr;
};

TEST_F(JDBClientServerTest, HeaderViewOpensWithItsPersistentFields) {
  connection->ExecuteDirect("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  connection->ExecuteDirect("CALL pr_k_zad_barcode('DLG.put.code', 'ZL/2026/0001', '', '')");
  header->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  header->Open();
  ASSERT_TRUE(header->Active());
  EXPECT_EQ(header->Fields().Count(), 5) << "Msg_typ has no field and is not fetched";
  EXPECT_EQ(header->FieldByName("K_ZAD_Code").AsString(), "ZL/2026/0001");
  EXPECT_EQ(header->FieldByName("Title").AsString(), "Rama spawana – seria próbna"_a);
  // The server's GUID fills the full 38 characters that the UserGUID field was sized for.
  EXPECT_EQ(header->FieldByName("UserGUID").AsString().size(), 38u);
  EXPECT_EQ(header->FieldByName("Msg").AsString(), "");
}

TEST_F(JDBClientServerTest, RejectedStatementIsLoggedWithTheServersMessage) {
  header->SetCommandText("CALL pr_k_zad_barcode('DLG.Nieznana', '', '', '')");
  const std::size_t before = LoggedLines();
  EXPECT_NO_THROW(header->Open());
  EXPECT_FALSE(header->Active());
  // Each logged failure adds a block of 12 lines. The block's fifth line names the data set and
  // its tenth line carries the server's own message.
  ASSERT_EQ(LoggedLines(), before + 12);
  EXPECT_EQ(ErrorLog()->Lines()[before + 4], "SQL dataset = \"cdsNg\":");
  EXPECT_EQ(ErrorLog()->Lines()[before + 9], "pr_k_zad_barcode: nieznana akcja „DLG.Nieznana”."_a);
}

TEST_F(JDBClientServerTest, CutConnectionIsLoggedAndTheNextOpenWorks) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  UseServer(proxy.Port());
  connection->ExecuteDirect("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  header->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  // Only the request that carries this text is cut, so the open that follows fails and the second
  // open goes through.
  proxy.CutOnNextRequest(false, "DLG.Select.view.n");
  const std::size_t before = LoggedLines();
  EXPECT_NO_THROW(header->Open());
  EXPECT_FALSE(header->Active());
  // The cut connection is logged as one block of 12 lines, just like a statement the server
  // rejected.
  EXPECT_EQ(LoggedLines(), before + 12);
  header->Open();
  EXPECT_TRUE(header->Active());
}

TEST_F(JDBClientServerTest, ColumnsThatDoNotFitThePersistentFieldsAreLogged) {
  // An integer field is bound to a column that the server sends as text. The open fails and is
  // logged, and the caller still sees no exception.
  auto* wrong = new TIntegerField(&form);
  wrong->SetFieldName("Msg_typ"); // a text column
  wrong->SetDataSet(header);
  header->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  const std::size_t before = LoggedLines();
  EXPECT_NO_THROW(header->Open());
  EXPECT_FALSE(header->Active());
  EXPECT_EQ(LoggedLines(), before + 12);
}

} // namespace
