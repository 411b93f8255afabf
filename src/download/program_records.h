// The program-wide records and what the handlers reach them through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "download/settings.h"
#include "download/task_request.h"
#include "download/window_ops.h"
#include "engine_client/engine_calls.h"

namespace kavrin {

struct ProgramRecords {
  std::uint32_t currentTask = 0;  // newest task; 0 before the first
  TaskRequest taskRequest;
  std::string lastResolvedText;  // decoded thunder link or resolver page
  std::string pickerInitialFolder;
  // The suggestion runs: the name box follows the link until it first takes
  // the focus.
  bool nameFollowsLink = false;
  // The task whose failure stopped the monitor; 0 when none did.
  std::uint32_t failedTask = 0;
};

// Fetches a page by URL with every other option at its default and returns
// the page text (empty on failure). The program lets window messages run
// while it waits.
using PageFetcher = std::function<std::string(const std::string& url)>;

// What every handler works with; the program owns all of it for the run.
struct DownloadContext {
  WindowOps& window;
  EngineCalls& engine;
  ProgramRecords& records;
  const Settings& settings;
  PageFetcher fetchPage;
};

}  // namespace kavrin
