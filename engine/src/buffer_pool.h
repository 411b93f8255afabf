// A bounded set of equal-size buffers that carry received data to the writer
// thread. Bounding them bounds the engine's memory: when all are in use the
// connections pause until the writer hands some back. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavrin::engine {

struct Buffer {
  std::unique_ptr<char[]> data;
  std::size_t used = 0;
  std::int64_t offset = 0;  // where data[0] belongs in the file
};

class BufferPool {
 public:
  // onRelease runs (on the releasing thread) for every buffer that comes
  // back after an Acquire found none, until Satisfied; nobody needs to hear
  // about the others.
  BufferPool(std::size_t bufferSize, std::size_t maxBuffers, std::function<void()> onRelease);

  std::size_t bufferSize() const { return bufferSize_; }
  // Nothing when every buffer is in use.
  std::optional<Buffer> Acquire();
  // Never throws: a task's last clean-up gives its buffers back through it.
  void Release(Buffer buffer) noexcept;
  // Buffers an Acquire would get now.
  std::size_t Available();
  // Whoever found none has been served: releases go quiet again.
  void Satisfied();

 private:
  const std::size_t bufferSize_;
  const std::size_t maxBuffers_;
  std::function<void()> onRelease_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
  std::size_t allocated_ = 0;
  bool starved_ = false;
};

}  // namespace kavrin::engine
