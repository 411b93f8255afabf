// The one state of a download, and what the caller sees of it. Probing,
// transferring and finalizing are the running states: an attempt is under
// way (finalizing: the writer checks and names the file).
#pragma once

#include <cstdint>

namespace kavrin::engine {

enum class TaskState { Created, Probing, Transferring, Finalizing, Paused, Failed, Complete };

// XL_STATUS_* of the information block.
std::int32_t PublicStatus(TaskState s);
bool IsRunning(TaskState s);
const char* StateName(TaskState s);

}  // namespace kavrin::engine
