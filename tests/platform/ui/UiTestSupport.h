#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/ui/Application.h"
#include "platform/ui/ErrorDisplay.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ui_test_detail {

// Frees the application as the test program ends: still inside main, while Qt's own globals
// exist (freeing it among the static destructors crashes inside Qt).
class ApplicationTeardown : public testing::EmptyTestEventListener {
 public:
  explicit ApplicationTeardown(std::unique_ptr<TApplication> application)
      : application_(std::move(application)) {}
  void OnTestProgramEnd(const testing::UnitTest&) override { application_.reset(); }

 private:
  std::unique_ptr<TApplication> application_;
};

} // namespace ui_test_detail

// The test program's one application, made on first use (on the offscreen platform unless the
// environment names another). A message box nobody clicks would stop the run, so an error that
// would show one fails the test instead; tests that expect the box replace it themselves.
inline TApplication& TestApplication() {
  if (!Application) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    SetErrorBox([](const AnsiString&, const AnsiString& message) {
      ADD_FAILURE() << "unexpected message box: " << AnsiToUtf8Replacing(message);
    });
    auto application = std::make_unique<TApplication>(nullptr);
    application->Initialize();
    testing::UnitTest::GetInstance()->listeners().Append(
        new ui_test_detail::ApplicationTeardown(std::move(application))); // gtest owns it
  }
  return *Application;
}

// Runs the event loop until it has handled everything waiting and gone idle once; the
// application's idle listeners have run by then.
inline void RunUntilIdle() {
  QEventLoop loop;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop, idle moments included, until Done holds at an idle moment or a few
// seconds have passed (a guard against hanging, not a measurement). Returns Done.
inline bool RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &loop, [&] {
                     if (done())
                       loop.quit();
                   });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// Collects what the error display would show, for as long as it lives.
class ErrorRecorder {
 public:
  ErrorRecorder()
      : scope_([this](const Exception& error) { messages.push_back(DisplayedMessage(error)); }) {}
  std::vector<AnsiString> messages;

 private:
  ScopedErrorDisplayHandler scope_;
};
