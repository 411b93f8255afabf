// A save folder that hangs (a network mount gone away) holds up its own
// task only: the engine's other tasks keep downloading meanwhile. The hang
// is played by a gate on the step that opens the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "engine/loop_driver.h"
#include "support/gate.h"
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

using test::Gate;
using test::OpenOnExit;
using test::StartTask;
using test::WaitFor;
using test::WaitForStatus;

// Ends complete, not failed, within limit.
bool Completes(const Task& task, std::chrono::milliseconds limit) {
  return WaitFor(
             task,
             [](const TaskSnapshot& s) {
               return s.status == XL_STATUS_COMPLETE || s.status == XL_STATUS_FAILED;
             },
             limit) &&
         task.Snapshot().status == XL_STATUS_COMPLETE;
}

class HungFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareTransports());
    server_.Put("/f.bin", body_);
  }
  EngineConfig Config() {
    EngineConfig config;
    config.beforeFolder = [this](const std::filesystem::path& folder) {
      if (folder == hung_)
        gate_.Pass();
    };
    return config;
  }
  bool HoldsTheBody(const std::filesystem::path& folder) const {
    return test::ReadFile(folder / "f.bin") == body_;
  }

  test::TempDir dir_;
  const std::filesystem::path hung_ = dir_ / "hung";
  const std::filesystem::path other_ = dir_ / "other";
  test::ScriptedServer server_;
  const std::string body_ = test::RandomBytes(3 << 20, 19);
  Gate gate_;
};

TEST_F(HungFolder, HoldsUpOnlyItsOwnTask) {
  TransferLoop loop(Config());
  OpenOnExit opener{gate_};
  auto first = StartTask(loop, 1, server_.Url("/f.bin"), hung_);
  ASSERT_TRUE(gate_.Held(10s));
  auto second = StartTask(loop, 2, server_.Url("/f.bin"), other_);
  EXPECT_TRUE(Completes(*second, 20s));
  EXPECT_TRUE(HoldsTheBody(other_));
  EXPECT_EQ(first->Snapshot().status, XL_STATUS_RUNNING);  // still waiting for its folder

  gate_.Open();
  EXPECT_TRUE(Completes(*first, 20s));
  EXPECT_TRUE(HoldsTheBody(hung_));
}

// Paused while its folder hangs, a task keeps the file it then finds, and
// a later start goes on from there.
TEST_F(HungFolder, APauseMeanwhileHoldsWhenTheFolderAnswers) {
  TransferLoop loop(Config());
  OpenOnExit opener{gate_};
  auto task = StartTask(loop, 1, server_.Url("/f.bin"), hung_);
  ASSERT_TRUE(gate_.Held(10s));
  loop.Post({Command::Kind::Stop, task});
  EXPECT_TRUE(WaitForStatus(*task, XL_STATUS_PAUSED, 10s));
  gate_.Open();
  // The search's end changes nothing the caller sees but the name.
  EXPECT_TRUE(WaitFor(
      *task, [](const TaskSnapshot& s) { return s.fileName == u"f.bin"; }, 10s));
  EXPECT_EQ(task->Snapshot().status, XL_STATUS_PAUSED);
  EXPECT_TRUE(std::filesystem::exists(hung_ / "f.bin.kavrin.part"));
  EXPECT_FALSE(std::filesystem::exists(hung_ / "f.bin"));

  loop.Post({Command::Kind::Start, task});
  EXPECT_TRUE(Completes(*task, 20s));
  EXPECT_TRUE(HoldsTheBody(hung_));
}

}  // namespace
}  // namespace kavrin::engine
