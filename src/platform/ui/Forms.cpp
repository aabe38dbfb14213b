/*
 * Binds TForm to a Qt top-level widget: the private Window subclass passes Qt's show and close
 * events to the virtual DoShow and DoClose. Each call runs under RunGuarded, so failures go to the
 * error display instead of into Qt's loop.
 */
#include "platform/ui/Forms.h"

#include "platform/classes/TypeInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/ErrorDisplay.h"
#include "platform/ui/QtText.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QWidget>

class TForm::Window : public QWidget {
 public:
  explicit Window(TForm& form) : form_(form) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Spontaneous shows are the window system restoring a minimised window.
    if (!event->spontaneous())
      RunGuarded([this] { form_.DoShow(); });
  }

  void closeEvent(QCloseEvent* event) override {
    // The event is accepted before DoClose runs, so the window closes even when the handler fails.
    event->accept();
    RunGuarded([this] { form_.DoClose(); });
  }

 private:
  TForm& form_;
};

TForm::TForm(TComponent* owner) : TControl(owner, new Window(*this), true) {}

const TClassInfo& TForm::StaticClassInfo() {
  using C = TForm;
  static const TClassInfo info("TForm", &TControl::StaticClassInfo(), &ComponentFactory<TForm>,
                               {
                                   Property<C>("Caption", &C::Caption, &C::SetCaption),
                                   Property<C>("OnShow", &C::OnShow, &C::OnShow),
                               });
  return info;
}

void TForm::SetCaption(std::string_view caption) {
  Widget()->setWindowTitle(ToQString(caption));
  caption_ = AnsiString(caption);
}

void TForm::Show() {
  // An already visible window is brought to the top; show and activateWindow then give it focus.
  if (Widget()->isVisible())
    Widget()->raise();
  Widget()->show();
  Widget()->activateWindow();
}

void TForm::Close() {
  Widget()->close();
}

void TForm::DoShow() {
  if (OnShow)
    OnShow(this);
}

void TForm::DoClose() {
  // Other forms just close; only the main form ends the run.
  if (Application && Application->MainForm() == this)
    Application->Terminate();
}
