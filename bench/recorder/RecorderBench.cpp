#include "platform/ui/Application.h"
#include "recorder/F_MRejestrator.h"
#include "startup/Startup.h"
#include "support/RawMariaDB.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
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

// The same three calls through the raw client library, each value copied out.
void RawRegistrations(benchmark::State& state) {
  MYSQL* mysql = RawConnect("kem", "trewopinu$%", "tovan");
  const auto run = [mysql](const char* statement) {
    return RawRun(mysql, statement);
  };
  run("CALL pr_k_zad_barcode('DLG.Init', '', '', '')");
  for (auto _ : state) {
    run("CALL pr_k_zad_barcode('DLG.put.code', 'P1001', '', '')");
    benchmark::DoNotOptimize(run("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')"));
    benchmark::DoNotOptimize(run("CALL pr_k_zad_barcode('DLG.Select.view.p', '', '', '')"));
  }
  mysql_close(mysql);
}

void TerminalRegistration_Baseline(benchmark::State& state) {
  RawRegistrations(state);
}

// The data path alone, without the window: what each simulated terminal of the plant load tool
// runs.
void RegistrationDataPath(benchmark::State& state) {
  App();
  TComponent owner(nullptr);
  TRegistrationData data;
  data.CreateDataComponents(&owner);
  data.ConnectTerminal("127.0.0.1:3306");
  for (auto _ : state) {
    data.SendCode("P1001");
    data.OpenViews();
    benchmark::DoNotOptimize(data.cdsPoz->RecordCount());
  }
}

void RegistrationDataPath_Baseline(benchmark::State& state) {
  RawRegistrations(state);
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
BENCHMARK(RegistrationDataPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(RegistrationDataPath_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartUntilShown)->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentMemory)->Iterations(100)->Unit(benchmark::kMicrosecond);
