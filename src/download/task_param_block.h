// TaskRequest to the fixed XL_PARAM_SIZE-byte block XL_CreateTask reads.
#pragma once

#include <optional>

#include "task_request.h"
#include "text/code_page.h"

namespace kavrin {

enum class TaskField { url, text2, text3, fileName, saveFolder };

// A text longer than its field is never cut (a cut link downloads something
// else): the builder names the first field that does not fit instead.
struct TaskParamBlockResult {
  Bytes block;                            // XL_PARAM_SIZE bytes when it fits
  std::optional<TaskField> fieldTooLong;  // set when it does not
};

TaskParamBlockResult BuildTaskParamBlock(const TaskRequest& request);

}  // namespace kavrin
