#include "search_threads.h"

#include "trace.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

SearchThreads::SearchThreads(PartClaims& claims, const EngineConfig& config,
                             std::function<void()> wake)
    : claims_(claims), config_(config), wake_(std::move(wake)) {}

SearchThreads::~SearchThreads() {
  for (Running& r : running_)
    r.thread.join();
}

void SearchThreads::Run(FileSearch search) {
  // Room first: once the thread runs, nothing here may throw.
  running_.reserve(running_.size() + 1);
  auto slot = std::make_shared<Slot>();
  std::thread thread([this, slot, search = std::move(search)] { Search(search, *slot); });
  running_.push_back({std::move(thread), std::move(slot)});
}

void SearchThreads::Search(const FileSearch& search, Slot& slot) noexcept {
  try {
    slot.found = SearchFile(search, claims_, config_);
  } catch (...) {
    // A file it had open closes with it; a claim it held stays the
    // task's, which its next search takes up again.
    Trace("task %u: internal error: file search: %s", search.taskId, WhatFailed());
    slot.found = {};
    slot.found.taskId = search.taskId;
    slot.found.code = XL_ERROR_INTERNAL;
  }
  slot.finished.store(true, std::memory_order_release);
  wake_();
}

}  // namespace kavrin::engine
