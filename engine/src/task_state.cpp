/*
 * Looks up a state's name and public status in one table indexed by the enum's value; whether a
 * state is running follows from that status.
 */
#include "task_state.h"

#include <iterator>

#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

struct Row {
  const char* name;
  std::int32_t status;
};

// In the order of TaskState.
constexpr Row kRows[] = {
    {"created", XL_STATUS_CREATED},      {"probing", XL_STATUS_RUNNING},
    {"transferring", XL_STATUS_RUNNING}, {"finalizing", XL_STATUS_RUNNING},
    {"paused", XL_STATUS_PAUSED},        {"failed", XL_STATUS_FAILED},
    {"complete", XL_STATUS_COMPLETE},
};

// Stops the build when a state lacks its row, provided Complete stays the last enumerator; the
// order of the rows is not checked.
static_assert(std::size(kRows) == static_cast<std::size_t>(TaskState::Complete) + 1);

const Row& RowOf(TaskState s) {
  return kRows[static_cast<int>(s)];
}

}  // namespace

std::int32_t PublicStatus(TaskState s) {
  return RowOf(s).status;
}

bool IsRunning(TaskState s) {
  return PublicStatus(s) == XL_STATUS_RUNNING;
}

const char* StateName(TaskState s) {
  return RowOf(s).name;
}

}  // namespace kavrin::engine
