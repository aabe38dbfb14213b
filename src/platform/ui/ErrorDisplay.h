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
// seconds; the next error replaces it, and ClearDisplayedError() takes it away at once. Before the
// main form is shown (a failed start-up) the message is a line on standard error (UTF-8) and a
// modal message box.
void DisplayError(const Exception& error);

// The text the display shows for an error: a database failure of a known kind is led by a Polish
// sentence for the people at the terminal, then the driver's own text, which support searches for.
AnsiString DisplayedMessage(const Exception& error);

// Hides the notice on the main form, if one shows: what it reported is over.
void ClearDisplayedError();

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

// A program entry's frame: Start, then Body, then Stop on every way out of Body. Every error is
// reported as a fatal one and makes the status non-zero; otherwise the status is Body's. Body
// reports its own errors while its application lives, so that a message box can still show.
int RunProgram(void (*start)(), void (*stop)(), const std::function<int()>& body) noexcept;

// Replaces the whole display (tests); an empty handler restores the standard one. Returns the
// handler it replaced.
using TErrorDisplayHandler = std::function<void(const Exception&)>;
TErrorDisplayHandler SetErrorDisplayHandler(TErrorDisplayHandler handler);

// Replaces only the message box shown before the window exists (tests: on a platform without a
// screen nobody could close it); the line on standard error stays. An empty box restores the
// standard one. Returns the box it replaced.
using TErrorBox = std::function<void(const AnsiString& title, const AnsiString& message)>;
TErrorBox SetErrorBox(TErrorBox box);

// Puts a replacement in place for as long as it lives.
template <class Replacement, Replacement (*Set)(Replacement)> class ScopedReplacement {
 public:
  explicit ScopedReplacement(Replacement replacement) : saved_(Set(std::move(replacement))) {}
  ~ScopedReplacement() { Set(std::move(saved_)); }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

 private:
  Replacement saved_;
};

using ScopedErrorDisplayHandler = ScopedReplacement<TErrorDisplayHandler, &SetErrorDisplayHandler>;
using ScopedErrorBox = ScopedReplacement<TErrorBox, &SetErrorBox>;
