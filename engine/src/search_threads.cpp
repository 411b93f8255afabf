#include "search_threads.h"

#include <algorithm>

#include "trace.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

SearchThreads::SearchThreads(PartClaims& claims, const EngineConfig& config,
                             std::function<void(FoundFile)> done)
    : claims_(claims), config_(config), done_(std::move(done)) {}

SearchThreads::~SearchThreads() {
  for (Running& r : running_)
    r.thread.join();
}

void SearchThreads::Run(FileSearch search) {
  // The threads of searches that ended are joined here, as new ones start.
  std::erase_if(running_, [](Running& r) {
    if (!r.finished->load(std::memory_order_acquire))
      return false;
    r.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, finished, search = std::move(search)] {
    Search(search);
    finished->store(true, std::memory_order_release);
  });
  running_.push_back({std::move(thread), std::move(finished)});
}

void SearchThreads::Search(const FileSearch& search) noexcept {
  FoundFile found;
  try {
    found = SearchFile(search, claims_, config_);
  } catch (...) {
    // A file it had open closes with it; a claim it held stays the
    // task's, which its next search takes up again.
    Trace("task %u: file search failed: %s", search.taskId, WhatFailed());
    found = {};
    found.taskId = search.taskId;
    found.code = XL_ERROR_INTERNAL;
  }
  try {
    done_(std::move(found));
  } catch (...) {
    Trace("task %u: file search could not report", search.taskId);
  }
}

}  // namespace kavrin::engine
