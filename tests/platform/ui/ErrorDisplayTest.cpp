#include "platform/ui/ErrorDisplay.h"

#include "platform/ui/Controls.h"
#include "platform/ui/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ErrorDisplayTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }
};

class EQuietAbort : public EAbort {
 public:
  using EAbort::EAbort;
};

struct Thrown {
  const char* name;
  std::function<void()> raise;
  std::vector<AnsiString> shown;
};

TEST_F(ErrorDisplayTest, CurrentExceptionIsShownUnlessItIsAnAbort) {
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
    ErrorRecorder inner;
    DisplayError(Exception("wewnątrz"_a));
    EXPECT_EQ(inner.messages.size(), 1u);
  }
  DisplayError(Exception("na zewnątrz"_a));
  EXPECT_EQ(outer.messages, std::vector<AnsiString>{"na zewnątrz"_a});
}

TEST_F(ErrorDisplayTest, BeforeTheWindowTheMessageGoesToStandardErrorAsUtf8) {
  testing::internal::CaptureStderr();
  DisplayError(Exception("Błąd połączenia z serwerem."_a));
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("Błąd połączenia z serwerem.\n"), std::string::npos) << output;
}

TEST_F(ErrorDisplayTest, OnTheMainFormANoticeAppearsAndTheKeyboardStaysPut) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(0, 0, 400, 300);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  edit->SetFocus();
  ASSERT_TRUE(edit->Focused());

  DisplayError(Exception("Kod nieznany."_a));
  const auto* notice = form->Widget()->findChild<QLabel*>("ErrorNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), QString::fromUtf8("Kod nieznany."));
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::activeWindow(), form->Widget());

  DisplayError(EAbort("cicho"));
  EXPECT_EQ(notice->text(), QString::fromUtf8("Kod nieznany.")) << "an abort shows nothing";
  delete form;
}

} // namespace
