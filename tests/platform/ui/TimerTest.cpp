/*
 * Tests the application's idle event and the timer. Idle must reach every listener, owned or not,
 * only after queued events have run. An error in one idle handler goes to the error display
 * without stopping the others, and a listener freed by another handler during idle is skipped.
 * Timer ticks call OnTimer, an error there does not stop the timer, and a negative interval is
 * refused. RunUntilIdle and RunUntil from the test support drive the event loop.
 */
#include "platform/ui/Timer.h"

#include "platform/classes/TypeInfo.h"
#include "platform/ui/ApplicationEvents.h"
#include "platform/ui/UiTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

class IdleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }
  TComponent owner{nullptr};
};

// Counts idle moments and remembers how much work had been done at the first one.
class TIdleProbe : public TObject {
 public:
  const int* work = nullptr;
  int idles = 0;
  int workAtFirstIdle = -1;
  bool fail = false;
  TApplicationEvents* victim = nullptr;

  void OnIdle(TObject*, bool&) {
    // Only the first idle records how much work was done by then.
    if (idles++ == 0 && work)
      workAtFirstIdle = *work;
    if (victim)
      delete std::exchange(victim, nullptr);
    if (fail)
      throw Exception("Błąd w obsłudze bezczynności."_a);
  }
};

TApplicationEvents* Listen(TComponent* owner, TIdleProbe& probe) {
  auto* events = new TApplicationEvents(owner);
  events->OnIdle = TIdleEvent(&probe, &TIdleProbe::OnIdle);
  return events;
}

// Each step posts the next while the loop is busy, so the queue is never empty in between.
void PostChain(int& done, int steps) {
  // A queued call: each step runs on a later pass of the loop, adds one to done and posts the
  // next, so three steps leave done at 3.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&done, steps] {
        ++done;
        if (steps > 1)
          PostChain(done, steps - 1);
      },
      Qt::QueuedConnection);
}

TEST_F(IdleTest, IdleComesOnlyWhenNoEventWaitsAndReachesEveryInstance) {
  int work = 0;
  TIdleProbe first, second;
  first.work = second.work = &work;
  Listen(&owner, first);
  // One listener freed by its owner, one by the unique_ptr, to cover both.
  const std::unique_ptr<TApplicationEvents> unowned(Listen(nullptr, second));
  PostChain(work, 3);

  RunUntilIdle();
  // Idle arrived only once all three queued steps had run.
  EXPECT_EQ(first.workAtFirstIdle, 3);
  EXPECT_EQ(second.workAtFirstIdle, 3);
}

TEST_F(IdleTest, HandlerErrorReachesTheDisplayAndTheOtherListenersStillRun) {
  ErrorRecorder errors;
  TIdleProbe failing, quiet;
  failing.fail = true;
  Listen(&owner, failing);
  Listen(&owner, quiet);

  RunUntilIdle();
  RunUntilIdle();
  // Two rounds: the failing handler's error is shown each time, and the quiet one is still called
  // twice.
  EXPECT_EQ(quiet.idles, 2);
  EXPECT_EQ(errors.messages.size(), 2u);
  EXPECT_EQ(errors.messages[0], "Błąd w obsłudze bezczynności."_a);
}

TEST_F(IdleTest, ListenerFreedByAnotherHandlerIsSkipped) {
  TIdleProbe killer, victim;
  Listen(&owner, killer);
  // victim is freed inside killer's handler during the first idle and never called; later idles
  // reach killer alone.
  killer.victim = Listen(&owner, victim);

  RunUntilIdle();
  EXPECT_EQ(killer.idles, 1);
  EXPECT_EQ(victim.idles, 0);
  RunUntilIdle();
  EXPECT_EQ(killer.idles, 2);
}

class TTickProbe : public TObject {
 public:
  int ticks = 0;
  bool fail = false;
  void OnTimer(TObject* sender) {
    ++ticks;
    if (fail)
      throw Exception("Zegar zawiódł."_a);
    // Disabling the sender stops the timer after one tick; when fail is set the throw comes first,
    // so the timer keeps ticking.
    static_cast<TTimer*>(sender)->SetEnabled(false);
  }
};

TEST_F(IdleTest, TimerTicksRunOnTimer) {
  TTickProbe probe;
  auto* timer = new TTimer(&owner);
  timer->OnTimer = TNotifyEvent(&probe, &TTickProbe::OnTimer);
  timer->SetInterval(1);
  EXPECT_TRUE(RunUntil([&] { return probe.ticks > 0; }));
  EXPECT_FALSE(timer->Enabled());
}

TEST_F(IdleTest, TimerErrorReachesTheDisplayAndTheTimerGoesOn) {
  ErrorRecorder errors;
  TTickProbe probe;
  probe.fail = true;
  auto* timer = new TTimer(&owner);
  timer->OnTimer = TNotifyEvent(&probe, &TTickProbe::OnTimer);
  timer->SetInterval(1);
  EXPECT_TRUE(RunUntil([&] { return probe.ticks >= 2; }));
  timer->SetEnabled(false);
  ASSERT_FALSE(errors.messages.empty());
  EXPECT_EQ(errors.messages[0], "Zegar zawiódł."_a);
}

TEST_F(IdleTest, NegativeIntervalIsRefusedAndChangesNothing) {
  TTimer timer(nullptr);
  timer.SetInterval(250);
  // The refused setter throws EPropertyError and keeps the interval of 250.
  EXPECT_THROW(timer.SetInterval(-1), EPropertyError);
  EXPECT_EQ(timer.Interval(), 250);
}

} // namespace
