/*
 * Times the stored procedure's put-code call and two view calls through the SQL connection and
 * data sets. It also times a 100,000-row SELECT through a provider and client data set. Each sits
 * beside the raw client library running the same statements. The procedure runs DLG.Init once per
 * connection before timing. The row table is filled on demand by PrepareRows before either load
 * benchmark.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Format.h"
#include "platform/sql/SQLConnection.h"
#include "support/RawMariaDB.h"

#include <benchmark/benchmark.h>
#include <stdexcept>
#include <string>
#include <vector>

// Against the demo server on 127.0.0.1:3306 (scripts/db start).
namespace {

const char* kPutCode = "CALL pr_k_zad_barcode('DLG.put.code', 'P1001', '', '')";
const char* kHeader = "CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')";
const char* kPeople = "CALL pr_k_zad_barcode('DLG.Select.view.p', '', '', '')";
const char* kRows = "SELECT * FROM bench_rows";

// The parameters are formatted into the connection's text and the connection is opened before
// return, so callers get an open connection they own.
std::unique_ptr<TSQLConnection> Connect(const char* user, const char* password, const char* db) {
  auto connection = std::make_unique<TSQLConnection>(nullptr);
  connection->Params().SetText(Format("HostName=127.0.0.1:3306\r\nDataBase=%s\r\nUser_Name=%s\r\n"
                                      "Password=%s\r\n",
                                      {db, user, password}));
  connection->Open();
  return connection;
}

void RegistrationSequence(benchmark::State& state) {
  auto kem = Connect("kem", "trewopinu$%", "tovan");
  // Initialization runs once outside the loop; only put-code and the two views are timed.
  kem->ExecuteDirect("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  TSQLDataSet header(nullptr), people(nullptr);
  header.SetSQLConnection(kem.get());
  header.SetCommandText(kHeader);
  people.SetSQLConnection(kem.get());
  people.SetCommandText(kPeople);
  for (auto _ : state) {
    kem->ExecuteDirect(kPutCode);
    header.Open();
    people.Open();
    benchmark::DoNotOptimize(people.RecordCount());
    // Closing both views each iteration makes the next Open run its CALL again instead of reusing
    // the result.
    header.Close();
    people.Close();
  }
}

void RegistrationSequence_Baseline(benchmark::State& state) {
  MYSQL* mysql = RawConnect("kem", "trewopinu$%", "tovan");
  RawRun(mysql, "CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  for (auto _ : state) {
    RawRun(mysql, kPutCode);
    // The result RawRun returns is kept alive so the fetch is not dropped.
    benchmark::DoNotOptimize(RawRun(mysql, kHeader));
    benchmark::DoNotOptimize(RawRun(mysql, kPeople));
  }
  mysql_close(mysql);
}

// The table is refilled only when its count is not exactly 100000, so repeated runs skip the
// insert. The refill truncates first, so a partial table never accumulates duplicates.
void PrepareRows() {
  auto test = Connect("kem_test", "kem_test_pw", "tovan_test");
  test->ExecuteDirect("CREATE TABLE IF NOT EXISTS bench_rows (id INT, name VARCHAR(60), "
                      "amount DOUBLE, price DECIMAL(12,2), day DATE)");
  const TDataPacket count = test->Query("SELECT COUNT(*) FROM bench_rows", false);
  TFieldData rows;
  // COUNT(*) always returns one row; if Get yields no value the table is rebuilt.
  if (count.Records.Get(count.Records.Rows()[0], 0, rows) && rows.Int == 100000)
    return;
  test->ExecuteDirect("TRUNCATE bench_rows");
  test->ExecuteDirect("INSERT INTO bench_rows SELECT seq, CONCAT('Osoba numer ', seq), seq / 7, "
                      "seq / 3, DATE_ADD('2026-01-01', INTERVAL seq % 365 DAY) "
                      "FROM seq_1_to_100000");
}

void LoadRows(benchmark::State& state) {
  PrepareRows();
  auto test = Connect("kem_test", "kem_test_pw", "tovan_test");
  TComponent owner(nullptr);
  // The query, provider and client are owned by owner. The client is closed each iteration so
  // every Open fetches all rows again.
  auto* query = new TSQLDataSet(&owner);
  query->SetSQLConnection(test.get());
  auto* provider = new TDataSetProvider(&owner);
  provider->SetDataSet(query);
  provider->SetOptions({poAllowCommandText});
  auto* client = new TClientDataSet(&owner);
  client->SetProvider(provider);
  client->SetCommandText(kRows);
  for (auto _ : state) {
    client->Open();
    benchmark::DoNotOptimize(client->RecordCount());
    client->Close();
  }
}

void LoadRows_Baseline(benchmark::State& state) {
  PrepareRows();
  MYSQL* mysql = RawConnect("kem_test", "kem_test_pw", "tovan_test");
  for (auto _ : state)
    benchmark::DoNotOptimize(RawRun(mysql, kRows));
  mysql_close(mysql);
}

} // namespace

BENCHMARK(RegistrationSequence)->Unit(benchmark::kMicrosecond);
BENCHMARK(RegistrationSequence_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadRows_Baseline)->Unit(benchmark::kMillisecond);
