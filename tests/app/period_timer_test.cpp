/*
 * Feeds period values to a PeriodTimer and checks the period it reports, whether it runs and how
 * long the next tick is away. The timing tests spin the real event loop, so their limits leave
 * room for scheduling delays.
 */
#include "app/period_timer.h"

#include <gtest/gtest.h>

#include "app/app_test_support.h"

namespace kavrin::test {
namespace {

// A negative period counts as a stop and reads back as 0: {1000, -5} ends with period 0 and not
// running.
struct PeriodCase {
  std::vector<int> periods;  // set in turn
  int period;                // then reads
  bool running;
};

TEST(PeriodTimerTest, PeriodSequences) {
  const PeriodCase cases[] = {
      {{}, 0, false},           {{1000}, 1000, true},       {{1000, 0}, 0, false},
      {{1000, -5}, 0, false},   {{-1}, 0, false},           {{0}, 0, false},
      {{1000, 500}, 500, true}, {{1000, 1000}, 1000, true}, {{1000, 0, 1000}, 1000, true},
      {{INT_MIN}, 0, false},
  };
  for (const PeriodCase& c : cases) {
    PeriodTimer timer(QStringLiteral("t"), nullptr);
    for (int p : c.periods) {
      timer.SetPeriod(p);
    }
    EXPECT_EQ(timer.period(), c.period) << ::testing::PrintToString(c.periods);
    EXPECT_EQ(timer.running(), c.running) << ::testing::PrintToString(c.periods);
  }
}

TEST(PeriodTimerTest, TheSamePeriodKeepsTheNextTick) {
  PeriodTimer timer(QStringLiteral("t"), nullptr);
  timer.SetPeriod(1000);
  QTest::qWait(300);
  timer.SetPeriod(1000);
  // A restart would put the next tick a full second away again.
  EXPECT_LE(timer.remainingTime(), 750);
  EXPECT_GE(timer.remainingTime(), 0);
}

TEST(PeriodTimerTest, AnotherPeriodRestarts) {
  PeriodTimer timer(QStringLiteral("t"), nullptr);
  timer.SetPeriod(1000);
  QTest::qWait(300);
  timer.SetPeriod(2000);
  // Keeping the old deadline would leave about 700 ms, a restart about 2000.
  EXPECT_GT(timer.remainingTime(), 1500);
}

TEST(PeriodTimerTest, TicksRepeatUntilStopped) {
  PeriodTimer timer(QStringLiteral("t"), nullptr);
  int ticks = 0;
  QObject::connect(&timer, &PeriodTimer::tick, [&] { ++ticks; });
  timer.SetPeriod(20);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }, 5000));
  timer.SetPeriod(0);
  // Five periods of 20 ms fit in the wait below, so a timer still running would change the count.
  const int stoppedAt = ticks;
  QTest::qWait(100);
  EXPECT_EQ(ticks, stoppedAt);
}

TEST(PeriodTimerTest, CarriesItsName) {
  QObject parent;
  auto* timer = new PeriodTimer(QStringLiteral("时钟1"), &parent);
  EXPECT_EQ(parent.findChild<PeriodTimer*>(QStringLiteral("时钟1")), timer);
}

}  // namespace
}  // namespace kavrin::test
