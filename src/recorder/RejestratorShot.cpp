// Shows the terminal's window on the display it is given, types a few demo codes into it as a
// scanner would, lets the countdown run for two seconds and saves the whole screen as a PNG.
#include "platform/ui/Application.h"
#include "platform/ui/ErrorDisplay.h"
#include "recorder/F_MRejestrator.h"
#include "startup/Startup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void Type(QWidget* box, const char* code) {
  for (const char* c = code; *c; ++c) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(*c)));
    QCoreApplication::sendEvent(box, &key);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(box, &enter);
}

void Wait(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: RejestratorShot OUTPUT.png\n", stderr);
    return 2;
  }
  // Errors are reported once the application is gone: a message box would stop the script.
  return RunProgram(StartUnits, StopUnits, [argv] {
    TApplication application(nullptr);
    application.Initialize();
    application.SetTitle("Rejestrator czasu pracy");
    application.CreateForm(FMRejestrator);
    FMRejestrator->Show();
    Wait(500);
    for (const char* code : {"ZL/2026/0001", "OP-CIE", "P1001", "P1002", "P1003"})
      Type(FMRejestrator->eKod->Widget(), code);
    Wait(2300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
      std::fprintf(stderr, "RejestratorShot: cannot write %s\n", argv[1]);
      return 1;
    }
    return 0;
  });
}
