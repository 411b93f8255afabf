// One run of a task, from its start to a pause, a failure or the end: the
// connections and their requests, the plan of pieces, the counts and clocks
// of retries, and the watch for a run with nothing in flight. It acts on
// its connections and its plan only; what a run means for the task (state,
// files, facts) the task decides from what the attempt returns. Its
// destructor is the one clean-up: every request leaves the transport and every
// buffer goes back to the pool, and it never throws. Loop thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "body_sink.h"
#include "connection.h"
#include "engine_context.h"
#include "fresh_connection.h"
#include "segment_planner.h"

namespace kavrin::engine {

// What every request of a task carries, from its parameters and what it
// knows of the file.
struct RequestBasis {
  std::string link;      // as the user gave it: Referer and Cookie go to its origin only
  std::string pieceUrl;  // where pieces are asked
  std::string referer;
  std::string cookie;
  std::int64_t size = -1;
  std::string validator;  // for If-Range; empty: none
  bool ftp = false;
  int connections = 1;  // wanted
};

// What became of a chunk of body handed to the attempt.
struct BodyTaken {
  std::size_t taken = 0;
  bool paused = false;      // no buffer free: the transfer hands it over again
  bool reachedEnd = false;  // the rest belongs to another piece, or to no request
};

class Attempt {
 public:
  using Clock = std::chrono::steady_clock;

  Attempt(EngineContext& context, ConnectionOwner& owner, std::uint32_t taskId);
  ~Attempt();
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  Connection& NewConnection();
  // Hands c's request to the transport.
  void Start(Connection& c);
  // c's request ends here: its batch goes to write, its piece is free again.
  void Remove(Connection& c, const BodySink::Submit& write);
  // Every request ends; keepData: their batches go to write, else away.
  void StopAll(bool keepData, const BodySink::Submit& write);
  // Every request and buffer gone at once, nothing written.
  void DropAll() noexcept;
  // Arms c with r; Referer and Cookie only for the link's own origin.
  void Arm(Connection& c, Request r, const RequestBasis& basis);
  // Arms c for the next chunk of its piece, or of a piece lent to it; false
  // when no work is left for it. reuse: c just finished a request (it may
  // split finely near the end).
  bool ArmForNextPiece(Connection& c, bool reuse, const RequestBasis& basis,
                       const BodySink::Submit& write);
  // Takes body bytes of c's piece (c.pos() on) into its batch.
  BodyTaken TakeBody(Connection& c, const char* data, std::size_t size,
                     const BodySink::Submit& write);

  std::size_t connectionCount() const { return connections_.size(); }
  bool InFlight() const;
  // Running with nothing in flight for too long, though something should
  // be: a fault of ours that must not hang the task.
  bool IdleTooLong(Clock::time_point now, bool expectsRequests);
  // When IdleTooLong would first say so, while it watches.
  std::optional<Clock::time_point> IdleLimitAt() const;
  void ResumePaused();
  void Resume(int connection);
  template <typename Out>
  void CollectWaiting(Out&& out) const {
    for (const auto& c : connections_) {
      if (c->paused())
        out(c->pausedAt(), c->id());
    }
  }

  std::optional<SegmentPlanner> planner;
  bool rangeOk = false;         // byte ranges work, so several connections may run
  int failures = 0;             // in a row, without progress kept
  int restarts = 0;             // starts over after the remote file changed
  bool oneVersionOnly = false;  // validators disagreed: one connection only
  bool probeHeld = false;       // the first connection waits for the others to start
  Clock::time_point nextConnectAt{};
  Clock::time_point lastCheckpoint{};
  Clock::time_point holdLimitUntil{};

 private:
  EngineContext& ctx_;
  ConnectionOwner& owner_;
  const std::uint32_t taskId_;
  std::vector<std::unique_ptr<Connection>> connections_;
  int nextConnectionId_ = 1;
  std::optional<Clock::time_point> idleSince_;
  double roundTrip_ = 0;     // the shortest request-to-first-byte seen; 0: none yet
  std::int64_t resent_ = 0;  // estimated bytes take-overs had sent twice
  double lastSpeed_ = 0;     // of the last request that ended, what a fresh one may expect
  FreshSpeeds freshSpeeds_;
  // The link loses packets at random: a connection's speed fell far below
  // its first request's. Every request then goes on a fresh connection,
  // with connections made ahead for the next ones.
  bool lossyLink_ = false;
  // A request after the first on its connection ended and told its speed,
  // which a first request's overstates on a lossy link.
  bool settledSpeedKnown_ = false;
  // Whether c's next request goes on a fresh connection: its last one's
  // speed fell far below what fresh connections got. The first request on
  // a connection adds its speed to theirs.
  bool Collapsed(const Connection& c, double ownSpeed);
  // Whether a request running for a while on another connection than c,
  // after others on its connection, is far below what fresh ones got.
  bool OtherFarBelow(const Connection& c, Clock::time_point now) const;
  // FinishSeconds, for what c may ask to reach the end at its speed, once
  // the speeds can tell; 0 until then.
  double ReachSeconds(const Connection& c, double ownSpeed, Clock::time_point now) const;
  // Lends c a piece: unowned work, a steal, or in the end game a take-over.
  // When the whole download would end at the speeds of its connections
  // now, in seconds from now; 0: unknown.
  double FinishSeconds(const Connection& c, double ownSpeed, Clock::time_point now) const;
  std::optional<int> LendPiece(Connection& c, bool reuse, const RequestBasis& basis,
                               Clock::time_point now);
  std::int64_t promptBytes_ = 0;  // the run's first body bytes, each sent to the writer at once
};

}  // namespace kavrin::engine
