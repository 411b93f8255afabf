// TaskInfo, one snapshot of a task, as the window reads it.
#pragma once

#include <cstdint>

#include "engine_client/engine_calls.h"
#include "engine_client/task_info_block.h"
#include "text/code_page.h"

namespace kavrin {

// true and every field decoded (the name in code page 936) when the engine
// answered; false and info untouched otherwise.
inline bool QueryTaskInfo(EngineCalls& engine, std::uint32_t task, TaskInfo& info) {
  return QueryTask(engine, task, info, &Utf16ToGbk);
}

}  // namespace kavrin
