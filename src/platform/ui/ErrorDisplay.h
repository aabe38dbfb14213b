#pragma once

#include "platform/rtl/Exception.h"

#include <functional>
#include <utility>

// The standard error display. EAbort and its descendants show nothing.
//
// While the main form is on screen, the message is a notice along the bottom of the form that
// neither takes the keyboard nor runs an event loop of its own: a scanner types its next code and
// Enter without looking, and a modal box would swallow them (its inner loop would also run
// idle-deferred timer handlers inside the handler that failed). The notice hides itself after ten
// seconds; the next error replaces it. Before the main form is shown (a failed start-up) the
// message is a line on standard error (UTF-8) and a modal message box; on the offscreen platform
// nobody could close the box, so there it is the line alone.
void DisplayError(const Exception& error);

// Displays the exception being handled; for catch blocks. An error that is not an Exception is
// shown by its what() text. Never throws.
void DisplayCurrentError() noexcept;

// For every place where Qt calls into our code: no exception may cross Qt's event loop.
template <class Action> void RunGuarded(Action&& action) noexcept {
  try {
    std::forward<Action>(action)();
  } catch (...) {
    DisplayCurrentError();
  }
}

// The handler for an error that ends the program: shows the exception being handled as before
// the window exists and returns the process's exit status.
int ReportFatalError() noexcept;

// Replaces the display (tests); an empty handler restores the standard one. Returns the handler
// it replaced.
using TErrorDisplayHandler = std::function<void(const Exception&)>;
TErrorDisplayHandler SetErrorDisplayHandler(TErrorDisplayHandler handler);

class ScopedErrorDisplayHandler {
 public:
  explicit ScopedErrorDisplayHandler(TErrorDisplayHandler handler)
      : saved_(SetErrorDisplayHandler(std::move(handler))) {}
  ~ScopedErrorDisplayHandler() { SetErrorDisplayHandler(std::move(saved_)); }
  ScopedErrorDisplayHandler(const ScopedErrorDisplayHandler&) = delete;
  ScopedErrorDisplayHandler& operator=(const ScopedErrorDisplayHandler&) = delete;

 private:
  TErrorDisplayHandler saved_;
};
