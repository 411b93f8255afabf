/*
 * Holds sorted ranges with a real gap between neighbours. Add keeps that rule by merging ranges
 * that overlap or touch, and the queries and ClipTo rely on it to finish in one ordered pass.
 */
#include "range_set.h"

#include <algorithm>

namespace kavrin::engine {

RangeSet::RangeSet(std::vector<ByteRange> ranges) {
  for (const auto& r : ranges)
    Add(r);
}

void RangeSet::Add(ByteRange r) {
  if (r.end <= r.begin)
    return;
  auto it =
      std::lower_bound(ranges_.begin(), ranges_.end(), r,
                       [](const ByteRange& a, const ByteRange& b) { return a.end < b.begin; });
  // it: first range that ends at or after r.begin, so it may touch r.
  auto last = it;
  // With [0,10) and [20,30) held, adding [10,20) grows r to [0,20), then to [0,30), so one range
  // replaces both.
  while (last != ranges_.end() && last->begin <= r.end) {
    r.begin = std::min(r.begin, last->begin);
    r.end = std::max(r.end, last->end);
    ++last;
  }
  it = ranges_.erase(it, last);
  ranges_.insert(it, r);
}

std::int64_t RangeSet::Size() const {
  std::int64_t n = 0;
  for (const auto& r : ranges_)
    n += r.end - r.begin;
  return n;
}

bool RangeSet::Covers(ByteRange r) const {
  if (r.end <= r.begin)
    return true;
  // Neighbours never touch, so a covered r lies inside a single range and need not be pieced
  // together.
  for (const auto& x : ranges_) {
    if (x.begin <= r.begin && r.end <= x.end)
      return true;
  }
  return false;
}

// pos is the end of what is covered so far: [10,20) with total 30 gives [0,10) and [20,30).
std::vector<ByteRange> RangeSet::Gaps(std::int64_t total) const {
  std::vector<ByteRange> gaps;
  std::int64_t pos = 0;
  for (const auto& r : ranges_) {
    if (r.begin >= total)
      break;
    if (r.begin > pos)
      gaps.push_back({pos, r.begin});
    pos = std::max(pos, r.end);
  }
  if (pos < total)
    gaps.push_back({pos, total});
  return gaps;
}

void RangeSet::ClipTo(std::int64_t limit) {
  std::vector<ByteRange> kept;
  for (auto r : ranges_) {
    if (r.begin >= limit)
      break;
    r.end = std::min(r.end, limit);
    kept.push_back(r);
  }
  ranges_ = std::move(kept);
}

}  // namespace kavrin::engine
