/*
 * Tests the error display. It checks which exceptions are shown and with what text, and the scoped
 * handlers that capture messages. It covers the path before any window exists, RunProgram's start,
 * body and stop order with its exit status, the notice on a shown form, and the lead sentence for
 * each database failure kind. Each ErrorRecorder puts in its own handler for its lifetime, so a
 * check sees only the messages from its own scope.
 */
#include "platform/ui/ErrorDisplay.h"

#include "platform/db/DB.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class ErrorDisplayTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }
};

// An EAbort descendant, to show that aborts are recognised by type, subclasses included.
class EQuietAbort : public EAbort {
 public:
  using EAbort::EAbort;
};

// One way of throwing with the messages it must show; an empty list means nothing is shown.
struct Thrown {
  const char* name;
  std::function<void()> raise;
  std::vector<AnsiString> shown;
};

TEST_F(ErrorDisplayTest, CurrentExceptionIsShownUnlessItIsAnAbort) {
  // A thrown int carries no text, so the fixed message for an unknown error is shown.
  const Thrown thrown[] = {
      {"Exception", [] { throw Exception("Błąd zapisu."_a); }, {"Błąd zapisu."_a}},
      {"EAbort", [] { throw EAbort("przerwane"); }, {}},
      {"EAbortDescendant", [] { throw EQuietAbort("przerwane"); }, {}},
      {"StdException", [] { throw std::runtime_error("disk full"); }, {"disk full"}},
      {"Unknown", [] { throw 42; }, {"Nieznany błąd."_a}},
  };
  for (const Thrown& row : thrown) {
    ErrorRecorder errors;
    try {
      row.raise();
    } catch (...) {
      DisplayCurrentError();
    }
    EXPECT_EQ(errors.messages, row.shown) << row.name;

    // The same throw again through ReportFatalError, which must give a nonzero status and show the
    // same messages, aborts showing nothing.
    ErrorRecorder fatal;
    try {
      row.raise();
    } catch (...) {
      EXPECT_NE(ReportFatalError(), 0) << row.name;
    }
    EXPECT_EQ(fatal.messages, row.shown) << row.name;
  }
}

TEST_F(ErrorDisplayTest, ScopedHandlerRestoresTheOneBefore) {
  ErrorRecorder outer;
  {
    // While inner lives it takes every message; once it ends, outer is in effect again and gets
    // only the later one.
    ErrorRecorder inner;
    DisplayError(Exception("wewnątrz"_a));
    EXPECT_EQ(inner.messages.size(), 1u);
  }
  DisplayError(Exception("na zewnątrz"_a));
  EXPECT_EQ(outer.messages, std::vector<AnsiString>{"na zewnątrz"_a});
}

// Before the window exists an error is a UTF-8 line on standard error and a message box, both
// for an error of a running program and for one that ends it.
TEST_F(ErrorDisplayTest, BeforeTheWindowTheMessageGoesToStandardErrorAndAMessageBox) {
  // The application is shared by the whole suite, so its title is put back at the end.
  const AnsiString savedTitle = Application->Title();
  Application->SetTitle("Rejestrator");
  std::vector<AnsiString> boxes; // title and message of each
  {
    // Takes the place of the failing box the test support installs, so the expected boxes are
    // recorded.
    ScopedErrorBox box([&](const AnsiString& title, const AnsiString& message) {
      boxes.push_back(title + " | " + message);
    });
    testing::internal::CaptureStderr();
    DisplayError(Exception("Błąd połączenia z serwerem."_a));
    try {
      throw Exception("Błąd zapisu."_a);
    } catch (...) {
      EXPECT_NE(ReportFatalError(), 0);
    }
    // Each message is one line on standard error, led by the application title and a colon.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Rejestrator: Błąd połączenia z serwerem.\nRejestrator: Błąd zapisu.\n");
  }
  Application->SetTitle(savedTitle);
  EXPECT_EQ(boxes, (std::vector<AnsiString>{"Rejestrator | Błąd połączenia z serwerem."_a,
                                            "Rejestrator | Błąd zapisu."_a}));
}

struct ProgramRun {
  const char* name;
  bool startFails;
  int bodyStatus; // -1: the body throws
  bool stopFails;
  int status;
  std::vector<AnsiString> shown;
  std::vector<std::string> ran;
};

// Whatever the body does, a started program stops its units, and no failure gives status 0.
TEST_F(ErrorDisplayTest, ProgramStopsWhatItStartedAndReportsEveryFailure) {
  // Static because the lambdas given to RunProgram capture nothing; they reach the current row and
  // the log through these.
  static const ProgramRun* run = nullptr;
  static std::vector<std::string> ran;
  const ProgramRun runs[] = {
      {"Clean", false, 0, false, 0, {}, {"start", "body", "stop"}},
      {"BodyStatusKept", false, 3, false, 3, {}, {"start", "body", "stop"}},
      {"StartFails", true, 0, false, 1, {"start"}, {"start"}},
      {"BodyThrows", false, -1, false, 1, {"body"}, {"start", "body", "stop"}},
      {"StopFails", false, 0, true, 1, {"stop"}, {"start", "body", "stop"}},
      {"StopFailsAfterBodyStatus", false, 3, true, 3, {"stop"}, {"start", "body", "stop"}},
      {"BodyAndStopFail", false, -1, true, 1, {"body", "stop"}, {"start", "body", "stop"}},
  };
  for (const ProgramRun& row : runs) {
    run = &row;
    ran.clear();
    ErrorRecorder errors;
    const int status = RunProgram(
        [] {
          ran.push_back("start");
          if (run->startFails)
            throw Exception("start");
        },
        [] {
          ran.push_back("stop");
          if (run->stopFails)
            throw Exception("stop");
        },
        [] {
          ran.push_back("body");
          if (run->bodyStatus < 0)
            throw std::runtime_error("body");
          return run->bodyStatus;
        });
    EXPECT_EQ(status, row.status) << row.name;
    EXPECT_EQ(errors.messages, row.shown) << row.name;
    EXPECT_EQ(ran, row.ran) << row.name;
  }
}

TEST_F(ErrorDisplayTest, OnTheMainFormANoticeAppearsAndTheKeyboardStaysPut) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(0, 0, 400, 300);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  form->Show();
  // The form must be active and the edit focused before the error, so the checks below can show
  // neither changes.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  edit->SetFocus();
  ASSERT_TRUE(edit->Focused());

  DisplayError(Exception("Kod nieznany."_a));
  // The notice is a label named ErrorNotice inside the form; it takes neither focus nor
  // activation, and no modal dialog opens.
  const auto* notice = form->Widget()->findChild<QLabel*>("ErrorNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), QString::fromUtf8("Kod nieznany."));
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::activeWindow(), form->Widget());

  DisplayError(EAbort("cicho"));
  EXPECT_EQ(notice->text(), QString::fromUtf8("Kod nieznany.")) << "an abort shows nothing";

  // A connection failure's text follows its Polish lead sentence on the next line.
  DisplayError(EDatabaseError("Lost connection", 2013, TDatabaseFailure::Connection));
  EXPECT_EQ(notice->text(),
            QString::fromUtf8("Brak połączenia z bazą danych zakładu.\nLost connection"));
  // Clearing hides the notice and leaves the focus where it was.
  ClearDisplayedError();
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(edit->Focused());
  delete form;
}

TEST(DisplayedMessage, ADatabaseFailureOfAKnownKindIsLedByItsSentence) {
  const struct {
    TDatabaseFailure failure;
    const char* shown; // UTF-8
  } cases[] = {
      {TDatabaseFailure::Connection, "Brak połączenia z bazą danych zakładu.\ntekst"},
      {TDatabaseFailure::Refused, "Baza danych odrzuciła kod.\ntekst"},
      {TDatabaseFailure::Timeout, "Baza danych nie odpowiada.\ntekst"},
      {TDatabaseFailure::Other, "tekst"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayedMessage(EDatabaseError("tekst", 1, c.failure)), Utf8ToAnsi(c.shown));
  // The Other kind gets no lead sentence, and a plain Exception's text is shown as it is.
  EXPECT_EQ(DisplayedMessage(Exception("tekst")), "tekst");
}

} // namespace
