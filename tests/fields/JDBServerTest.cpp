/*
 * Runs the translation service against a real table in the test database, read through a client
 * data set that connects over the demo server port. SetUp resets the database with nine rows, each
 * chosen to exercise one lookup rule, and prepares a data set that is not yet open. The test then
 * creates the service. Its OpenDataSet opens that data set and hands it over only if it became
 * active. The checks cover lookups that ignore case and fall back to a null or empty context,
 * updates in place, and a new row with a generated GUID.
 */
#include "dataset/JDBClient.h"
#include "fields/JDB.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Guid.h"
#include "support/DatabaseFixture.h"

#include <gtest/gtest.h>

// The translation-table service over a real table, read through the system's client data set.
namespace {

// A service whose table is a query of tovan_test's translation table; it opens it itself.
class TServerLanguages : public TAppLanguagesDBPersist {
 public:
  explicit TServerLanguages(TJSQLClientDataSet* table) : table_(table) {}

 protected:
  // Open may leave the data set inactive; in that case the service is given no table at all rather
  // than a closed one.
  void OpenDataSet() override {
    table_->Open();
    SetDataSet(table_->Active() ? table_ : nullptr);
  }

 private:
  TJSQLClientDataSet* table_;
};

class TranslationTableServerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // If the base set-up failed fatally there is no database to reset, so the rest of SetUp is
    // skipped.
    if (HasFatalFailure())
      return;
    // Rows 4 and 5 put the backtick form and the SQL-doubled apostrophe side by side. Rows 6 and 7
    // differ only in case, row 8 has an empty translation, and row 9 holds non-ASCII text
    // translated into "de".
    Admin().ResetTestDatabase({
        "CREATE TABLE tlumaczenia (GUID CHAR(38) NOT NULL, context VARCHAR(100) NULL, "
        "from_lang VARCHAR(10), to_lang VARCHAR(10), fromstr TEXT, tostr TEXT)",
        "INSERT INTO tlumaczenia VALUES "
        "('{00000000-0000-0000-0000-000000000001}', 'grid', 'pl', 'en', 'Osoba', 'Person'),"
        "('{00000000-0000-0000-0000-000000000002}', NULL, 'pl', 'en', 'Ilość', 'Quantity'),"
        "('{00000000-0000-0000-0000-000000000003}', '', 'pl', 'en', 'Zmiana', 'Shift'),"
        "('{00000000-0000-0000-0000-000000000004}', '', 'pl', 'en', 'Don`t', 'Backtick'),"
        "('{00000000-0000-0000-0000-000000000005}', '', 'pl', 'en', 'It''s', 'As given'),"
        "('{00000000-0000-0000-0000-000000000006}', '', 'pl', 'en', 'Stan', 'State'),"
        "('{00000000-0000-0000-0000-000000000007}', '', 'pl', 'en', 'STAN', 'STATE'),"
        "('{00000000-0000-0000-0000-000000000008}', '', 'pl', 'en', 'Puste', ''),"
        "('{00000000-0000-0000-0000-000000000009}', 'grid', 'pl', 'de', 'Źdźbło żółte', "
        "'Gelber Halm')"_a,
    });
    const TConnectParams params = TestParams();
    connection = new TSQLConnection(&form);
    // Each key=value pair ends in CRLF. The host is the loopback address at the demo server's
    // port, while the database name and credentials come from the test parameters.
    connection->Params().SetText(Format(
        "HostName=127.0.0.1:%d\r\nDataBase=%s\r\nUser_Name=%s\r\nPassword=%s\r\n",
        {static_cast<int>(DemoServerPort()), params.Database, params.User, params.Password}));
    table = new TJSQLClientDataSet(&form);
    table->SetName("cdsTlumaczenia");
    table->SetSQLConnection(connection);
    // Ordering by GUID keeps the rows in insertion order, because the seeded GUIDs ascend.
    table->SetCommandText(
        "SELECT GUID, context, from_lang, to_lang, fromstr, tostr FROM tlumaczenia ORDER BY GUID");
  }

  WideString Translated(const WideString& text, const WideString& language,
                        const WideString& context) {
    WideString result;
    service->Translate(text, language, context, result);
    return result;
  }

  TComponent form{nullptr};
  TSQLConnection* connection = nullptr;
  TJSQLClientDataSet* table = nullptr;
  // Declared last, so it is released first, before form, which was passed to the connection and
  // the data set as their owner.
  IntfPtr<TServerLanguages> service;
};

TEST_F(TranslationTableServerTest, LooksUpUpdatesInPlaceAndAddsRows) {
  service = TAppLanguagesDBPersist::Create<TServerLanguages>(table);
  // Create has already called OpenDataSet, so the table is open and holds all nine rows.
  ASSERT_EQ(service->GetDataSet(), table);
  ASSERT_EQ(table->RecordCount(), 9);
  EXPECT_EQ(table->FieldByName("fromstr").DataType(), ftMemo);

  EXPECT_EQ(Translated(u"Osoba", u"en", u"grid"), u"Person");
  EXPECT_EQ(Translated(u"OSOBA", u"EN", u"Grid"), u"Person");
  EXPECT_EQ(Translated(u"Ilość", u"en", u"form"), u"Quantity"); // NULL context
  EXPECT_EQ(Translated(u"Zmiana", u"en", u"form"), u"Shift");   // '' context
  // The apostrophe in the query matches the backtick form stored in row 4.
  EXPECT_EQ(Translated(u"Don't", u"en", u""), u"Backtick");
  EXPECT_EQ(Translated(u"It's", u"en", u""), u"As given");
  // Rows 6 and 7 differ only in case: an exact match wins, and otherwise the first row found is
  // used.
  EXPECT_EQ(Translated(u"STAN", u"en", u""), u"STATE");
  EXPECT_EQ(Translated(u"stan", u"en", u""), u"State");
  // An empty stored translation is returned as it is, not replaced by the text.
  EXPECT_EQ(Translated(u"Puste", u"en", u""), u"");
  EXPECT_EQ(Translated(u"źdźbło ŻÓŁTE", u"de", u"GRID"), u"Gelber Halm");
  // There is no "de" row for this text outside "grid", so the text comes back unchanged.
  EXPECT_EQ(Translated(u"Osoba", u"de", u"form"), u"Osoba");

  // Both texts already have an empty-context row, so they are rewritten and the row count stays at
  // nine.
  EXPECT_TRUE(service->SetTranslation(u"Ilość", u"en", u"Amount", u""));
  EXPECT_TRUE(service->SetTranslation(u"It's", u"en", u"Given, again", u""));
  EXPECT_EQ(table->RecordCount(), 9);
  EXPECT_EQ(Translated(u"Ilość", u"en", u"x"), u"Amount");
  EXPECT_EQ(Translated(u"It's", u"en", u"x"), u"Given, again");

  // The first call adds a row under "menu". The second finds that row again despite the
  // apostrophes and only updates it, giving ten rows.
  EXPECT_TRUE(service->SetTranslation(u"Ciągnik 'Ursus'", u"en", u"Tractor", u"menu"));
  EXPECT_TRUE(service->SetTranslation(u"Ciągnik 'Ursus'", u"en", u"Ursus tractor", u"menu"));
  ASSERT_EQ(table->RecordCount(), 10);
  EXPECT_EQ(Translated(u"Ciągnik 'Ursus'", u"en", u"menu"), u"Ursus tractor");
  // The cursor is left on the new row. It has the default source language "pl" and a braced GUID
  // of 38 characters that parses.
  EXPECT_EQ(table->FieldByName("from_lang").AsString(), "pl");
  EXPECT_EQ(table->FieldByName("to_lang").AsString(), "en");
  EXPECT_EQ(table->FieldByName("context").AsString(), "menu");
  EXPECT_EQ(table->FieldByName("fromstr").AsString(), "Ciągnik 'Ursus'"_a);
  const AnsiString guid = table->FieldByName("GUID").AsString();
  EXPECT_EQ(guid.size(), 38u);
  TGUID parsed;
  EXPECT_TRUE(TryStringToGUID(guid, parsed)) << guid;
}

} // namespace
