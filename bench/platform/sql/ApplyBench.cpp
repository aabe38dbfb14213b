/*
 * Resets a 10,000-row table, then writes one new amount into every row in each iteration. One side
 * goes through a client data set whose provider builds key-only WHERE clauses. The other uses the
 * raw client library, running one prepared UPDATE per row inside a transaction. Both increment
 * value first, so each pass really changes every row.
 */
#include "platform/db/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"
#include "support/RawMariaDB.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <stdexcept>
#include <string>

// 10,000 one-column edits written back key-only through a client data set, beside the raw client
// preparing the same UPDATE once and running it 10,000 times in one transaction.
namespace {

constexpr int kRows = 10000;
const char* kUpdate = "UPDATE `bench_apply` SET `amount` = ? WHERE `id` = ?";

// IF NOT EXISTS followed by TRUNCATE gives every run ids 1 to 10000 with amount id / 7, filled
// from the server's sequence table.
void PrepareTable(MYSQL* mysql) {
  RawRun(mysql, "CREATE TABLE IF NOT EXISTS bench_apply (id INT PRIMARY KEY, amount DOUBLE)");
  RawRun(mysql, "TRUNCATE bench_apply");
  RawRun(mysql, "INSERT INTO bench_apply SELECT seq, seq / 7 FROM seq_1_to_10000");
}

void ApplyKeyOnly(benchmark::State& state) {
  // The raw connection is used only to reset the table and is closed before the data set connects.
  MYSQL* mysql = RawConnect("kem_test", "kem_test_pw", "tovan_test");
  PrepareTable(mysql);
  mysql_close(mysql);
  TSQLConnection connection(nullptr);
  connection.Params().SetText("HostName=127.0.0.1:3306\r\nDataBase=tovan_test\r\n"
                              "User_Name=kem_test\r\nPassword=kem_test_pw\r\n");
  TSQLDataSet query(nullptr);
  query.SetSQLConnection(&connection);
  TDataSetProvider provider(nullptr);
  provider.SetDataSet(&query);
  // poAllowCommandText lets the client's CommandText choose the query the provider runs.
  provider.SetOptions({poAllowCommandText});
  provider.SetUpdateMode(upWhereKeyOnly);
  TClientDataSet client(nullptr);
  client.SetProvider(&provider);
  client.SetCommandText("SELECT id, amount FROM bench_apply");
  client.Open();
  // The flags are set after Open, once the field exists, so key-only updates put id in the WHERE
  // clause.
  client.FieldByName("id").SetProviderFlags({pfInWhere, pfInKey});
  TField& amount = client.FieldByName("amount");
  double value = 0;
  for (auto _ : state) {
    // The edits fill the change log off the clock, so only ApplyUpdates is timed. A nonzero return
    // ends the run with an exception.
    state.PauseTiming();
    value += 1;
    for (client.First(); !client.Eof(); client.Next()) {
      client.Edit();
      amount.SetAsFloat(value);
      client.Post();
    }
    state.ResumeTiming();
    if (client.ApplyUpdates(0) != 0)
      throw std::runtime_error("apply failed");
  }
}

void ApplyKeyOnly_Baseline(benchmark::State& state) {
  MYSQL* mysql = RawConnect("kem_test", "kem_test_pw", "tovan_test");
  PrepareTable(mysql);
  double value = 0;
  for (auto _ : state) {
    value += 1;
    // Preparing and closing the statement happen inside the timed loop, so each iteration pays for
    // one prepare, as the client side builds its statements each apply.
    MYSQL_STMT* statement = mysql_stmt_init(mysql);
    if (mysql_stmt_prepare(statement, kUpdate, std::strlen(kUpdate)))
      throw std::runtime_error(mysql_stmt_error(statement));
    RawRun(mysql, "START TRANSACTION");
    for (int id = 1; id <= kRows; ++id) {
      long long key = id;
      // The binds point at value and key, and key is a long long to match MYSQL_TYPE_LONGLONG.
      MYSQL_BIND binds[2] = {};
      binds[0].buffer_type = MYSQL_TYPE_DOUBLE;
      binds[0].buffer = &value;
      binds[1].buffer_type = MYSQL_TYPE_LONGLONG;
      binds[1].buffer = &key;
      if (mysql_stmt_bind_param(statement, binds) || mysql_stmt_execute(statement))
        throw std::runtime_error(mysql_stmt_error(statement));
    }
    RawRun(mysql, "COMMIT");
    mysql_stmt_close(statement);
  }
  mysql_close(mysql);
}

} // namespace

BENCHMARK(ApplyKeyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyKeyOnly_Baseline)->Unit(benchmark::kMillisecond);
