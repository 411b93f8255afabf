// A set of byte ranges [begin, end), kept sorted and merged. Used for the
// parts of a file already downloaded.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrin::engine {

struct ByteRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;  // one past the last byte
  bool operator==(const ByteRange&) const = default;
};

class RangeSet {
 public:
  RangeSet() = default;
  explicit RangeSet(std::vector<ByteRange> ranges);

  void Add(ByteRange r);
  const std::vector<ByteRange>& ranges() const { return ranges_; }
  std::int64_t Size() const;  // bytes covered
  bool Covers(ByteRange r) const;
  // The ranges of [0, total) not covered, in order.
  std::vector<ByteRange> Gaps(std::int64_t total) const;
  // Drops everything at or beyond limit.
  void ClipTo(std::int64_t limit);
  bool operator==(const RangeSet&) const = default;

 private:
  std::vector<ByteRange> ranges_;
};

}  // namespace kavrin::engine
