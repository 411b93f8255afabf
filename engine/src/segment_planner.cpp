/*
 * Divides a download's bytes among connections as pieces, each with a cursor for what has arrived
 * and a mark for what has been requested, kept in the order begin, cursor, requested, end. Assign
 * or TakeOver gives an owner a piece index, NextChunkEnd proposes how far to ask, MarkRequested
 * records it, Advance counts arrivals and Release gives the rest back. Pieces are appended and not
 * erased, so an index stays good where a reference may not. A negative total means unknown size:
 * one open-ended piece serves until EndOfBody.
 */
#include "segment_planner.h"

#include <algorithm>
#include <limits>

namespace kavrin::engine {

namespace {
constexpr std::int64_t kUnknownEnd = std::numeric_limits<std::int64_t>::max();
// A take-over smaller than this is not worth a request.
constexpr std::int64_t kLeastTaken = 32 << 10;

// Half of what is left, but nothing the owner has asked for already.
std::int64_t SplitPoint(const SegmentPlanner::Piece& p) {
  // With cursor 100, end 300 and requested 250, the middle is 200 but the split falls at 250.
  return std::max(p.cursor + (p.end - p.cursor) / 2, p.requested);
}
}  // namespace

SegmentPlanner::SegmentPlanner(std::int64_t total, const RangeSet& finished, PlannerLimits limits)
    : total_(total), limits_(limits) {
  if (total_ < 0) {
    // Unknown size: one piece, continuing after what is on disk from byte 0.
    std::int64_t from = 0;
    // Only a range starting at 0 can be continued: with 0 to 500 and 800 to 900 finished, the
    // piece starts at 500 and the later range is fetched again.
    if (!finished.ranges().empty() && finished.ranges().front().begin == 0)
      from = finished.ranges().front().end;
    initial_.Add({0, from});
    pieces_.push_back({from, from, from, kUnknownEnd, kNoOwner});
    return;
  }
  initial_ = finished;
  // With a total of 1000 and 200 to 400 finished, the pieces become 0 to 200 and 400 to 1000.
  initial_.ClipTo(total_);
  for (const auto& gap : initial_.Gaps(total_))
    pieces_.push_back({gap.begin, gap.begin, gap.begin, gap.end});
}

std::optional<int> SegmentPlanner::Assign(int owner,
                                          const std::function<double(int owner)>& speedOf,
                                          bool endGame) {
  for (size_t i = 0; i < pieces_.size(); ++i) {
    auto& p = pieces_[i];
    if (p.owner == kNoOwner && p.cursor < p.end) {
      p.owner = owner;
      return static_cast<int>(i);
    }
  }
  if (total_ < 0)
    return std::nullopt;

  double sum = 0;
  int counted = 0;
  for (const auto& p : pieces_) {
    if (p.owner == kNoOwner || p.cursor >= p.end)
      continue;
    double s = speedOf(p.owner);
    if (s > 0) {
      sum += s;
      ++counted;
    }
  }
  // With no speed measured, 1.0 turns the times below into plain byte counts, so the longest piece
  // wins.
  const double mean = counted ? sum / counted : 1.0;

  // Prefer halves of at least minPiece; only when none is left, split finer.
  for (std::int64_t minHalf :
       {limits_.minPiece, endGame ? limits_.endGamePiece : limits_.minPiece}) {
    int victim = -1;
    double longest = -1;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      const auto& p = pieces_[i];
      if (p.owner == kNoOwner)
        continue;
      std::int64_t left = p.end - p.cursor;
      // The second test matters when requests run far ahead: with 1000 bytes left, 900 of them
      // requested and a minHalf of 200, the tail would be just 100.
      if (left / 2 < minHalf || p.end - SplitPoint(p) < minHalf)
        continue;
      double s = speedOf(p.owner);
      // Time decides, not size: 600 bytes at 100 a second (6 s) come before 1000 at 500 (2 s).
      double t = static_cast<double>(left) / (s > 0 ? s : mean);
      if (t > longest) {
        longest = t;
        victim = static_cast<int>(i);
      }
    }
    if (victim >= 0) {
      auto& v = pieces_[static_cast<size_t>(victim)];
      const std::int64_t mid = SplitPoint(v);
      Piece taken{mid, mid, mid, v.end, owner};
      // mid is not below requested, so the victim's running request still ends inside its own
      // piece.
      v.end = mid;
      pieces_.push_back(taken);
      return static_cast<int>(pieces_.size() - 1);
    }
  }
  return std::nullopt;
}

std::int64_t SegmentPlanner::NextChunkEnd(int piece, double bytesPerSecond, int connections,
                                          double roundTrip, double finishSeconds) const {
  const auto& p = pieces_[static_cast<size_t>(piece)];
  if (total_ < 0)
    return p.end;
  const double seconds = std::max(limits_.chunkSeconds, limits_.chunkRoundTrips * roundTrip);
  double want = bytesPerSecond > 0 ? bytesPerSecond * seconds
                                   : static_cast<double>(limits_.firstChunk);
  want = std::clamp(want, static_cast<double>(limits_.minPiece),
                    static_cast<double>(limits_.maxChunk));
  // Near the end: half a share of the bytes nobody asked for, so a
  // connection that runs dry still finds something to take; but a request
  // of a few round trips would spend its time waiting.
  const double share = static_cast<double>(Unrequested()) / (2.0 * connections);
  const double least = std::max(static_cast<double>(limits_.endGamePiece),
                                bytesPerSecond * limits_.endGameRoundTrips * roundTrip);
  // With 800 bytes unrequested and 4 connections, share is 100: a want of 300 drops to 100, or to
  // 150 if least is 150. The inner min keeps least from raising want.
  if (connections > 1 && want > share)
    want = std::max(share, std::min(least, want));
  const double reach = std::min(limits_.reachShare * bytesPerSecond * finishSeconds,
                                static_cast<double>(limits_.maxChunk));
  // May lift want again after the cut above. Without a measured speed, reach is 0 and changes
  // nothing.
  want = std::max(want, reach);
  std::int64_t end = std::min(p.end, p.cursor + static_cast<std::int64_t>(want));
  // A small remainder joins this request: if the floor is 100 and 60 bytes would be left over, the
  // request runs to the end of the piece.
  if (p.end - end < static_cast<std::int64_t>(std::max(static_cast<double>(limits_.endGamePiece),
                                                       std::min(least, want))))
    end = p.end;
  return end;
}

int SegmentPlanner::SlowestToFinish(int owner, const std::function<double(int owner)>& speedOf,
                                    double delaySeconds) const {
  int victim = -1;
  // A delay of 0.25 s sets the bar at 1 s; a piece due to end sooner is left alone.
  double longest = 2 * delaySeconds + 0.5;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const auto& p = pieces_[i];
    if (p.owner == kNoOwner || p.owner == owner || p.end - p.cursor < 2 * kLeastTaken)
      continue;
    // No byte yet: a request just starting, nothing known of it.
    const double s = speedOf(p.owner);
    if (s <= 0)
      continue;
    const double t = static_cast<double>(p.end - p.cursor) / s;
    if (t > longest) {
      longest = t;
      victim = static_cast<int>(i);
    }
  }
  return victim;
}

std::optional<TakeOverResult> SegmentPlanner::TakeOver(
    int owner, const std::function<double(int owner)>& speedOf, double ownSpeed,
    double delaySeconds, double roundTrip, std::int64_t budget) {
  if (total_ < 0 || HasUnownedWork())
    return std::nullopt;
  double sum = 0;
  int counted = 0;
  for (const auto& p : pieces_) {
    if (p.owner != kNoOwner && p.cursor < p.end && speedOf(p.owner) > 0) {
      sum += speedOf(p.owner);
      ++counted;
    }
  }
  const double mean = counted ? sum / counted : 0;
  const double mine = ownSpeed > 0 ? ownSpeed : mean;
  if (mine <= 0)
    return std::nullopt;
  const int victim = SlowestToFinish(owner, speedOf, delaySeconds);
  if (victim < 0)
    return std::nullopt;
  auto& v = pieces_[static_cast<size_t>(victim)];
  const double s = speedOf(v.owner);
  // Both should end together: the victim keeps what it gets through while
  // the new request starts and then runs beside it.
  const double left = static_cast<double>(v.end - v.cursor);
  // Solves keep / s = delaySeconds + (left - keep) / mine. With 900 KB left, s 100 KB/s, mine 300
  // KB/s and a delay of 1 s, keep is 300 KB: the victim needs 3 s, and the new request 1 s plus
  // 600 KB at 300 KB/s, also 3 s.
  double keep = std::clamp(s * (delaySeconds + left / mine) / (1 + s / mine), 0.0, left);
  if (keep < static_cast<double>(kLeastTaken))
    keep = 0;  // all of it: a stalled answer then has nothing left to wait for
  const std::int64_t mid = v.cursor + static_cast<std::int64_t>(keep);
  if (v.end - mid < kLeastTaken)
    return std::nullopt;
  // In flight and in the server's send buffer, which grows past twice the
  // congestion window: measured against a server's count, up to eight
  // round trips' worth.
  const std::int64_t resent = std::min<std::int64_t>(
      std::max<std::int64_t>(0, v.requested - mid),
      static_cast<std::int64_t>(8 * s * roundTrip) + (64 << 10));
  const bool cuts = v.requested > mid;
  // Bytes sent twice must fit the budget and be at most a quarter of what is taken: 150 KB for 600
  // KB. Nothing has been changed yet when this refuses.
  if (cuts && (resent > budget || 4 * resent > v.end - mid))
    return std::nullopt;
  Piece taken{mid, mid, mid, v.end, owner};
  v.end = mid;
  v.requested = std::min(v.requested, mid);
  pieces_.push_back(taken);
  return TakeOverResult{static_cast<int>(pieces_.size() - 1), cuts ? resent : 0};
}

void SegmentPlanner::MarkRequested(int piece, std::int64_t end) {
  auto& p = pieces_[static_cast<size_t>(piece)];
  p.requested = std::clamp(end, p.cursor, p.end);
}

void SegmentPlanner::Advance(int piece, std::int64_t bytes) {
  auto& p = pieces_[static_cast<size_t>(piece)];
  // The end may have moved down under a running answer, so surplus bytes are not counted: cursor
  // 90, end 100 and 30 bytes give 100.
  p.cursor = std::min(p.end, p.cursor + bytes);
  p.requested = std::max(p.requested, p.cursor);
}

void SegmentPlanner::Release(int piece) {
  auto& p = pieces_[static_cast<size_t>(piece)];
  p.owner = kNoOwner;
  // What was requested but did not arrive counts as unrequested again, and the next owner starts
  // at the cursor.
  p.requested = p.cursor;
}

void SegmentPlanner::EndOfBody(int piece) {
  auto& p = pieces_[static_cast<size_t>(piece)];
  if (total_ < 0) {
    p.end = p.cursor;
    p.requested = p.cursor;
    // From here on the size is known, and Complete can be true.
    total_ = p.cursor;
  }
}

bool SegmentPlanner::Complete() const {
  if (total_ < 0)
    return false;
  return std::all_of(pieces_.begin(), pieces_.end(),
                     [](const Piece& p) { return p.cursor >= p.end; });
}

std::int64_t SegmentPlanner::Received() const {
  std::int64_t n = initial_.Size();
  // A split-off piece begins where the old one now ends, so no byte is counted twice.
  for (const auto& p : pieces_)
    n += p.cursor - p.begin;
  return n;
}

RangeSet SegmentPlanner::Finished() const {
  RangeSet r = initial_;
  for (const auto& p : pieces_)
    r.Add({p.begin, p.cursor});
  return r;
}

int SegmentPlanner::OwnedCount() const {
  return static_cast<int>(std::count_if(pieces_.begin(), pieces_.end(), [](const Piece& p) {
    // A finished piece keeps its owner until released, hence the cursor test.
    return p.owner != kNoOwner && p.cursor < p.end;
  }));
}

std::int64_t SegmentPlanner::Unrequested() const {
  std::int64_t n = 0;
  for (const auto& p : pieces_) {
    if (p.cursor < p.end)
      n += p.end - std::max(p.cursor, p.requested);
  }
  return n;
}

bool SegmentPlanner::HasUnownedWork() const {
  return std::any_of(pieces_.begin(), pieces_.end(),
                     [](const Piece& p) { return p.owner == kNoOwner && p.cursor < p.end; });
}

}  // namespace kavrin::engine
