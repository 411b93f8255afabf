// Which connection downloads which bytes. Pure: no I/O, no clock; the caller
// passes speeds in. A piece is lent to one connection at a time; a connection
// that runs out of work takes over the second half of the piece that would
// take longest to finish (work stealing), so slow connections never hold up
// the end of a download. A connection asks for its piece in bounded chunks,
// each lasting many round trips, since the round trip between one answer's
// end and the next one's first byte is idle; a steal only takes bytes past
// what the owner has already asked for, so no answer is cut short. Only when
// nothing is left to lend does TakeOver cut one: the bytes the server sent
// past the cut are sent twice, so it keeps that within a budget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "range_set.h"

namespace kavrin::engine {

struct PlannerLimits {
  std::int64_t minPiece = 1 << 20;        // smallest half taken while plenty is left
  std::int64_t endGamePiece = 256 << 10;  // smallest half taken near the end
  std::int64_t firstChunk = 2 << 20;      // a request while the speed is unknown
  std::int64_t maxChunk = 32 << 20;       // largest request
  double chunkSeconds = 1.0;              // a request lasts at least this long
  double chunkRoundTrips = 64;            // and at least this many round trips
  // A request near the end, at least: longer ones ended the connections
  // of an uncapped link that much further apart (8: 3.5 % less time at
  // 100 ms, 1.2 % at 30 ms, than 16).
  double endGameRoundTrips = 8;
  // Of what a connection gets through before the download would end, the
  // share it may ask at once; the rest stays free for the end's balance.
  double reachShare = 0.75;
};

// What TakeOver did: the new piece, and an estimate of the bytes its
// victim's server sends past the cut.
struct TakeOverResult {
  int piece = -1;
  std::int64_t resent = 0;
};

class SegmentPlanner {
 public:
  static constexpr int kNoOwner = -1;
  struct Piece {
    std::int64_t begin = 0;
    std::int64_t cursor = 0;     // bytes before the cursor are received
    std::int64_t requested = 0;  // the owner's request runs up to here (>= cursor)
    std::int64_t end = 0;        // may shrink to requested when the tail is taken
    int owner = kNoOwner;
  };

  // total: file size, or -1 while unknown (then one piece runs to the end of
  // the body, from the end of the finished bytes that start at 0).
  // finished: ranges already on disk.
  SegmentPlanner(std::int64_t total, const RangeSet& finished, PlannerLimits limits = {});

  // Lends work to owner: the first unowned unfinished piece, else the second
  // half of the owned piece with the longest remaining time (remaining bytes
  // / speedOf(owner); owners with speed 0 count at the mean speed), halves
  // being at least minPiece. The split is never before the victim's
  // requested end. endGame: a connection that finished its piece asks; near
  // the end it may take halves down to endGamePiece. Returns the piece
  // index, or nothing when no work is left to give.
  std::optional<int> Assign(int owner, const std::function<double(int owner)>& speedOf,
                            bool endGame = false);

  // With nothing left to lend: owner takes over the far part of the owned
  // piece that would finish last, asked for or not, when that piece would
  // still take longer than twice what a fresh request waits (delaySeconds,
  // the round trips before its first byte) plus half a second. The split
  // shares the rest so both would end together at the two speeds (ownSpeed
  // 0: the mean). The victim's answer is cut where its piece now ends; what
  // its server has sent past that, estimated from its speed and roundTrip
  // (at most what it asked past the cut), must fit in budget and be at most
  // a quarter of what is taken over.
  std::optional<TakeOverResult> TakeOver(int owner, const std::function<double(int owner)>& speedOf,
                                         double ownSpeed, double delaySeconds, double roundTrip,
                                         std::int64_t budget);

  // Where the owner's next request should end (exclusive), from the cursor:
  // at bytesPerSecond, the longer of chunkSeconds and chunkRoundTrips
  // round trips (firstChunk while the speed is 0), at most maxChunk; with
  // several connections, near the end no more than half a share of what
  // nobody has asked for yet, so the last bytes stay free to take, though
  // never under endGamePiece nor endGameRoundTrips round trips. What the
  // owner gets through before the whole download would end anyway
  // (finishSeconds at the speeds of all; 0: unknown) holds up nobody, so it
  // may always ask for reachShare of that. A tail too small for a request of its
  // own goes with this one. roundTrip: seconds, 0 while unknown.
  std::int64_t NextChunkEnd(int piece, double bytesPerSecond, int connections,
                            double roundTrip = 0, double finishSeconds = 0) const;
  // The owner asked for the bytes up to end (exclusive; clamped to the piece).
  void MarkRequested(int piece, std::int64_t end);

  void Advance(int piece, std::int64_t bytes);
  // The owner stops; what is left of the piece becomes unowned, and what it
  // had asked for and not received is free again.
  void Release(int piece);
  // For an unknown size: the body ended at the cursor, which fixes the size.
  void EndOfBody(int piece);

  const Piece& piece(int index) const { return pieces_[static_cast<size_t>(index)]; }
  std::int64_t total() const { return total_; }
  bool Complete() const;
  std::int64_t Received() const;  // bytes received or finished before
  RangeSet Finished() const;
  int OwnedCount() const;
  bool HasUnownedWork() const;
  std::int64_t Unrequested() const;  // bytes of unfinished pieces nobody asked for

 private:
  // The piece of another owner that would take longest to finish (and
  // longer than a new request takes to start), worth taking over; -1: none.
  int SlowestToFinish(int owner, const std::function<double(int owner)>& speedOf,
                      double delaySeconds) const;

  std::int64_t total_;
  PlannerLimits limits_;
  RangeSet initial_;
  std::vector<Piece> pieces_;
};

}  // namespace kavrin::engine
