#include "platform/rtl/Format.h"
#include "platform/rtl/Process.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiTestSupport.h"
#include "recorder/F_MRejestrator.h"
#include "startup/Startup.h"
#include "support/DatabaseFixture.h"
#include "support/FaultProxy.h"
#include "support/ThrowawayServer.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

// The terminal's window in-process against the demo server, its timers driven by hand: a tick is
// the tick operation followed by an idle moment.
namespace {

bool NoDebugger() {
  return false;
}

// A code no other test sends, so the call log finds this window's dialogue by it.
AnsiString UniqueCode(std::string_view stem) {
  static std::atomic<int> counter{0};
  return Format("%s-%d-%d", {AnsiString(stem), static_cast<int>(QCoreApplication::applicationPid()),
                             ++counter});
}

ProcedureCall Call(const char* action, std::string_view value = {}) {
  return {AnsiString(action), AnsiString(value)};
}
const ProcedureCall kHeader = Call("DLG.Select.view.n");
const ProcedureCall kPeople = Call("DLG.Select.view.p");

class RecorderTest : public DatabaseTest {
 protected:
  static void SetUpTestSuite() { TestApplication(); }

  void SetUp() override {
    DatabaseTest::SetUp();
    UseHost(DemoServerPort());
  }

  void UseHost(unsigned port) {
    PlantServerHost = Format("127.0.0.1:%d", {static_cast<int>(port)});
  }

  TFMRejestrator& Open() {
    form = new TFMRejestrator(&owner);
    form->Show();
    RunUntilIdle();
    return *form;
  }

  void Enter(std::string_view code) {
    form->eKod->SetText(code);
    QTest::keyClick(form->eKod->Widget(), Qt::Key_Return);
  }

  void TimerDisplayTick() {
    form->TimerDisplay->Timer();
    RunUntilIdle();
  }

  // A tick of the ten-second timer, delivered at the next idle moment.
  void TenSecondsPass() {
    form->Timer->Timer();
    RunUntilIdle();
  }

  bool Counting() const {
    return form->Timer->Enabled() && form->TimerDisplay->Enabled() && form->cxTimer->Visible();
  }

  // This window's calls since the test began, found by a code only it sent: other clients of
  // the demo server may call meanwhile.
  std::vector<ProcedureCall> Calls(std::string_view code) {
    return Admin().SessionCallsSince(Marker(), code);
  }
  std::int64_t Sent(std::string_view marker, std::string_view code) {
    return std::ranges::count(Calls(marker), Call("DLG.put.code", code));
  }

  ScopedDebuggerProbe probe{&NoDebugger};
  ErrorRecorder errors;
  TComponent owner{nullptr};
  TFMRejestrator* form = nullptr;
};

TEST_F(RecorderTest, StartsWithInitThenShowsBothViews) {
  Open();
  EXPECT_EQ(form->Caption(), "Rejestrator czasu pracy  (tovan)");
  EXPECT_TRUE(form->MConnect->Connected());
  EXPECT_FALSE(form->Timer->Enabled());
  EXPECT_FALSE(form->cxTimer->Visible());
  EXPECT_EQ(form->Timer->Interval(), 10000);
  EXPECT_EQ(form->TimerDisplay->Interval(), 1000);
  EXPECT_TRUE(form->cdsNg->Active());
  EXPECT_TRUE(form->cdsPoz->Active());
  const AnsiString code = UniqueCode("P");
  Enter(code);
  EXPECT_EQ(Calls(code),
            (std::vector<ProcedureCall>{Call("DLG.Init"), kHeader, kPeople,
                                        Call("DLG.put.code", code), kHeader, kPeople}));
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(RecorderTest, ShowsTheWorkingPageAsDesigned) {
  Open();
  EXPECT_EQ(form->Widget()->size(), QSize(875, 400));
  EXPECT_EQ(form->PCMain->ActivePage(), form->TS_Osoby);
  for (TTabSheet* page : {form->TS_Aktywacja, form->TS_Operacje, form->TS_Zadanie})
    EXPECT_FALSE(page->TabVisible()) << page->Name();
  EXPECT_TRUE(form->eKod->Focused());
  const struct {
    TControl* control;
    const char* name;
    int left, top, width;
  } layout[] = {{form->eKod, "eKod", 128, 40, 171},
                {form->cxTimer, "cxTimer", 373, 40, 31},
                {form->cxSek, "cxSek", 400, 40, 41},
                {form->cxTitle, "cxTitle", 48, 88, 393},
                {form->cxMsg, "cxMsg", 48, 136, 393},
                {form->cxLabel1, "cxLabel1", 48, 176, 73},
                {form->cxEvent_Code, "cxEvent_Code", 128, 176, 171},
                {form->cxLabel2, "cxLabel2", 48, 216, 75},
                {form->cxK_ZAD_Code, "cxK_ZAD_Code", 128, 216, 171},
                {form->gvOsoby, "gvOsoby", 496, 16, 332}};
  for (const auto& row : layout) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(form->Widget()->findChild<QWidget*>(row.name), row.control->Widget());
    EXPECT_EQ(row.control->Left(), row.left);
    EXPECT_EQ(row.control->Top(), row.top);
    EXPECT_EQ(row.control->Width(), row.width);
  }
  EXPECT_EQ(form->cxSek->Caption(), " sek.");
  EXPECT_EQ(form->cxLabel1->Caption(), "Kod : ");
  EXPECT_EQ(form->cxLabel2->Caption(), "Zadanie : ");
  ASSERT_EQ(form->gvOsoby->Columns().size(), 2u);
  EXPECT_EQ(form->gvOsoby->Columns()[0].Caption, "Osoba");
  EXPECT_EQ(form->gvOsoby->Columns()[0].Width, 233);
  EXPECT_EQ(form->gvOsoby->Columns()[1].Caption, "Nr ewid.");
  EXPECT_EQ(form->gvOsoby->Columns()[1].Width, 97);
  EXPECT_EQ(form->gvOsoby->PlaceholderText(), "<Brak danych>");
  EXPECT_EQ(form->cdsNg->Options(), (TProviderOptions{poAllowCommandText, poRetainServerOrder}));
  EXPECT_EQ(form->MConnect->Params().Values("DriverName"), "MySQL Direct (Core Lab)");
  EXPECT_EQ(form->MConnect->Params().Values("LocaleCode"), "1045");
  EXPECT_EQ(form->cdsPoz->RecordCount(), 0) << "a new dialogue lists nobody";
}

TEST_F(RecorderTest, EnterSendsTheCodeAndRefreshesBothViews) {
  Open();
  const AnsiString marker = UniqueCode("M");
  Enter(marker);
  Enter("ZL/2026/0001");
  Enter("P1001");
  EXPECT_EQ(form->eKod->Text(), "");
  EXPECT_EQ(form->cxK_ZAD_Code->Caption(), "ZL/2026/0001");
  EXPECT_EQ(form->cdsPoz->RecordCount(), 1);
  EXPECT_TRUE(Counting());
  EXPECT_EQ(form->cxTimer->Caption(), "10");
  const auto calls = Calls(marker);
  ASSERT_EQ(calls.size(), 12u);
  EXPECT_EQ(std::vector<ProcedureCall>(calls.end() - 3, calls.end()),
            (std::vector<ProcedureCall>{Call("DLG.put.code", "P1001"), kHeader, kPeople}));
}

TEST_F(RecorderTest, OkAndCancelTypedStartNoCountdown) {
  Open();
  for (const char* code : {"<OK>", "<Anuluj>"}) {
    SCOPED_TRACE(code);
    Enter("P1002");
    ASSERT_TRUE(Counting());
    Enter(code);
    EXPECT_FALSE(form->Timer->Enabled());
    EXPECT_FALSE(form->TimerDisplay->Enabled());
    EXPECT_TRUE(form->cxTimer->Visible()) << "the labels stay as they were";
    EXPECT_EQ(form->cxTimer->Caption(), "10");
  }
}

TEST_F(RecorderTest, AutomaticConfirmation) {
  // With a task and a person <OK> registers and leaves no message; without them it leaves one,
  // which the terminal cancels, reopening the header view only.
  const struct {
    std::vector<const char*> codes;
    bool cancelled;
  } cases[] = {{{"ZL/2026/0002", "P1003"}, false}, {{"P1004"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes.size());
    Open();
    const AnsiString marker = UniqueCode("M");
    Enter(marker);
    for (const char* code : c.codes)
      Enter(code);
    TimerDisplayTick();
    EXPECT_EQ(form->cxTimer->Caption(), "9");
    TenSecondsPass();
    std::vector<ProcedureCall> expected{Call("DLG.put.code", "<OK>"), kHeader, kPeople};
    if (c.cancelled) {
      expected.push_back(Call("DLG.put.code", "<Anuluj>"));
      expected.push_back(kHeader);
    }
    auto calls = Calls(marker);
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<ProcedureCall>(calls.end() - expected.size(), calls.end()), expected);
    EXPECT_FALSE(form->Timer->Enabled());
    EXPECT_FALSE(form->cxTimer->Visible());
    EXPECT_FALSE(form->cxSek->Visible());
    EXPECT_EQ(form->cxTimer->Caption(), "10");
    EXPECT_EQ(form->cxMsg->Caption().empty(), !c.cancelled);
    delete form;
  }
}

TEST_F(RecorderTest, TickPendingWhenANewCodeArrivesConfirmsNothing) {
  Open();
  const AnsiString marker = UniqueCode("M");
  Enter(marker);
  for (const char* next : {"P1005", "<OK>"}) {
    SCOPED_TRACE(next);
    Enter("P1006");
    form->Timer->Timer(); // the ten seconds end, but the window is busy ...
    form->TimerDisplay->Timer();
    Enter(next); // ... with the next code
    RunUntilIdle();
    EXPECT_EQ(Sent(marker, "<OK>"), std::string_view(next) == "<OK>" ? 1 : 0);
    EXPECT_EQ(form->cxTimer->Caption(), "10");
  }
  // The restarted countdown still confirms when its own ten seconds end.
  Enter("P1007");
  TenSecondsPass();
  EXPECT_EQ(Sent(marker, "<OK>"), 2);
}

TEST_F(RecorderTest, CodesReachTheProcedureExactly) {
  Open();
  const AnsiString codes[] = {"O'Brien",
                              "back\\slash",
                              "say \"x\"",
                              "50%_",
                              "a;b",
                              "x -- c",
                              "/* c */",
                              "'); DROP TABLE osoby; --",
                              "Żółć gęślą jaźń"_a,
                              AnsiString(1000, 'Q'),
                              "trailing  ",
                              ""};
  const AnsiString marker = UniqueCode("M");
  Enter(marker);
  for (const AnsiString& code : codes) {
    SCOPED_TRACE(code.size() > 40 ? code.substr(0, 40) : code);
    const std::size_t before = Calls(marker).size();
    Enter(code);
    const auto calls = Calls(marker);
    ASSERT_EQ(calls.size(), before + 3);
    EXPECT_EQ(calls[before], Call("DLG.put.code", code));
    EXPECT_TRUE(Counting());
  }
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(RecorderTest, CodeOutsideWindows1250IsRefusedAndStays) {
  Open();
  const AnsiString marker = UniqueCode("M");
  Enter(marker);
  // The euro sign is in the code page, the face is not; set directly, as no key would type it.
  const QString code = QString::fromUtf8("P1001 \xE2\x82\xAC\xF0\x9F\x98\x80");
  static_cast<QLineEdit*>(form->eKod->Widget())->setText(code);
  const std::size_t before = Calls(marker).size();
  QTest::keyClick(form->eKod->Widget(), Qt::Key_Return);
  EXPECT_EQ(Calls(marker).size(), before);
  // The edit's own check may say it too; every message names the code page.
  ASSERT_FALSE(errors.messages.empty());
  for (const AnsiString& message : errors.messages)
    EXPECT_NE(message.find("Windows-1250"), std::string::npos) << message;
  EXPECT_EQ(static_cast<QLineEdit*>(form->eKod->Widget())->text(), code);
  EXPECT_FALSE(Counting());
}

TEST_F(RecorderTest, FailedCallKeepsTheCodeAndRefreshesNothing) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  UseHost(proxy.Port());
  Open();
  const AnsiString marker = UniqueCode("M");
  Enter(marker);
  proxy.CutOnNextRequest(false, "DLG.put.code");
  const std::size_t before = Calls(marker).size();
  const AnsiString code = UniqueCode("F");
  Enter(code);
  EXPECT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(form->eKod->Text(), code);
  EXPECT_TRUE(form->eKod->Focused());
  EXPECT_FALSE(Counting());
  EXPECT_EQ(Calls(marker).size(), before);
  // The next Enter connects anew (a new dialogue on the server) and sends the code once.
  QTest::keyClick(form->eKod->Widget(), Qt::Key_Return);
  EXPECT_EQ(Admin().CountValue(code, Marker()), 1);
  EXPECT_TRUE(Counting());
  EXPECT_EQ(form->eKod->Text(), "");
}

TEST_F(RecorderTest, AViewThatFailsToOpenLeavesAnEmptyUsableWindow) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  UseHost(proxy.Port());
  Open();
  Enter("ZL/2026/0003");
  Enter("P1009");
  ASSERT_NE(form->cxTitle->Caption(), "");
  proxy.CutOnNextRequest(false, "DLG.Select.view.n");
  Enter("P1010");
  EXPECT_FALSE(form->cdsNg->Active());
  EXPECT_EQ(form->cxTitle->Caption(), "");
  EXPECT_EQ(form->cxK_ZAD_Code->Caption(), "");
  // The people view opened on a new connection, which the procedure takes for a new dialogue.
  EXPECT_TRUE(form->cdsPoz->Active());
  proxy.CutOnNextRequest(false, "DLG.Select.view.p");
  Enter("P1011");
  EXPECT_FALSE(form->cdsPoz->Active());
  const QImage with = form->gvOsoby->Widget()->grab().toImage();
  form->gvOsoby->SetPlaceholderText("");
  EXPECT_NE(form->gvOsoby->Widget()->grab().toImage(), with) << "the grid shows <Brak danych>";
  EXPECT_TRUE(errors.messages.empty()) << "a failed view is logged, not shown";
  EXPECT_TRUE(Counting());
  Enter("P1012");
  EXPECT_EQ(form->cdsPoz->RecordCount(), 1) << "the views work again";
}

// The window behind a proxy in front of the throwaway server, which a test may cut, restart or take
// rights away on without touching the shared demo server.
class ThrowawayServerTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    server.Start();
    proxy = std::make_unique<FaultProxy>("127.0.0.1", server.Port());
    UseHost(proxy->Port());
    Open();
    admin = std::make_unique<DatabaseAdmin>(server.Port());
  }

  ThrowawayServer& server = ThrowawayServer::Shared();
  std::unique_ptr<FaultProxy> proxy;
  std::unique_ptr<DatabaseAdmin> admin;
};

TEST_F(ThrowawayServerTest, TheNextCodeGoesThroughAfterACutOrARestartAndIsSentOnce) {
  const struct {
    const char* how;
    std::function<void()> breakIt;
  } cases[] = {{"cut",
                [&] {
                  proxy->CutAll();
                }},
               {"restart", [&] {
                  server.Restart();
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const AnsiString code = UniqueCode(c.how);
    c.breakIt();
    // The next scan comes after a pause, as a worker's does: a connection that answered moments
    // ago is not asked whether it is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Enter(code);
    EXPECT_EQ(admin->CountValue(code), 1);
    EXPECT_TRUE(form->cdsNg->Active());
    EXPECT_TRUE(Counting());
  }
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(RecorderTest, AFrozenServerEndsInAnErrorNotAHungWindow) {
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  UseHost(proxy.Port());
  Open();
  proxy.Freeze(true);
  Enter("P1013");
  proxy.Freeze(false);
  EXPECT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(form->eKod->Text(), "P1013");
  EXPECT_FALSE(Counting());
}

TEST_F(RecorderTest, ScannerBurstsLoseAndReorderNothing) {
  Open();
  const AnsiString marker = UniqueCode("M");
  Enter(marker);
  const AnsiString first = AnsiString(40, 'A') + "1", second = AnsiString(40, 'B') + "2";
  QWidget* box = form->eKod->Widget();
  for (const AnsiString& code : {first, second}) {
    for (char c : code)
      QCoreApplication::postEvent(
          box, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(c))));
    QCoreApplication::postEvent(
        box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
  }
  RunUntilIdle();
  const auto calls = Calls(marker);
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(std::vector<ProcedureCall>(calls.end() - 6, calls.end()),
            (std::vector<ProcedureCall>{Call("DLG.put.code", first), kHeader, kPeople,
                                        Call("DLG.put.code", second), kHeader, kPeople}));
  EXPECT_EQ(form->eKod->Text(), "");
}

// Keys as a scanner types them: one burst of posted events, then Enter.
void ScannerTypes(QWidget* box, std::string_view code) {
  for (char c : code)
    QCoreApplication::postEvent(
        box, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(c))));
  QCoreApplication::postEvent(
      box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
  RunUntilIdle();
}

// A window behind a proxy whose one code failed: the proxy cut it before it reached the server.
class FailedCodeTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    UseHost(proxy.Port());
    Open();
    proxy.CutOnNextRequest(false, "DLG.put.code");
    Enter(failed);
    ASSERT_EQ(errors.messages.size(), 1u);
    ASSERT_EQ(form->eKod->Text(), failed);
    ASSERT_EQ(form->eKod->SelText(), failed) << "kept for reading, selected for the next scan";
  }

  FaultProxy proxy{"127.0.0.1", DemoServerPort()};
  const AnsiString failed = UniqueCode("F");
};

TEST_F(FailedCodeTest, TheNextScanReplacesItNotJoinsIt) {
  const AnsiString next = UniqueCode("N");

  ScannerTypes(form->eKod->Widget(), next);
  EXPECT_EQ(Admin().CountValue(next, Marker()), 1);
  EXPECT_EQ(Admin().CountValue(failed + next, Marker()), 0);
  EXPECT_TRUE(Counting());
  EXPECT_EQ(form->eKod->Text(), "");
}

TEST_F(FailedCodeTest, TypingByHandEditsIt) {
  QTest::keyClick(form->eKod->Widget(), Qt::Key_End); // not a scanner's key: the selection goes
  QTest::keyClicks(form->eKod->Widget(), "7");
  EXPECT_EQ(form->eKod->Text(), failed + "7");
  QTest::keyClick(form->eKod->Widget(), Qt::Key_Return);
  EXPECT_EQ(Admin().CountValue(failed + "7", Marker()), 1);
}

// The real notice on the terminal as the main form: a failure shows it, the next success takes it
// away at once.
TEST_F(RecorderTest, ASuccessClearsTheNoticeAtOnce) {
  ScopedErrorDisplayHandler standard{TErrorDisplayHandler{}};
  FaultProxy proxy("127.0.0.1", DemoServerPort());
  UseHost(proxy.Port());
  Application->CreateForm(form);
  form->Show();
  RunUntilIdle();
  ASSERT_EQ(Application->MainForm(), form);
  proxy.CutOnNextRequest(false, "DLG.put.code");
  Enter(UniqueCode("F"));
  const auto* notice = form->Widget()->findChild<QLabel*>("ErrorNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  Enter(UniqueCode("N"));
  EXPECT_FALSE(notice->isVisible());
  delete form;
  form = nullptr;
}

// Each kind of failure a worker meets is led by a Polish sentence; the client library's own text
// follows on the next line.
TEST_F(ThrowawayServerTest, EachKindOfFailureLeadsWithItsSentence) {
  TSessionTimeouts& timeouts = SessionTimeouts();
  const TSessionTimeouts saved = timeouts;
  timeouts.Read = 1;
  const char* kRight = "EXECUTE ON PROCEDURE tovan.pr_k_zad_barcode";
  const struct {
    const char* lead; // UTF-8
    const char* library;
    std::function<void()> breakIt, mendIt;
  } cases[] = {
      {"Brak połączenia z bazą danych zakładu.", "Lost connection",
       [&] { proxy->CutOnNextRequest(false, "DLG.put.code"); },
       [] {
       }},
      {"Baza danych nie odpowiada.", "Lost connection", [&] { proxy->Freeze(true); },
       [&] {
         proxy->Freeze(false);
       }},
      {"Baza danych odrzuciła kod.", "command denied",
       [&] { admin->Session().Execute(Format("REVOKE %s FROM 'kem'@'127.0.0.1'", {kRight})); },
       [&] {
         admin->Session().Execute(Format("GRANT %s TO 'kem'@'127.0.0.1'", {kRight}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lead);
    Enter(UniqueCode("OK")); // connected: a statement, not a connect, meets the fault
    errors.messages.clear();
    c.breakIt();
    Enter(UniqueCode("F"));
    c.mendIt();
    ASSERT_EQ(errors.messages.size(), 1u);
    const std::string shown = AnsiToUtf8Replacing(errors.messages[0]);
    EXPECT_TRUE(shown.starts_with(std::string(c.lead) + "\n")) << shown;
    EXPECT_NE(shown.find(c.library), std::string::npos) << shown;
  }
  timeouts = saved;
}

TEST_F(RecorderTest, ServerDownAtStartEndsStartUpWithoutAWindow) {
  UseHost(1); // nobody listens there
  TFMRejestrator* reference = nullptr;
  int status = 0;
  try {
    TestApplication().CreateForm(reference);
  } catch (...) {
    status = ReportFatalError();
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(errors.messages.size(), 1u);
}

TEST_F(RecorderTest, UnderADebuggerTheLocalServerIsUsed) {
  ScopedDebuggerProbe debugger(+[] { return true; });
  UseHost(1);
  if (DemoServerPort() != 3306)
    GTEST_SKIP() << "the demo server is not on 3306";
  Open();
  EXPECT_EQ(form->MConnect->Params().Values("HostName"), "127.0.0.1:3306");
  EXPECT_EQ(form->MConnect->Params().Values("DataBase"), "tovan");
  EXPECT_EQ(form->MConnect->Params().Values("User_Name"), "kem");
}

// Nothing in the terminal calls the sort agent's unit; only its start-up step does, and that
// reference is weak, so the unit must be linked whole for the step to exist.
TEST(RecorderUnitsTest, TheSortAgentStepIsLinked) {
  const auto steps = UnitStartupSteps();
  const auto step = std::find_if(steps.begin(), steps.end(), [](const StartupStep& s) {
    return std::string_view(s.unit) == "sort agent";
  });
  ASSERT_NE(step, steps.end());
  EXPECT_NE(step->start, nullptr);
  EXPECT_NE(step->stop, nullptr);
}

} // namespace
