#include "task_state.h"

#include "xldl_blocks.h"

namespace kavrin::engine {

std::int32_t PublicStatus(TaskState s) {
  switch (s) {
    case TaskState::Created:
      return XL_STATUS_CREATED;
    case TaskState::Probing:
    case TaskState::Transferring:
    case TaskState::Finalizing:
      return XL_STATUS_RUNNING;
    case TaskState::Paused:
      return XL_STATUS_PAUSED;
    case TaskState::Failed:
      return XL_STATUS_FAILED;
    case TaskState::Complete:
      return XL_STATUS_COMPLETE;
  }
  return XL_STATUS_FAILED;
}

bool IsRunning(TaskState s) {
  return PublicStatus(s) == XL_STATUS_RUNNING;
}

const char* StateName(TaskState s) {
  switch (s) {
    case TaskState::Created:
      return "created";
    case TaskState::Probing:
      return "probing";
    case TaskState::Transferring:
      return "transferring";
    case TaskState::Finalizing:
      return "finalizing";
    case TaskState::Paused:
      return "paused";
    case TaskState::Failed:
      return "failed";
    case TaskState::Complete:
      return "complete";
  }
  return "?";
}

}  // namespace kavrin::engine
