// One connection of a task and the request it carries: which bytes it asked
// for, the headers of the answer, the batch it is filling. Reused for the
// next piece when its piece is done. Platform-free: a transport makes the
// connections and moves their bytes (transport.h). Transfer loop thread
// only.
#pragma once

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "body_sink.h"
#include "engine_config.h"
#include "response_checks.h"
#include "transfer_result.h"

namespace kavrin::engine {

class Connection;

// OnBody's answer when no buffer is free: the transport pauses the
// connection and hands the same bytes over again once it is resumed.
inline constexpr std::size_t kPauseBody = SIZE_MAX;

// Receives the body bytes of a connection: returns the size taken, less
// to stop the transfer, or kPauseBody.
class ConnectionOwner {
 public:
  virtual std::size_t OnBody(Connection& c, const char* data, std::size_t size) = 0;
  // The transport is done with the request (result: how it ended).
  virtual void OnTransferDone(Connection& c, TransferResult result) = 0;
  // Something the owner's code did threw: it ends its download with an
  // internal error. Must not throw.
  virtual void OnInternalError(const char* what) noexcept = 0;

 protected:
  ~ConnectionOwner() = default;
};

// What one request asks for.
struct Request {
  std::string url;
  std::int64_t start = 0;
  std::int64_t endInclusive = -1;  // -1: to the end
  bool sendRange = true;
  std::string ifRange;    // validator for If-Range, empty: none
  bool infoOnly = false;  // FTP: size and time only, no body
  bool probe = false;
  // Connections to open ahead beside this request, to where it goes, for
  // the requests its answer will let start (where the transport can).
  int warmConnections = 0;
  // On a connection of its own making, the one its connection had before
  // closed: that one's rate collapsed (where the transport can).
  bool freshConnection = false;
  int redirects = 0;  // hops taken to reach url
  // Sent only where the link's origin is url's origin; empty: none.
  std::string referer;
  std::string cookie;
};

struct ResponseHeaders {
  std::string contentRange;
  std::string etag;
  std::string lastModified;
  std::string retryAfter;
  bool acceptRanges = false;  // "Accept-Ranges: bytes"
  std::string location;
  std::string contentEncoding;
};

class Connection {
 public:
  Connection(ConnectionOwner& owner, int id, BufferPool& pool)
      : sink(pool), owner_(owner), id_(id) {}
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sets up the connection for a request; resets the per-request state.
  // Redirects are never followed by the transport: each hop is a new
  // request, so the owner decides what it may carry.
  virtual void Arm(const Request& request, const EngineConfig& config) = 0;
  virtual long ResponseCode() const = 0;
  virtual std::int64_t ContentLength() const = 0;  // -1 when unknown
  virtual std::string EffectiveUrl() const = 0;
  // The remote file's time (FTP), seconds since 1970; -1 when unknown.
  virtual std::int64_t FileTime() const = 0;
  // Seconds from sending the request to the answer's first byte: about one
  // round trip on a connection kept alive; 0 when unknown, as from a
  // transport that cannot tell (requests are then sized as on a short link).
  virtual double FirstByteSeconds() const { return 0; }

  ConnectionOwner& owner() const { return owner_; }
  int id() const { return id_; }
  const Request& request() const { return request_; }
  const ResponseHeaders& headers() const { return headers_; }
  std::string RedirectUrl() const;  // where a 3xx points, absolute; empty: nowhere
  double BytesPerSecond(std::chrono::steady_clock::time_point now) const;
  // The same over about the last one to two seconds only, so a connection
  // whose rate collapsed shows it soon; 0 while the request is younger than
  // a second, too soon to tell a slow start from a slow link.
  double RecentBytesPerSecond(std::chrono::steady_clock::time_point now) const;
  // Since the request was armed.
  double SecondsThisRequest(std::chrono::steady_clock::time_point now) const;
  // The last request's that brought bytes on the same network connection;
  // 0 on a fresh one.
  double PreviousBytesPerSecond() const { return previousBytesPerSecond_; }
  // The transport refused a header line too long to hold (reported as out
  // of memory) before the header block ended.
  bool HeadersCutShort(TransferResult result) const {
    return result == TransferResult::OutOfMemory && !headersEnded_;
  }

  // The piece of the plan it carries: lent by the attempt, kept across the
  // requests (chunks, redirect hops) that carry it; -1: none.
  int piece = -1;
  BodySink sink;             // the body's bytes on their way to the file
  bool inTransport = false;  // set and cleared by the transport

  // Where the request stands; Arm starts each request afresh, and only
  // these calls move it on.
  std::int64_t pos() const { return pos_; }  // file offset of the next byte received
  std::int64_t bytesThisRequest() const { return bytesThisRequest_; }
  // Requests on its network connection that carried a body, this one
  // counted: 1 on a fresh one, and after answers without one (a redirect
  // hop), whose socket's window has carried nothing yet.
  int requestsOnSocket() const { return requestsOnSocket_; }
  // File offset past the last byte the answer may write: a 206 never writes
  // past the range asked, however long its body runs.
  std::int64_t answerEnd() const { return answerEnd_; }
  bool validated() const { return validated_; }
  Verdict verdict() const { return verdict_; }
  // The answer was checked and is worth verdict.
  void Validated(Verdict verdict);
  // What the request comes to from now on.
  void SetVerdict(Verdict verdict) { verdict_ = verdict; }
  // size body bytes went on their way to the file at pos().
  void Took(std::size_t size);
  // Waiting (for a free buffer, or for the other connections to start)
  // until the transport resumes it.
  bool paused() const { return paused_; }
  std::chrono::steady_clock::time_point pausedAt() const { return pausedAt_; }
  void Hold(std::chrono::steady_clock::time_point now);
  void Resumed() { paused_ = false; }

 protected:
  // The per-request state of a new request.
  void Reset(const Request& request);
  // One line of an answer's header block; 0 stops the transfer.
  std::size_t TakeHeaderLine(std::string_view line);
  // Body bytes to the owner: what it took, or kPauseBody.
  std::size_t TakeBody(const char* data, std::size_t size);
  std::int64_t bodyBytes() const { return bodyBytes_; }

 private:
  ConnectionOwner& owner_;
  int id_;
  std::int64_t bodyBytes_ = 0;    // of this answer, taken by the owner
  std::int64_t headerBytes_ = 0;  // of this request's answers, interim ones too
  bool headersEnded_ = false;     // the last answer's blank line arrived
  Request request_;
  ResponseHeaders headers_;
  std::chrono::steady_clock::time_point started_;
  std::int64_t pos_ = 0;
  std::int64_t bytesThisRequest_ = 0;
  double previousBytesPerSecond_ = 0;
  int requestsOnSocket_ = 0;
  std::int64_t answerEnd_ = INT64_MAX;
  bool validated_ = false;
  Verdict verdict_ = Verdict::None;
  bool paused_ = false;
  std::chrono::steady_clock::time_point pausedAt_{};
  // Body bytes taken in the current and the last whole second of the request.
  std::chrono::steady_clock::time_point windowStart_;
  std::int64_t windowBytes_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastWindowStart_;
  std::int64_t lastWindowBytes_ = 0;
};

}  // namespace kavrin::engine
