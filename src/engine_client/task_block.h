// The XL_PARAM_SIZE-byte block XL_CreateTask reads, from texts already in
// UTF-16LE: the window converts from code page 936, kavrin-get from UTF-8
// (a detour through 936 would lose a Linux file name's other characters).
#pragma once

#include <optional>

#include "text/code_page.h"

namespace kavrin {

enum class TaskField { url, text2, text3, fileName, saveFolder };

struct TaskBlockTexts {
  // UTF-16LE, each with its zero unit; empty Bytes leave the field zero.
  Bytes url;
  Bytes text2;  // Referer
  Bytes text3;  // Cookie header
  Bytes fileName;
  Bytes saveFolder;
  bool flag1 = false;  // one connection to the original link
  bool flag2 = false;  // overwrite an existing file
  bool flag3 = false;  // start over
};

// A text longer than its field is never cut (a cut link downloads something
// else): the builder names the first field that does not fit instead.
struct TaskBlock {
  Bytes block;                            // XL_PARAM_SIZE bytes when it fits
  std::optional<TaskField> fieldTooLong;  // set when it does not
};

TaskBlock BuildTaskBlock(const TaskBlockTexts& texts);

}  // namespace kavrin
