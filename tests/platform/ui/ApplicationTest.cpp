/*
 * Tests how TApplication creates forms and runs its loop under a Qt core application built once
 * per suite. CreateForm must set the caller's form pointer before the constructor body runs, make
 * the first form the main form, and leave nothing behind when a constructor throws. Run must show
 * the main form, report an OnShow error and keep looping until the form closes. TProbeForm records
 * whether its global reference was already set and throws when its static flag is on.
 */
#include "platform/ui/Application.h"

#include "platform/ui/UiTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class ApplicationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }
};

class TProbeForm;
TProbeForm* ProbeForm = nullptr; // the form's global reference, as a program declares it

class TProbeForm : public TForm {
 public:
  static inline bool fail = false;
  bool referenceWasSet = false;

  explicit TProbeForm(TComponent* owner) : TForm(owner) {
    // True only if CreateForm assigned the reference before this body ran.
    referenceWasSet = ProbeForm == this;
    // fail is shared by every instance, so the test that sets it clears it again before checking.
    if (fail)
      throw Exception("Brak połączenia z bazą danych."_a);
  }
};

TEST_F(ApplicationTest, CreateFormNamesTheFormBeforeItsConstructorRuns) {
  Application->CreateForm(ProbeForm);
  ASSERT_NE(ProbeForm, nullptr);
  EXPECT_TRUE(ProbeForm->referenceWasSet);
  // The form is owned by Application and counted among its components.
  EXPECT_EQ(ProbeForm->Owner(), Application);
  EXPECT_EQ(Application->MainForm(), ProbeForm) << "the first form is the main form";

  TProbeForm* second = nullptr;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), ProbeForm);
  delete second;
  // Resetting the global leaves later tests a null reference. Deleting the main form must clear
  // MainForm.
  delete std::exchange(ProbeForm, nullptr);
  EXPECT_EQ(Application->MainForm(), nullptr) << "a freed main form leaves none";
}

TEST_F(ApplicationTest, FailedConstructorLeavesNoFormAndTheErrorGoesOn) {
  // The component count before the failed creation must come back unchanged.
  const int components = Application->ComponentCount();
  TProbeForm::fail = true;
  EXPECT_THROW(Application->CreateForm(ProbeForm), Exception);
  TProbeForm::fail = false;
  EXPECT_EQ(ProbeForm, nullptr);
  EXPECT_EQ(Application->ComponentCount(), components);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

class TRunProbe : public TObject {
 public:
  int shows = 0;
  // The queued close runs only after this handler has thrown and the loop resumes, so Run can end
  // only if the error was reported and the loop went on.
  void OnShow(TObject* sender) {
    ++shows;
    auto* form = static_cast<TForm*>(sender);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [form] { form->Close(); }, Qt::QueuedConnection);
    throw Exception("Widoki nie dały się odświeżyć."_a);
  }
};

TEST_F(ApplicationTest, RunShowsTheMainFormAndEndsWhenItCloses) {
  ErrorRecorder errors;
  TRunProbe probe;
  Application->CreateForm(ProbeForm);
  ProbeForm->OnShow = TNotifyEvent(&probe, &TRunProbe::OnShow);

  Application->Run();
  EXPECT_EQ(probe.shows, 1);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(ProbeForm->Visible());
  EXPECT_EQ(errors.messages, std::vector<AnsiString>{"Widoki nie dały się odświeżyć."_a})
      << "the error in OnShow reached the display and the loop went on";
  delete std::exchange(ProbeForm, nullptr);

  int work = 0;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&work] { ++work; }, Qt::QueuedConnection);
  // Runs the queued work outside Run, proving the event loop still works after Run has ended.
  RunUntilIdle();
  EXPECT_EQ(work, 1) << "later event loops still run";
}

} // namespace
