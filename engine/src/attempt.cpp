#include "attempt.h"

#include <algorithm>
#include <vector>

#include "finish_time.h"
#include "trace.h"
#include "url_parts.h"

namespace kavrin::engine {

namespace {

// Running with nothing in flight for longer than this is a fault of ours.
constexpr auto kIdleLimit = std::chrono::seconds(5);
// Take-overs may send this share of the file twice by their estimate. The
// servers' own counts came to up to twice the estimate, so with the headers
// of every request a download stays under a hundredth more than the file.
constexpr double kResendShare = 0.004;
// A request this long tells a connection's speed.
constexpr std::int64_t kMeasuredBytes = 256 << 10;
// The run's first bytes go to the disk at once, until this much went.
constexpr std::int64_t kPromptBytes = 64 << 10;
// Before a round trip was measured: what a fresh request is taken to wait.
constexpr double kUnknownDelay = 0.2;
// Connections made ahead, on a link that loses packets, for the requests
// to come: each would wait a round trip for its handshake.
constexpr int kWarmOnLossyLink = 2;
// A running request this old has left its first round trip far behind.
constexpr double kLossyAfterSeconds = 2;

}  // namespace

Attempt::Attempt(EngineContext& context, ConnectionOwner& owner, std::uint32_t taskId)
    : ctx_(context), owner_(owner), taskId_(taskId) {}

Attempt::~Attempt() {
  DropAll();
}

Connection& Attempt::NewConnection() {
  connections_.push_back(ctx_.transport.NewConnection(owner_, nextConnectionId_++, ctx_.pool));
  return *connections_.back();
}

void Attempt::Start(Connection& c) {
  if (ctx_.config.fault->Fires("lost"))
    return;
  if (!ctx_.transport.Start(c))
    Trace("task %u: conn %d not taken by the transport", taskId_, c.id());
}

void Attempt::Remove(Connection& c, const BodySink::Submit& write) {
  c.sink.Flush(write);
  if (c.piece >= 0 && planner)
    planner->Release(c.piece);
  c.piece = -1;
  ctx_.transport.Stop(c);
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const auto& p) { return p.get() == &c; });
  if (it != connections_.end())
    connections_.erase(it);
}

void Attempt::StopAll(bool keepData, const BodySink::Submit& write) {
  while (!connections_.empty()) {
    Connection& c = *connections_.back();
    if (!keepData)
      c.sink.Discard();
    Remove(c, write);
  }
}

void Attempt::DropAll() noexcept {
  for (auto& c : connections_)
    ctx_.transport.Stop(*c);
  connections_.clear();  // each sink gives its buffer back
}

void Attempt::Arm(Connection& c, Request r, const RequestBasis& basis) {
  // The caller's Referer and Cookie belong to the origin of the link given.
  if (SameOrigin(r.url, basis.link)) {
    r.referer = basis.referer;
    r.cookie = basis.cookie;
  } else {
    r.referer.clear();
    r.cookie.clear();
  }
  c.Arm(r, ctx_.config);
}

std::optional<int> Attempt::LendPiece(Connection& c, bool reuse, const RequestBasis& basis,
                                      Clock::time_point now) {
  auto speedOf = [&](int owner) -> double {
    for (const auto& x : connections_) {
      if (x->id() == owner)
        return x->RecentBytesPerSecond(now);
    }
    return 0;
  };
  if (!rangeOk && !planner->HasUnownedWork())
    return std::nullopt;
  if (auto piece = planner->Assign(c.id(), speedOf, reuse))
    return piece;
  // FTP asks for whole pieces anyway, and one connection takes over from
  // nobody.
  if (!rangeOk || basis.ftp || basis.connections <= 1)
    return std::nullopt;
  // A connection kept alive waits one round trip for its first byte, a
  // fresh one two.
  const double delay = roundTrip_ > 0 ? roundTrip_ * (reuse ? 1 : 2) : kUnknownDelay;
  const auto budget = static_cast<std::int64_t>(kResendShare * static_cast<double>(basis.size));
  auto t = planner->TakeOver(c.id(), speedOf, reuse ? c.RecentBytesPerSecond(now) : lastSpeed_,
                             delay, roundTrip_, budget - resent_);
  if (!t)
    return std::nullopt;
  resent_ += t->resent;
  Trace("task %u: conn %d takes over %lld-%lld (%lld resent so far)", taskId_, c.id(),
        static_cast<long long>(planner->piece(t->piece).begin),
        static_cast<long long>(planner->piece(t->piece).end), static_cast<long long>(resent_));
  return t->piece;
}

double Attempt::FinishSeconds(const Connection& c, double ownSpeed, Clock::time_point now) const {
  std::vector<double> speeds{ownSpeed};
  for (const auto& x : connections_) {
    if (x.get() == &c || x->piece < 0)
      continue;
    // A request just armed on a kept-alive connection has brought little
    // yet, after waiting a round trip: its connection's last speed says more.
    const double previous = x->PreviousBytesPerSecond();
    speeds.push_back(x->bytesThisRequest() < kMeasuredBytes && previous > 0
                         ? previous
                         : x->BytesPerSecond(now));
  }
  return engine::FinishSeconds(planner->total() - planner->Received(), speeds);
}

bool Attempt::ArmForNextPiece(Connection& c, bool reuse, const RequestBasis& basis,
                              const BodySink::Submit& write) {
  c.sink.Flush(write);
  if (!planner)
    return false;
  const auto now = Clock::now();
  // Measured before Arm starts the connection's next request.
  const double ownSpeed = c.BytesPerSecond(now);
  // A request of a few bytes says little of what the link carries.
  if (ownSpeed > 0 && c.bytesThisRequest() >= kMeasuredBytes)
    lastSpeed_ = ownSpeed;
  if (const double rtt = c.FirstByteSeconds(); rtt > 0 && (roundTrip_ == 0 || rtt < roundTrip_))
    roundTrip_ = rtt;
  const bool renews = rangeOk && !basis.ftp && ctx_.transport.MakesFreshConnections();
  const bool collapsed = reuse && renews && Collapsed(c, ownSpeed);
  if (renews && !lossyLink_ &&
      ((collapsed && freshSpeeds_.FarBelow(ownSpeed)) || OtherFarBelow(c, now))) {
    lossyLink_ = true;
    Trace("task %u: the link loses packets at random: a fresh connection for every request",
          taskId_);
  }
  if (reuse && c.requestsOnSocket() > 1 && c.bytesThisRequest() >= kMeasuredBytes)
    settledSpeedKnown_ = true;
  const bool fresh = reuse && renews && (collapsed || lossyLink_);
  std::optional<int> piece;
  if (c.piece >= 0) {
    const auto& own = planner->piece(c.piece);
    if (own.cursor < own.end && rangeOk)
      piece = c.piece;  // the next chunk of its own piece
    else
      planner->Release(c.piece);
    c.piece = -1;
  }
  if (!piece)
    piece = LendPiece(c, reuse, basis, now);
  if (!piece)
    return false;
  const auto& p = planner->piece(*piece);
  if (!rangeOk && p.cursor != 0) {
    planner->Release(*piece);
    return false;
  }
  // HTTP asks in bounded chunks on a kept-alive connection, so another may
  // take over the rest. FTP cannot end a transfer but by aborting it, so it
  // asks for the whole piece, and a steal may cut it; so does a lone
  // connection, which nobody takes over from.
  std::int64_t end = p.end;
  // A fresh connection's speed is not its predecessor's: asked as a first
  // request is.
  if (rangeOk && !basis.ftp && basis.connections > 1)
    end = planner->NextChunkEnd(*piece, fresh ? 0 : ownSpeed, basis.connections, roundTrip_,
                                ReachSeconds(c, ownSpeed, now));
  Request r;
  r.freshConnection = fresh;
  if (fresh && lossyLink_)
    r.warmConnections = kWarmOnLossyLink;
  r.url = basis.pieceUrl;
  r.start = p.cursor;
  r.endInclusive = basis.size >= 0 ? end - 1 : -1;
  r.sendRange = rangeOk;
  if (!basis.ftp) {
    r.ifRange = basis.validator;
    planner->MarkRequested(*piece, end);
  }
  Trace("task %u: conn %d takes %lld-%lld%s", taskId_, c.id(), static_cast<long long>(r.start),
        static_cast<long long>(r.endInclusive), fresh ? " on a fresh connection" : "");
  Arm(c, std::move(r), basis);
  c.piece = *piece;  // its bytes run from the cursor, where the request begins
  return true;
}

bool Attempt::Collapsed(const Connection& c, double ownSpeed) {
  // A request of a few bytes says little of its connection.
  if (c.bytesThisRequest() < kMeasuredBytes)
    return false;
  if (c.requestsOnSocket() > 1)
    return freshSpeeds_.Collapsed(ownSpeed);
  freshSpeeds_.Add(ownSpeed);
  return false;
}

bool Attempt::OtherFarBelow(const Connection& c, Clock::time_point now) const {
  return std::any_of(connections_.begin(), connections_.end(), [&](const auto& x) {
    return x.get() != &c && x->piece >= 0 && x->requestsOnSocket() > 1 &&
           x->bytesThisRequest() >= kMeasuredBytes &&
           x->SecondsThisRequest(now) >= kLossyAfterSeconds &&
           freshSpeeds_.FarBelow(x->BytesPerSecond(now));
  });
}

double Attempt::ReachSeconds(const Connection& c, double ownSpeed, Clock::time_point now) const {
  if (!settledSpeedKnown_) {
    // Requests younger than a second are still opening their windows.
    std::vector<double> speeds{ownSpeed};
    for (const auto& x : connections_) {
      if (x.get() != &c && x->piece >= 0 && x->SecondsThisRequest(now) >= 1)
        speeds.push_back(x->BytesPerSecond(now));
    }
    if (!SpeedsAgree(speeds))
      return 0;
  }
  return FinishSeconds(c, ownSpeed, now);
}

BodyTaken Attempt::TakeBody(Connection& c, const char* data, std::size_t size,
                            const BodySink::Submit& write) {
  BodyTaken t;
  const std::int64_t limit = std::min(planner->piece(c.piece).end, c.answerEnd());
  if (c.pos() < limit) {
    t.taken = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), limit - c.pos()));
    if (!c.sink.Take(c.pos(), data, t.taken, write)) {
      // No buffer free: what was gathered goes now, and the chunk comes
      // again when a buffer does.
      c.sink.Flush(write);
      c.Hold(Clock::now());
      return {0, true, false};
    }
    c.Took(t.taken);
    planner->Advance(c.piece, static_cast<std::int64_t>(t.taken));
    if (promptBytes_ < kPromptBytes) {
      // The run's first bytes go to the disk at once rather than when a
      // batch is full: on a slow link that is seconds sooner.
      promptBytes_ += static_cast<std::int64_t>(t.taken);
      c.sink.Flush(write);
    }
  }
  if (t.taken < size) {
    // The rest of the body belongs to another piece, or to no request at
    // all: a body that runs past its range is cut there, and its
    // connection, aborted, is never reused.
    if (c.pos() >= c.answerEnd())
      Trace("task %u: conn %d answer runs past its range", taskId_, c.id());
    t.reachedEnd = true;
    c.sink.Flush(write);
  }
  return t;
}

bool Attempt::InFlight() const {
  return std::any_of(connections_.begin(), connections_.end(),
                     [](const auto& c) { return c->inTransport; });
}

bool Attempt::IdleTooLong(Clock::time_point now, bool expectsRequests) {
  if (!expectsRequests || InFlight()) {
    idleSince_.reset();
    return false;
  }
  if (!idleSince_)
    idleSince_ = now;
  return now - *idleSince_ > kIdleLimit;
}

std::optional<Attempt::Clock::time_point> Attempt::IdleLimitAt() const {
  if (!idleSince_)
    return std::nullopt;
  return *idleSince_ + kIdleLimit + Clock::duration(1);
}

// By index: a connection resumed may take its held data at once.
void Attempt::ResumePaused() {
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i]->paused())
      ctx_.transport.Resume(*connections_[i]);
  }
}

void Attempt::Resume(int connection) {
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i]->id() == connection && connections_[i]->paused())
      return ctx_.transport.Resume(*connections_[i]);
  }
}

}  // namespace kavrin::engine
