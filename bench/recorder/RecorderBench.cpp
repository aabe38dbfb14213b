#include "platform/ui/Application.h"
#include "recorder/F_MRejestrator.h"
#include "startup/Startup.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
// The raw client library is the baseline of the data path.
#include <mysql.h>
#include <stdexcept>
#include <string>
#include <vector>

// The terminal's window on the offscreen platform against the demo server on 127.0.0.1:3306
// (scripts/db start).
namespace {

TApplication& App() {
  static std::unique_ptr<TApplication> application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    StartUnits();
    auto app = std::make_unique<TApplication>(nullptr);
    app->Initialize();
    return app;
  }();
  return *application;
}

void RunUntilIdle() {
  QEventLoop loop;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &loop, &QEventLoop::quit);
  loop.exec();
}

std::unique_ptr<TFMRejestrator> ShownForm() {
  App();
  auto form = std::make_unique<TFMRejestrator>(nullptr);
  form->Show();
  RunUntilIdle();
  return form;
}

// One registration as the window does it, put-code and both views, with the controls detached:
// the data path alone.
void TerminalRegistration(benchmark::State& state) {
  auto form = ShownForm();
  form->dsNg->SetEnabled(false);
  form->dsPoz->SetEnabled(false);
  for (auto _ : state) {
    form->eKod->SetText("P1001");
    form->SubmitCode();
    benchmark::DoNotOptimize(form->cdsPoz->RecordCount());
  }
}

void TerminalRegistration_Baseline(benchmark::State& state) {
  MYSQL* mysql = mysql_init(nullptr);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
  if (!mysql_real_connect(mysql, "127.0.0.1", "kem", "trewopinu$%", "tovan", 3306, nullptr,
                          CLIENT_MULTI_RESULTS))
    throw std::runtime_error(mysql_error(mysql));
  const auto run = [mysql](const char* statement) {
    if (mysql_query(mysql, statement) != 0)
      throw std::runtime_error(mysql_error(mysql));
    std::vector<std::string> copy;
    do {
      if (MYSQL_RES* result = mysql_store_result(mysql)) {
        const unsigned count = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
          const unsigned long* lengths = mysql_fetch_lengths(result);
          for (unsigned i = 0; i < count; ++i)
            copy.emplace_back(row[i] ? row[i] : "", row[i] ? lengths[i] : 0);
        }
        mysql_free_result(result);
      }
    } while (mysql_next_result(mysql) == 0);
    return copy.size();
  };
  run("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  for (auto _ : state) {
    run("CALL pr_k_zad_barcode('DLG.put.code', 'P1001', '', '')");
    benchmark::DoNotOptimize(run("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')"));
    benchmark::DoNotOptimize(run("CALL pr_k_zad_barcode('DLG.Select.view.p', '', '', '')"));
  }
  mysql_close(mysql);
}

// The window update on its own: the labels and the grid take the open views again and paint.
void WindowUpdate(benchmark::State& state) {
  auto form = ShownForm();
  for (const char* code : {"ZL/2026/0001", "OP-CIE", "P1001", "P1002", "P1003"}) {
    form->eKod->SetText(code);
    form->SubmitCode();
  }
  for (auto _ : state) {
    form->dsNg->SetEnabled(false);
    form->dsPoz->SetEnabled(false);
    form->dsNg->SetEnabled(true);
    form->dsPoz->SetEnabled(true);
    form->Widget()->repaint();
  }
}

// From nothing to the window shown with both views: connection, DLG.Init, first refresh.
void StartUntilShown(benchmark::State& state) {
  App();
  for (auto _ : state)
    benchmark::DoNotOptimize(ShownForm());
}

// The resident memory of the process with the window open and used.
void ResidentMemory(benchmark::State& state) {
  auto form = ShownForm();
  for (auto _ : state) {
    form->eKod->SetText("P1001");
    form->SubmitCode();
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      state.counters["rss_kB"] = std::stod(line.substr(6));
}

} // namespace

BENCHMARK(TerminalRegistration)->Unit(benchmark::kMicrosecond);
BENCHMARK(TerminalRegistration_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartUntilShown)->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentMemory)->Iterations(100)->Unit(benchmark::kMicrosecond);
