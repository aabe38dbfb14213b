/*
 * Sends each error to one of three displays: a handler installed by a test, a notice label on the
 * visible main form that hides itself, or a standard-error line plus a message box before that
 * form is shown. ShowCurrent rethrows the exception being handled and turns any thrown object into
 * an Exception. DisplayCurrentError, ReportFatalError and RunProgram wrap it so that no exception
 * leaves them. The handler and the box are function-local statics, so a replacement stays in place
 * until it is set again.
 */
#include "platform/ui/ErrorDisplay.h"

#include "platform/db/DB.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// The count runs from the latest Show, and a new error restarts it.
constexpr int kNoticeMilliseconds = 10000;
constexpr int kNoticeMargin = 8;
// The object name lets NoticeOf find the notice already on the window, so errors reuse one label
// instead of stacking new ones.
const char kNoticeName[] = "ErrorNotice";

// An empty handler means the standard display. The function-local static exists on first use,
// whatever the order of static initialisation.
TErrorDisplayHandler& Handler() {
  static TErrorDisplayHandler handler;
  return handler;
}

TErrorBox& Box() {
  static TErrorBox box;
  return box;
}

// A child of the main form's window: children never take activation, and NoFocus keeps the
// keyboard where it was.
class ErrorNotice : public QLabel {
 public:
  explicit ErrorNotice(QWidget* window) : QLabel(window) {
    setObjectName(kNoticeName);
    setFocusPolicy(Qt::NoFocus);
    // Clicks pass through to the controls underneath, so a notice covering them does not block the
    // form.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWordWrap(true);
    setStyleSheet("QLabel { background: #b00000; color: white; font-weight: bold; padding: 6px; }");
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kNoticeMilliseconds);
    QObject::connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
  }

  void Show(const QString& message) {
    setText(message);
    const QWidget* window = parentWidget();
    // For example, a 400-pixel-wide window gives a width of 384; the max keeps the width at least
    // 1 when the window is narrower than both margins.
    const int width = std::max(window->width() - 2 * kNoticeMargin, 1);
    // With word wrap on, heightForWidth gives the height the wrapped text needs. For example, a
    // 300-pixel-high window and a 40-pixel text put the notice at y = 252.
    const int height = heightForWidth(width);
    setGeometry(kNoticeMargin, window->height() - height - kNoticeMargin, width, height);
    // Raising keeps it above sibling controls created after it.
    raise();
    show();
    // Starting a running single-shot timer restarts it, so each new message gets the full
    // interval.
    hideTimer_.start();
  }

 private:
  QTimer hideTimer_;
};

QWidget* ShownMainWindow() {
  if (!Application || !Application->MainForm())
    return nullptr;
  QWidget* window = Application->MainForm()->Widget();
  // A main form that exists but is hidden counts as no window, so its errors take the start-up
  // display.
  return window->isVisible() ? window : nullptr;
}

ErrorNotice* NoticeOf(QWidget* window) {
  // Only direct children are searched; the cast gives null if the child with that name is some
  // other QLabel.
  return dynamic_cast<ErrorNotice*>(
      window->findChild<QLabel*>(kNoticeName, Qt::FindDirectChildrenOnly));
}

void ShowNotice(QWidget* window, const Exception& error) {
  ErrorNotice* notice = NoticeOf(window);
  if (!notice)
    notice = new ErrorNotice(window); // the window owns it
  notice->Show(ToDisplayQString(DisplayedMessage(error)));
}

// The sentence that leads each kind of database failure.
AnsiString FailureLead(TDatabaseFailure failure) {
  // Other has no lead, so DisplayedMessage shows the driver's text alone.
  switch (failure) {
  case TDatabaseFailure::Connection:
    return "Brak połączenia z bazą danych zakładu."_a;
  case TDatabaseFailure::Refused:
    return "Baza danych odrzuciła kod."_a;
  case TDatabaseFailure::Timeout:
    return "Baza danych nie odpowiada."_a;
  case TDatabaseFailure::Other:
    break;
  }
  return {};
}

void ShowBeforeWindow(const Exception& error) {
  const AnsiString title = Application ? Application->Title() : AnsiString();
  const AnsiString message = DisplayedMessage(error);
  // The replacing conversion turns an undecodable byte into a replacement character instead of
  // failing the line. Without a title, the colon and space are left out.
  std::fprintf(stderr, "%s%s%s\n", AnsiToUtf8Replacing(title).c_str(), title.empty() ? "" : ": ",
               AnsiToUtf8Replacing(message).c_str());
  // The flush comes before the box, which may block, so the line is written even if the process
  // ends while the box is open.
  std::fflush(stderr);
  // A test box takes the dialog's place. Otherwise the dialog appears only under a widgets
  // QApplication; with no such application, the standard-error line is all that shows.
  if (Box())
    Box()(title, message);
  else if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QMessageBox::critical(nullptr, ToDisplayQString(title), ToDisplayQString(message));
}

AnsiString UnknownError() {
  return "Nieznany błąd."_a;
}

bool IsAbort(const Exception& error) {
  // Descendants of EAbort match too.
  return dynamic_cast<const EAbort*>(&error) != nullptr;
}

// The exception being handled as an Exception, for those that are not one.
template <class Show> void ShowCurrent(Show show) {
  try {
    // This rethrows the exception being handled; with none in flight it would call std::terminate,
    // so callers check std::current_exception first.
    throw;
  } catch (const Exception& error) {
    show(error);
  } catch (const std::exception& error) {
    AnsiString message = UnknownError();
    try {
      // If the conversion fails, message keeps the UnknownError text.
      message = Utf8ToAnsi(error.what());
    } catch (const EEncodingError&) {
      // a library's text that is not UTF-8 or has no Windows-1250 form
    }
    show(Exception(message));
  } catch (...) {
    show(Exception(UnknownError()));
  }
}

// The display itself failed (out of memory, a handler that throws): standard error is all that
// is left.
void LastResort() noexcept {
  // A fixed text needs no conversion that could fail again.
  std::fputs("Nie udało się pokazać błędu.\n", stderr);
}

} // namespace

void DisplayError(const Exception& error) {
  if (IsAbort(error))
    return;
  // The test handler comes first, then the notice on a visible main form, then the start-up
  // display.
  if (Handler())
    Handler()(error);
  else if (QWidget* window = ShownMainWindow())
    ShowNotice(window, error);
  else
    ShowBeforeWindow(error);
}

AnsiString DisplayedMessage(const Exception& error) {
  const auto* database = dynamic_cast<const EDatabaseError*>(&error);
  const AnsiString lead = database ? FailureLead(database->Failure()) : AnsiString();
  // For example, a Timeout failure whose driver text is X shows the timeout lead, a newline, then
  // X.
  return lead.empty() ? error.Message() : lead + "\n" + error.Message();
}

void ClearDisplayedError() {
  if (QWidget* window = ShownMainWindow())
    if (ErrorNotice* notice = NoticeOf(window))
      notice->hide();
}

void DisplayCurrentError() noexcept {
  // Without an exception in flight, ShowCurrent's bare throw would terminate the program.
  if (!std::current_exception())
    return;
  try {
    ShowCurrent([](const Exception& error) { DisplayError(error); });
  } catch (...) {
    LastResort();
  }
}

int ReportFatalError() noexcept {
  if (std::current_exception()) {
    try {
      ShowCurrent([](const Exception& error) {
        // The notice is never used here: the program is ending, so the start-up display is used
        // even while the main form is visible.
        if (IsAbort(error))
          return;
        if (Handler())
          Handler()(error);
        else
          ShowBeforeWindow(error);
      });
    } catch (...) {
      LastResort();
    }
  }
  // The status is 1 even when nothing was shown (no exception, or an EAbort).
  return 1;
}

int RunProgram(void (*start)(), void (*stop)(), const std::function<int()>& body) noexcept {
  try {
    start();
  } catch (...) {
    // A failed start skips both body and stop.
    return ReportFatalError();
  }
  int status = 0;
  try {
    status = body();
  } catch (...) {
    status = ReportFatalError();
  }
  try {
    stop();
  } catch (...) {
    // For example, if body returns 3 and stop throws, the status stays 3; if body returns 0, it
    // becomes 1.
    const int failed = ReportFatalError();
    if (status == 0)
      status = failed;
  }
  return status;
}

TErrorDisplayHandler SetErrorDisplayHandler(TErrorDisplayHandler handler) {
  // The previous handler is returned so that ScopedReplacement can put it back.
  return std::exchange(Handler(), std::move(handler));
}

TErrorBox SetErrorBox(TErrorBox box) {
  return std::exchange(Box(), std::move(box));
}
