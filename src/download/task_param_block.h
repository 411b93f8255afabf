// TaskRequest to the fixed XL_PARAM_SIZE-byte block XL_CreateTask reads.
#pragma once

#include "download/task_request.h"
#include "engine_client/task_block.h"

namespace kavrin {

// The block, or the first field whose text does not fit (never cut).
using TaskParamBlockResult = TaskBlock;

TaskParamBlockResult BuildTaskParamBlock(const TaskRequest& request);

}  // namespace kavrin
