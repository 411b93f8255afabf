// One snapshot of a task, decoded from the block XL_QueryTaskInfoEx fills
// (layout in xldl_blocks.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine_client/engine_calls.h"

namespace kavrin {

struct TaskInfo {
  std::int32_t status = 0;       // XlTaskStatus: 1 failed, 4 complete
  std::int32_t connections = 0;  // transferring now
  std::string fileName;          // the name actually saved under, in the caller's text form
  std::int64_t totalSize = 0;    // bytes; 0 while unknown
  std::int64_t downloadedSize = 0;
  float fraction = 0.0F;  // 0.0 to 1.0
  std::int32_t errorCode = 0;
  std::int32_t httpStatus = 0;
  std::int64_t elapsedMs = 0;
  std::int64_t resumedSize = 0;  // already present at start
  std::int64_t writtenSize = 0;  // safely on disk
  std::int32_t speed = 0;        // bytes per second
  std::int32_t retries = 0;
  std::int32_t maxConnections = 0;
  bool rangeSupported = false;
};

// The file name's UTF-16LE field (read up to its zero unit, never past its
// width) as the caller's text: code page 936 for the window, UTF-8 for
// kavrin-get.
using NameDecoder = std::string (*)(std::span<const std::uint8_t> utf16);

// Queries with a fresh zero-filled block: true and every field decoded when
// the engine answered; false and info untouched otherwise.
bool QueryTask(EngineCalls& engine, std::uint32_t task, TaskInfo& info, NameDecoder decodeName);

}  // namespace kavrin
