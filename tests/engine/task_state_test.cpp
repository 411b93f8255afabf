/*
 * Walks a table of task states and checks the public status and the running flag for each.
 * Probing, transferring and finalizing share one public status, so a caller who sees only that
 * status cannot tell them apart.
 */
#include "task_state.h"

#include <gtest/gtest.h>

#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

TEST(TaskState, PublicStatusAndRunningOfEveryState) {
  struct Row {
    TaskState state;
    std::int32_t status;
    bool running;
  };
  const Row rows[] = {
      {TaskState::Created, XL_STATUS_CREATED, false},
      {TaskState::Probing, XL_STATUS_RUNNING, true},
      {TaskState::Transferring, XL_STATUS_RUNNING, true},
      // The writer still names the file: running until it says it is done.
      {TaskState::Finalizing, XL_STATUS_RUNNING, true},
      {TaskState::Paused, XL_STATUS_PAUSED, false},
      {TaskState::Failed, XL_STATUS_FAILED, false},
      {TaskState::Complete, XL_STATUS_COMPLETE, false},
  };
  for (const Row& r : rows) {
    // The state's name is added because one loop covers the whole table, and the values alone
    // would not tell which row failed.
    EXPECT_EQ(PublicStatus(r.state), r.status) << StateName(r.state);
    EXPECT_EQ(IsRunning(r.state), r.running) << StateName(r.state);
  }
}

}  // namespace
}  // namespace kavrin::engine
