#include "tick_due.h"

#include <gtest/gtest.h>

#include <optional>

#include "task_progress.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

using namespace std::chrono_literals;
using Time = TickFacts::Time;

const Time kNow = Time{} + 1000s;
constexpr std::chrono::milliseconds kInterval{3000};

TickFacts Facts(TaskState state) {
  TickFacts f;
  f.state = state;
  f.wanted = 8;
  f.lastCheckpoint = kNow;
  f.nextConnectAt = kNow - 10s;
  return f;
}

TEST(NextTick, WhatEachTaskWaitsForOnTime) {
  struct Row {
    const char* what;
    TickFacts facts;
    std::optional<Time> due;
  };
  auto with = [](TaskState s, auto change) {
    TickFacts f = Facts(s);
    change(f);
    return f;
  };
  auto same = [](TickFacts&) {};
  const Row rows[] = {
      {"created", Facts(TaskState::Created), std::nullopt},
      {"paused", Facts(TaskState::Paused), std::nullopt},
      {"complete", Facts(TaskState::Complete), std::nullopt},
      {"failed", Facts(TaskState::Failed), std::nullopt},
      {"paused, with the writer still at its file",
       with(TaskState::Paused, [](TickFacts& f) { f.writerBusy = true; }), kNow + kTickCadence},
      {"paused, a publish held back",
       with(TaskState::Paused, [](TickFacts& f) { f.progressDue = kNow + 40ms; }), kNow + 40ms},
      {"paused, an old idle watch left over",
       with(TaskState::Paused, [](TickFacts& f) { f.idleLimitAt = kNow + 1s; }), std::nullopt},
      {"probing, its request in flight",
       with(TaskState::Probing, [](TickFacts& f) { f.connections = 1; }), std::nullopt},
      {"probing, waiting for its file",
       with(TaskState::Probing, [](TickFacts& f) { f.searching = true; }), std::nullopt},
      {"probing, the first request waits for a retry",
       with(TaskState::Probing, [](TickFacts& f) { f.nextConnectAt = kNow + 2s; }), kNow + 2s},
      {"probing, the first request may go", with(TaskState::Probing, same), kNow},
      {"probing, the first connection held", with(TaskState::Probing,
                                                  [](TickFacts& f) {
                                                    f.connections = 1;
                                                    f.probeHeld = true;
                                                  }),
       kNow},
      {"transferring, every connection running, the checkpoint a second ago",
       with(TaskState::Transferring,
            [](TickFacts& f) {
              f.planned = true;
              f.connections = 8;
              f.lastCheckpoint = kNow - 1s;
            }),
       kNow + 2s},
      {"transferring, a slot free for a retry soon",
       with(TaskState::Transferring,
            [](TickFacts& f) {
              f.planned = true;
              f.connections = 3;
              f.nextConnectAt = kNow + 50ms;
            }),
       kNow + 50ms},
      // The tick just made found no work to lend: looked at again later.
      {"transferring, a slot free now",
       with(TaskState::Transferring,
            [](TickFacts& f) {
              f.planned = true;
              f.connections = 3;
            }),
       kNow + kTickCadence},
      {"transferring, a speed sample due first",
       with(TaskState::Transferring,
            [](TickFacts& f) {
              f.planned = true;
              f.connections = 8;
              f.progressDue = kNow + 80ms;
            }),
       kNow + 80ms},
      {"transferring, nothing in flight for a while",
       with(TaskState::Transferring,
            [](TickFacts& f) {
              f.connections = 0;
              f.idleLimitAt = kNow + 500ms;
            }),
       kNow + 500ms},
      {"finalizing: the writer's event ends it", Facts(TaskState::Finalizing), std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(NextTick(r.facts, kNow, kInterval), r.due) << r.what;
}

TaskSnapshot Base(std::int64_t downloaded) {
  TaskSnapshot s;
  s.status = XL_STATUS_RUNNING;
  s.totalSize = 1 << 20;
  s.downloadedSize = downloaded;
  return s;
}

TEST(TaskProgressDue, SamplesWhileBytesComeAndUntilTheSpeedShownIsZero) {
  TaskProgress p;
  const Time t0 = kNow;
  p.Run(t0);
  p.Publish(t0, true, Base(0));
  EXPECT_EQ(p.NextDue(), std::nullopt);  // nothing came yet

  p.Count(1000);
  p.Sample(t0);
  p.Count(1000);
  EXPECT_EQ(p.NextDue(), t0 + 200ms);
  p.Sample(t0 + 200ms);
  ASSERT_TRUE(p.NextDue().has_value()) << "the speed shown is not 0 yet";

  // The transfer stalls: samples go on until the speed falls to 0, then stop.
  Time t = t0 + 200ms;
  while (p.NextDue() && t < t0 + 10s) {
    t = *p.NextDue();
    p.Sample(t);
  }
  EXPECT_EQ(p.NextDue(), std::nullopt);
  EXPECT_GT(t, t0 + 3s);  // the meter's window
  EXPECT_LT(t, t0 + 5s);

  p.Count(1);  // and start again with the next byte
  EXPECT_EQ(p.NextDue(), t + 200ms);
  p.Halt(t);
  EXPECT_EQ(p.NextDue(), std::nullopt);
}

TEST(TaskProgressDue, AChangeHeldBackIsPublishedWhenItsTurnComes) {
  TaskProgress p;
  const Time t0 = kNow;
  p.Publish(t0, true, Base(0));
  p.Publish(t0 + 10ms, false, Base(0));
  EXPECT_EQ(p.NextDue(), std::nullopt) << "nothing changed";
  p.Publish(t0 + 20ms, false, Base(5));
  EXPECT_EQ(p.Snapshot().downloadedSize, 0);
  EXPECT_EQ(p.NextDue(), t0 + 100ms);
  p.Publish(t0 + 100ms, false, Base(5));
  EXPECT_EQ(p.Snapshot().downloadedSize, 5);
  EXPECT_EQ(p.NextDue(), std::nullopt);
}

TEST(TaskProgressDue, TheRunningTimeCountsUpToTheQuery) {
  TaskProgress p;
  const Time started = TaskProgress::Clock::now() - 5s;
  p.Run(started);
  p.Publish(started, true, Base(0));
  EXPECT_GE(p.Snapshot().elapsedMs, 5000);
  p.Halt(started + 2s);
  p.Publish(started + 2s, true, Base(0));
  EXPECT_EQ(p.Snapshot().elapsedMs, 2000);
}

}  // namespace
}  // namespace kavrin::engine
