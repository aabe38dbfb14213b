/*
 * Tests the sort agent on a client data set loaded from the test database, with the rows passing
 * through an SQL connection, an SQL data set and a provider. The fixture rebuilds one table that
 * has a column of each mapped type. Its five rows are chosen so that each column orders them
 * differently, with nulls, range extremes, negative times and times past one day among them. One
 * test sorts every column both ways and compares the row ids. The other checks which fields
 * EnsureFieldIndexes gives an index of their own, and that such an index orders the rows.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"
#include "sorting/JIndex.h"
#include "support/DatabaseFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// The agent over a client data set filled from the test database: every column type the platform
// maps, each sorted by its value, texts in Polish order.
namespace {

using Ids = std::vector<int>;
using Names = std::vector<AnsiString>;

class SortAgentServerTest : public DatabaseTest {
 protected:
  // The base SetUp runs first so that Admin() and TestParams() are ready. The table is then
  // recreated before any component connects, so each test reads the same five rows.
  void SetUp() override {
    DatabaseTest::SetUp();
    // Only the INSERT goes through Utf8ToAnsi, because its Polish letters must reach the server in
    // the session's single-byte code page for the text columns to compare in Polish order.
    Admin().ResetTestDatabase({
        "CREATE TABLE towary (id INT PRIMARY KEY, nazwa VARCHAR(40), opis TEXT, mala SMALLINT,"
        " ilosc INT UNSIGNED, duza BIGINT, bez_znaku BIGINT UNSIGNED, waga DOUBLE,"
        " kwota DECIMAL(22,2), dzien DATE, chwila DATETIME, znacznik TIMESTAMP NULL, czas TIME)",
        // the session carries Windows-1250
        Utf8ToAnsi(
            "INSERT INTO towary VALUES"
            " (1, 'Żuraw', 'b', 10, 4000000000, -5, 18446744073709551615, 1e10, 10.00,"
            "  '2026-12-01', '2026-12-01 10:00:00', '2026-01-01 00:00:01', '25:00:00'),"
            " (2, 'łopata', 'Ą', -3, 9, 10, 9, -0.5, 9.50,"
            "  '2025-01-31', '2026-12-01 09:59:59', '2025-06-30 12:00:00', '-01:00:00'),"
            " (3, 'Łańcuch', 'a', 9, 10, 9, 10, 2, -1.25,"
            "  NULL, '1999-12-31 23:59:59', NULL, '00:00:01'),"
            " (4, 'zawór', 'ć', 100, 0, 9223372036854775807, 0, 10, 100.00,"
            "  '1999-12-31', '2030-01-01 00:00:00', '2030-01-01 00:00:00', '10:00:00'),"
            " (5, 'Ćwiek', 'C', -20, 100, -9223372036854775808, 9223372036854775808, 9,"
            "  -100000000000000000.05, '2026-02-10', NULL, '2026-01-01 00:00:00', '09:59:59')"),
    });
    // Every component is created with owner as its owner, and none is deleted by hand.
    connection = new TSQLConnection(&owner);
    const TConnectParams params = TestParams();
    // HostName carries host and port in one value, joined as "host:port".
    connection->Params().SetValue("HostName",
                                  params.Host + ":" + AnsiString(std::to_string(params.Port)));
    connection->Params().SetValue("DataBase", params.Database);
    connection->Params().SetValue("User_Name", params.User);
    connection->Params().SetValue("Password", params.Password);
    // SQL data set, provider and client data set form a chain: Open on goods fetches through the
    // provider from the query, in id order 1 to 5.
    auto* query = new TSQLDataSet(&owner);
    query->SetSQLConnection(connection);
    query->SetCommandText("SELECT * FROM towary ORDER BY id");
    auto* provider = new TDataSetProvider(&owner);
    provider->SetDataSet(query);
    goods = new TClientDataSet(&owner);
    goods->SetProvider(provider);
    goods->Open();
    // components named after their columns, so each field's index has a name of its own
    for (TField* field : goods->Fields())
      field->SetName("f_" + field->FieldName());
    // The agent is attached only after the fields are renamed, because index names are built from
    // the field component names, such as IDX_f_nazwa.
    agent.SetDataSet(goods);
  }

  // RowIds reads the ids in the data set's current index order. It moves the cursor and leaves it
  // at Eof.
  Ids RowIds() {
    Ids ids;
    for (goods->First(); !goods->Eof(); goods->Next())
      ids.push_back(goods->FieldByName("id").AsInteger());
    return ids;
  }

  TComponent owner{nullptr};
  TSQLConnection* connection = nullptr;
  TClientDataSet* goods = nullptr;
  TDBSortAgent agent;
};

// Wide columns show values compared as values and not as text. Take duza ascending, 5, 1, 3, 2, 4:
// the values are -9223372036854775808, -5, 9, 10, 9223372036854775807. bez_znaku gives 4, 2, 3, 5,
// 1 for 0, 9, 10, 9223372036854775808, 18446744073709551615, so the unsigned top half does not
// wrap to negative. czas puts '-01:00:00' first and '25:00:00' last.
TEST_F(SortAgentServerTest, EveryColumnSortsByValueBothWays) {
  const struct {
    const char* column;
    Ids ascending; // nulls first
  } columns[] = {
      {"id", {1, 2, 3, 4, 5}},
      {"nazwa", {5, 3, 2, 4, 1}}, // Ćwiek, Łańcuch, łopata, zawór,
                                  // Żuraw
      {"opis", {3, 2, 1, 5, 4}},  // a, Ą, b, C, ć
      {"mala", {5, 2, 3, 1, 4}},
      {"ilosc", {4, 2, 3, 5, 1}},
      {"duza", {5, 1, 3, 2, 4}},
      {"bez_znaku", {4, 2, 3, 5, 1}},
      {"waga", {2, 3, 5, 4, 1}},
      {"kwota", {5, 3, 2, 1, 4}},
      {"dzien", {3, 4, 2, 5, 1}},
      {"chwila", {5, 3, 2, 1, 4}},
      {"znacznik", {3, 2, 5, 1, 4}},
      {"czas", {2, 3, 5, 4, 1}},
  };
  for (const auto& c : columns) {
    // Direction 0 asks for ascending and 1 for descending. With toggle false, the asked direction
    // is the one applied.
    agent.SortByFields(c.column, 0, false);
    EXPECT_EQ(RowIds(), c.ascending) << c.column;
    agent.SortByFields(c.column, 1, false);
    // Descending is the exact reverse of ascending, so nulls such as dzien of row 3 come last.
    Ids descending = c.ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(RowIds(), descending) << c.column;
    EXPECT_EQ(agent.SortDirection(c.column, true), 1) << c.column;
  }
}

// Only fields of the mapped types that EnsureFieldIndexes accepts get an index. Each index is
// named IDX_ plus the field's component name, and it lists the column by its field name.
TEST_F(SortAgentServerTest, FieldIndexesFollowTheMappedTypes) {
  EnsureFieldIndexes(&goods->IndexDefs(), goods);
  Names names;
  for (int i = 0; i < goods->IndexDefs().Count(); ++i)
    names.push_back(goods->IndexDefs().Items(i)->Name() + ":" +
                    goods->IndexDefs().Items(i)->Fields());
  // TEXT is a memo, INT UNSIGNED and BIGINT large integers, DECIMAL and BIGINT UNSIGNED exact
  // decimals: none of them gets an index of its own
  EXPECT_EQ(names, (Names{"IDX_f_id:id", "IDX_f_nazwa:nazwa", "IDX_f_mala:mala", "IDX_f_waga:waga",
                          "IDX_f_dzien:dzien", "IDX_f_chwila:chwila", "IDX_f_znacznik:znacznik",
                          "IDX_f_czas:czas"}));
  // Choosing the generated index by name gives the same Polish order as the agent's own sort of
  // nazwa in the first test.
  goods->SetIndexName("IDX_f_nazwa");
  EXPECT_EQ(RowIds(), (Ids{5, 3, 2, 4, 1}));
}

} // namespace
