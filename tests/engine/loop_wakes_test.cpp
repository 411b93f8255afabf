// The transfer loop sleeps until something is due instead of turning at a
// fixed period: idle, or with a paused task, it does not wake (a loop that
// polls turns four times a second), while a running download still shows
// its progress and speed; a stalled one shows its speed falling to 0, and
// then wakes far less often than the ten turns a second of a polling loop.
// The bounds count turns, not time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/loop_driver.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "task.h"
#include "transfer_loop.h"
#include "transport.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

using namespace std::chrono_literals;

using test::StartTask;
using test::WaitFor;
using test::WaitForStatus;

constexpr std::int64_t MiB = 1 << 20;

class LoopWakes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PrepareTransports()); }
  EngineConfig Config() {
    EngineConfig config;
    config.onTurn = [this] { turns_.fetch_add(1); };
    return config;
  }
  // Turns of the loop during two seconds from now.
  int TurnsInTwoSeconds() {
    const int before = turns_.load();
    std::this_thread::sleep_for(2s);
    return turns_.load() - before;
  }

  std::atomic<int> turns_{0};
  test::TempDir dir_;
  test::ScriptedServer server_;
};

TEST_F(LoopWakes, AnIdleEngineSleeps) {
  TransferLoop loop(Config());
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(TurnsInTwoSeconds(), 1);
}

TEST_F(LoopWakes, APausedTaskSleepsAndShowsWhereItStands) {
  test::Behaviour slow;
  slow.chunkDelayMs = 20;
  slow.chunkBytes = 16 * 1024;
  server_.Put("/f.bin", test::RandomBytes(8 * MiB, 3), slow);
  TransferLoop loop(Config());
  auto task = StartTask(loop, 1, server_.Url("/f.bin"), dir_.path());
  ASSERT_TRUE(WaitFor(
      *task, [](const TaskSnapshot& s) { return s.downloadedSize > MiB / 2; }, 20s));
  loop.Post({Command::Kind::Stop, task});
  ASSERT_TRUE(WaitForStatus(*task, XL_STATUS_PAUSED, 10s));
  // Every byte received reaches the disk, and the snapshot says so with no
  // event to wake the loop.
  EXPECT_TRUE(WaitFor(
      *task, [](const TaskSnapshot& s) { return s.writtenSize == s.downloadedSize; }, 10s));
  std::this_thread::sleep_for(300ms);  // the checkpoint of the pause is saved
  EXPECT_LE(TurnsInTwoSeconds(), 2);
  const TaskSnapshot s = task->Snapshot();
  EXPECT_EQ(s.status, XL_STATUS_PAUSED);
  EXPECT_EQ(s.speed, 0);
  EXPECT_EQ(s.connections, 0);
}

TEST_F(LoopWakes, ARunningDownloadShowsItsProgressAndItsSpeedFallsWhenItStalls) {
  test::Behaviour stalls;
  stalls.chunkDelayMs = 20;
  stalls.chunkBytes = 16 * 1024;
  stalls.stallAfter = 2 * MiB;
  stalls.stallMs = 30'000;
  stalls.stallTimes = 1;
  server_.Put("/f.bin", test::RandomBytes(8 * MiB, 4), stalls);
  TransferLoop loop(Config());
  // One connection: the stall holds up the whole download.
  auto task = StartTask(loop, 1, server_.Url("/f.bin"), dir_.path(), true);
  ASSERT_TRUE(WaitFor(
      *task, [](const TaskSnapshot& s) { return s.downloadedSize > 0; }, 20s));
  // While bytes come, the snapshot follows them.
  std::int64_t seen = task->Snapshot().downloadedSize;
  int grew = 0;
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(300ms);
    const TaskSnapshot s = task->Snapshot();
    if (s.downloadedSize >= 2 * MiB)
      break;
    grew += s.downloadedSize > seen && s.speed > 0;
    seen = s.downloadedSize;
  }
  EXPECT_GE(grew, 3);
  // Stalled: the speed shown falls to 0 with no byte to wake the loop. (A
  // socket's raised low-water mark may keep the last 32 KiB before the stall
  // from the loop.)
  ASSERT_TRUE(WaitFor(
      *task,
      [](const TaskSnapshot& s) { return s.downloadedSize >= 2 * MiB - 32 * 1024 && s.speed == 0; },
      20s))
      << "downloaded " << task->Snapshot().downloadedSize << ", speed " << task->Snapshot().speed;
  EXPECT_EQ(task->Snapshot().status, XL_STATUS_RUNNING);
  // Only libcurl's stall watch and the checkpoints wake it, not the speed
  // samples of a running download.
  EXPECT_LT(TurnsInTwoSeconds(), 10);
}

}  // namespace
}  // namespace kavrin::engine
