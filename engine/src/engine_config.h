// Engine settings, fixed at XL_Init. Some can be shortened through
// environment variables (see xldl.h) so tests of stalls and retries run fast.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fault_switch.h"
#include "retry_policy.h"
#include "segment_planner.h"

namespace kavrin::engine {

struct EngineConfig {
  int maxConnections = 8;
  long stallSeconds = 30;  // no data for this long: the connection is dropped and retried
  long connectTimeoutSeconds = 30;
  RetryConfig retry;
  PlannerLimits planner;  // piece and request sizes
  std::chrono::milliseconds checkpointInterval{3000};
  std::string caBundle;  // extra trust store; empty: the system's
  // Measured on loopback (1 GiB, two cores): 256 KiB receive buffers and
  // 512 KiB write batches cost the least CPU; buffers far beyond the CPU
  // caches cost more (every byte is copied in and out once), small ones cost
  // more calls. 16 batches bound the memory held for writing to 8 MiB.
  long receiveBufferSize = 256 * 1024;
  std::size_t batchSize = 512 * 1024;  // bytes per pwrite
  std::size_t maxBatches = 16;         // bounds the memory held for writing
  // Tests only: where a task throws as if its code had failed ("start",
  // "search": its file search, "body", "done", "tick", "fail": the failure
  // path itself) or "lost", a request libcurl never takes. Shared by the
  // config's copies.
  std::shared_ptr<FaultSwitch> fault = std::make_shared<FaultSwitch>();
  // Tests only: runs before a save folder is opened, on the thread that
  // opens it (a test holds it there to play a folder that hangs).
  std::function<void(const std::filesystem::path& folder)> beforeFolder;
  // Tests only: runs at the start of every turn of the transfer loop, on
  // its thread (a test counts how often the loop wakes).
  std::function<void()> onTurn;
};

EngineConfig ConfigFromEnvironment();

}  // namespace kavrin::engine
