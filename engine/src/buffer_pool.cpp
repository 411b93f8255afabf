/*
 * Allocates buffers on demand up to a fixed count and recycles them through a free list, with one
 * mutex guarding the list, the count and the starved flag.
 */
#include "buffer_pool.h"

#include <utility>

namespace kavrin::engine {

BufferPool::BufferPool(std::size_t bufferSize, std::size_t maxBuffers,
                       std::function<void()> onRelease)
    : bufferSize_(bufferSize), maxBuffers_(maxBuffers), onRelease_(std::move(onRelease)) {
  free_.reserve(maxBuffers_);  // so a release never allocates
}

std::optional<Buffer> BufferPool::Acquire() {
  std::lock_guard lock(mutex_);
  Buffer b;
  if (!free_.empty()) {
    b.data = std::move(free_.back());
    free_.pop_back();
    return b;
  }
  if (allocated_ >= maxBuffers_) {
    starved_ = true;
    return std::nullopt;
  }
  ++allocated_;
  b.data = std::make_unique_for_overwrite<char[]>(bufferSize_);
  return b;
}

void BufferPool::Release(Buffer buffer) noexcept {
  if (!buffer.data)
    return;
  bool starved = false;
  {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer.data));
    // Copied under the lock so that onRelease_ runs after it is dropped; a callback that asks the
    // pool anything would otherwise deadlock.
    starved = starved_;
  }
  if (starved && onRelease_)
    onRelease_();
}

std::size_t BufferPool::Available() {
  std::lock_guard lock(mutex_);
  // With a maximum of 8, 5 allocated and 2 of them free, this gives 2 + 3 = 5.
  return free_.size() + (maxBuffers_ - allocated_);
}

void BufferPool::Satisfied() {
  std::lock_guard lock(mutex_);
  starved_ = false;
}

}  // namespace kavrin::engine
