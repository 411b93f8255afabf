// The batch a connection fills with body bytes on their way to the writer.
// A chunk of body is taken whole or not at all: the buffers it needs are
// taken from the pool before a byte is copied, so when none is free the
// connection pauses and its transfer hands the same chunk over again.
// Loop thread only; its buffer goes back to the pool when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "buffer_pool.h"

namespace kavrin::engine {

class BodySink {
 public:
  // Receives every full batch, and what Flush hands out.
  using Submit = std::function<void(Buffer)>;

  explicit BodySink(BufferPool& pool) : pool_(pool) {}
  ~BodySink() { Discard(); }
  BodySink(const BodySink&) = delete;
  BodySink& operator=(const BodySink&) = delete;

  // Copies size bytes that belong at file offset at; full batches go to
  // submit. False when the pool is out of buffers: nothing was taken.
  bool Take(std::int64_t at, const char* data, std::size_t size, const Submit& submit);
  // The batch so far goes to submit, when it holds anything.
  void Flush(const Submit& submit);
  // The batch so far goes back to the pool unwritten. Never throws.
  void Discard() noexcept;

 private:
  BufferPool& pool_;
  std::optional<Buffer> batch_;
};

}  // namespace kavrin::engine
