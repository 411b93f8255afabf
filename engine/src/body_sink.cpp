/*
 * Gathers body bytes in one pool buffer at a time and hands it to submit when full or flushed. A
 * batch records only its first byte's offset, so successive chunks must be contiguous in the file.
 */
#include "body_sink.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kavrin::engine {

bool BodySink::Take(std::int64_t at, const char* data, std::size_t size, const Submit& submit) {
  const std::size_t cap = pool_.bufferSize();
  std::size_t room = batch_ ? cap - batch_->used : 0;
  std::vector<Buffer> fresh;
  // With cap 100, 70 used and a 150-byte chunk, room goes 30, 130, 230: two fresh buffers, the
  // last ending with 20 bytes.
  while (room < size) {
    auto b = pool_.Acquire();
    if (!b) {
      for (auto& x : fresh)
        pool_.Release(std::move(x));
      return false;
    }
    fresh.push_back(std::move(*b));
    room += cap;
  }
  std::size_t done = 0;
  std::size_t next = 0;
  while (done < size) {
    if (!batch_) {
      batch_ = std::move(fresh[next++]);
      batch_->used = 0;
      batch_->offset = at + static_cast<std::int64_t>(done);
    }
    const std::size_t n = std::min(size - done, cap - batch_->used);
    std::memcpy(batch_->data.get() + batch_->used, data + done, n);
    batch_->used += n;
    done += n;
    if (batch_->used == cap)
      Flush(submit);
  }
  return true;
}

void BodySink::Flush(const Submit& submit) {
  if (!batch_)
    return;
  Buffer b = std::move(*batch_);
  // A moved-from optional stays engaged, so without this the next Take would treat the emptied
  // buffer as its batch.
  batch_.reset();
  if (b.used == 0)
    pool_.Release(std::move(b));
  else
    submit(std::move(b));
}

void BodySink::Discard() noexcept {
  if (batch_)
    pool_.Release(std::move(*batch_));
  batch_.reset();
}

}  // namespace kavrin::engine
