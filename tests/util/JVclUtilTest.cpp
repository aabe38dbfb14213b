/*
 * Tests TCtrlTimer, expecting that a tick only marks the timer due and that OnTimer then runs once
 * at the next idle moment of the event loop. The fixture disables its timer, so ticks come only
 * from explicit Timer() calls. TTimerProbe logs every OnTimer call with the edit's text at that
 * moment. RunUntilIdle drains the queued events, after which the calls are checked.
 */
#include "util/JVclUtil.h"

#include "platform/ui/Controls.h"
#include "platform/ui/UiTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Records each OnTimer call with what the edit held at that moment.
class TTimerProbe : public TObject {
 public:
  TEdit* edit = nullptr;
  std::vector<AnsiString> calls;
  // When set, OnTimer throws after the call has been logged, so a failing call still counts in
  // calls.
  bool fail = false;

  void OnTimer(TObject*) {
    calls.push_back(edit ? edit->Text() : AnsiString());
    if (fail)
      throw Exception("Nie udało się odświeżyć widoków."_a);
  }
};

class CtrlTimerTest : public testing::Test {
 protected:
  // The application is created once for the whole suite, before any widget or timer exists.
  static void SetUpTestSuite() { TestApplication(); }

  void SetUp() override {
    // Ticks come from the tests; a real interval would only add ticks at random moments.
    timer->SetEnabled(false);
    timer->OnTimer = TNotifyEvent(&probe, &TTimerProbe::OnTimer);
  }

  TComponent owner{nullptr};
  // Owned by owner and declared after it, so owner already exists when the timer is constructed.
  TCtrlTimer* timer = new TCtrlTimer(&owner);
  TTimerProbe probe;
};

// The key is posted rather than sent, so it waits in the queue until RunUntilIdle processes it.
void PostKey(QWidget* widget, Qt::Key key, const char* text) {
  QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

class TKeyTick : public TObject {
 public:
  TCtrlTimer* timer = nullptr;
  void OnKeyPress(TObject*, char& key) {
    if (key == '1')
      timer->Timer(); // a tick handled while the other keys still wait
  }
};

// Key 1 ticks while keys 2 and 3 are still queued, so the single expected call must see all three
// as 123.
TEST_F(CtrlTimerTest, TickHandledBetweenKeysRunsOnTimerOnceAfterTheLastKey) {
  auto* edit = new TEdit(&owner);
  probe.edit = edit;
  TKeyTick keys;
  keys.timer = timer;
  edit->OnKeyPress = TKeyPressEvent(&keys, &TKeyTick::OnKeyPress);
  PostKey(edit->Widget(), Qt::Key_1, "1");
  PostKey(edit->Widget(), Qt::Key_2, "2");
  PostKey(edit->Widget(), Qt::Key_3, "3");

  RunUntilIdle();
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_EQ(probe.calls[0], "123");
}

TEST_F(CtrlTimerTest, TicksOfOneBusyPeriodComeAsOneCall) {
  timer->Timer();
  timer->Timer();
  timer->Timer();
  EXPECT_TRUE(probe.calls.empty()) << "a tick only marks the timer due";
  RunUntilIdle();
  EXPECT_EQ(probe.calls.size(), 1u);
  RunUntilIdle();
  EXPECT_EQ(probe.calls.size(), 1u) << "the pending tick was cleared";
}

// The tick arrives while the timer is enabled, and disabling it afterwards must not discard that
// pending call.
TEST_F(CtrlTimerTest, StoppingKeepsATickThatAlreadyArrived) {
  timer->SetEnabled(true);
  timer->Timer();
  timer->SetEnabled(false);
  RunUntilIdle();
  EXPECT_EQ(probe.calls.size(), 1u);
}

TEST_F(CtrlTimerTest, WithoutAHandlerTheTickIsDropped) {
  // The idle run consumes the tick even without a handler, so restoring the handler afterwards
  // gives no late call.
  timer->OnTimer = {};
  timer->Timer();
  RunUntilIdle();
  timer->OnTimer = TNotifyEvent(&probe, &TTimerProbe::OnTimer);
  RunUntilIdle();
  EXPECT_TRUE(probe.calls.empty());
}

TEST_F(CtrlTimerTest, ErrorInOnTimerReachesTheDisplayAndLaterTicksStillCome) {
  ErrorRecorder errors;
  probe.fail = true;
  timer->Timer();
  RunUntilIdle();
  EXPECT_EQ(errors.messages, std::vector<AnsiString>{"Nie udało się odświeżyć widoków."_a});

  probe.fail = false;
  timer->Timer();
  RunUntilIdle();
  // Both calls are counted because the probe logs before it throws, but only the first one
  // reported an error.
  EXPECT_EQ(probe.calls.size(), 2u);
  EXPECT_EQ(errors.messages.size(), 1u);
}

TEST_F(CtrlTimerTest, RealTickIsDeliveredAtTheNextIdleMoment) {
  // Real ticks need an interval, and RunUntil polls until the probe has seen a call.
  timer->SetInterval(1);
  timer->SetEnabled(true);
  EXPECT_TRUE(RunUntil([&] { return !probe.calls.empty(); }));
  timer->SetEnabled(false);
}

TEST_F(CtrlTimerTest, FreedTimerStopsListening) {
  auto* other = new TCtrlTimer(&owner);
  other->SetEnabled(false);
  other->OnTimer = TNotifyEvent(&probe, &TTimerProbe::OnTimer);
  other->Timer();
  // Deleting the timer while its tick is pending must leave nothing to fire at the next idle run.
  delete other;
  RunUntilIdle();
  EXPECT_TRUE(probe.calls.empty());
}

} // namespace
