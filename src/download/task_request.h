// The record of the task to create, filled from the window's boxes.
#pragma once

#include <cstdint>
#include <string>

namespace kavrin {

struct TaskRequest {
  std::string url;
  std::string text2;  // Referer, left empty by the window
  std::string text3;  // Cookie header, left empty by the window
  std::string fileName;
  std::string saveFolder;
  std::int32_t flag1 = 0;  // 1: one connection to the original link
  std::int32_t flag2 = 0;  // 1: overwrite an existing file
  std::int32_t flag3 = 0;  // 1: start over
};

}  // namespace kavrin
