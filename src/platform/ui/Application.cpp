#include "platform/ui/Application.h"

#include "platform/ui/ApplicationEvents.h"
#include "platform/ui/ErrorDisplay.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <cerrno>

TApplication* Application = nullptr;

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  if (Application)
    throw Exception("Aplikacja już istnieje."_a);
  Application = this;
  argv_[0] = program_invocation_name;
}

TApplication::~TApplication() {
  // The forms' widgets go before the Qt application.
  DestroyComponents();
  qt_.reset();
  Application = nullptr;
}

void TApplication::Initialize() {
  if (qt_)
    return;
  if (QCoreApplication::instance())
    throw Exception("Aplikacja Qt została utworzona poza obiektem aplikacji."_a);
  qputenv("QT_NO_GLIB", "1");
  qt_ = std::make_unique<QApplication>(argc_, argv_);
  QApplication::setQuitOnLastWindowClosed(false); // the main form decides
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   qt_.get(), [] { TApplicationEvents::NotifyIdle(); });
}

void TApplication::Run() {
  if (!qt_ || !mainForm_)
    return;
  terminated_ = false;
  mainForm_->Show();
  // The main form may have closed while it was shown.
  if (terminated_)
    return;
  looping_ = true;
  QApplication::exec();
  looping_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  // Outside the loop exit() would leave Qt refusing to run any later event loop.
  if (looping_)
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const Exception& error) {
  DisplayError(error);
}

void TApplication::HandleException() noexcept {
  DisplayCurrentError();
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == mainForm_)
    mainForm_ = nullptr;
}

void TApplication::FormCreated(TForm* form) {
  if (!mainForm_)
    mainForm_ = form;
}
