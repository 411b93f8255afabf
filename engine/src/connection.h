// One libcurl easy handle and the state of the request it carries: which
// bytes it asked for, the headers of the answer, the batch it is filling.
// Reused for the next piece when its piece is done. Lives on the transfer
// loop's thread only.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "body_sink.h"
#include "engine_config.h"
#include "response_checks.h"
#include "transfer_result.h"
#include "transfer_sockets.h"

namespace kavrin::engine {

class Connection;

// Receives the body bytes of a connection; returns what libcurl's write
// callback returns (size taken, 0 to abort, CURL_WRITEFUNC_PAUSE).
class ConnectionOwner {
 public:
  virtual std::size_t OnBody(Connection& c, const char* data, std::size_t size) = 0;
  // libcurl is done with the request (result: how it ended).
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

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

class Connection {
 public:
  Connection(ConnectionOwner& owner, int id, TransferSockets& sockets, BufferPool& pool);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sets up the handle for a request; resets the per-request state.
  // Redirects are not followed by libcurl: each hop is a new request, so the
  // owner decides what it may carry.
  void Arm(const Request& request, const EngineConfig& config);

  CURL* easy() const { return easy_.get(); }
  ConnectionOwner& owner() const { return owner_; }
  int id() const { return id_; }
  const Request& request() const { return request_; }
  const ResponseHeaders& headers() const { return headers_; }
  long ResponseCode() const;
  std::int64_t ContentLength() const;  // -1 when unknown
  std::string EffectiveUrl() const;
  std::string RedirectUrl() const;  // where a 3xx points, absolute; empty: nowhere
  double BytesPerSecond(std::chrono::steady_clock::time_point now) const;
  // libcurl refused a header line too long to hold (it reports that as out
  // of memory) before the header block ended.
  bool HeadersCutShort(TransferResult result) const {
    return result == TransferResult::OutOfMemory && !headersEnded_;
  }

  // Per-request state, written by the owner.
  int piece = -1;
  std::int64_t pos = 0;  // file offset of the next byte received
  std::int64_t bytesThisRequest = 0;
  // File offset past the last byte the answer may write: a 206 never writes
  // past the range asked, however long its body runs.
  std::int64_t answerEnd = INT64_MAX;
  bool validated = false;
  Verdict verdict = Verdict::None;
  bool paused = false;  // waiting for a free buffer
  std::chrono::steady_clock::time_point pausedAt{};
  BodySink sink;  // the body's bytes on their way to the file
  bool inMulti = false;

 private:
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* self);
  std::size_t ReadHeader(std::string_view line);
  void AckIfEnding();

  ConnectionOwner& owner_;
  int id_;
  TransferSockets& sockets_;
  std::optional<curl_socket_t> socket_;  // looked up once an answer nears its end
  std::int64_t bodyBytes_ = 0;           // of this answer, taken by the owner
  std::int64_t headerBytes_ = 0;         // of this request's answers, interim ones too
  bool headersEnded_ = false;            // the last answer's blank line arrived
  std::unique_ptr<CURL, CurlDeleter> easy_;
  std::unique_ptr<curl_slist, SlistDeleter> extraHeaders_;
  Request request_;
  std::string rangeText_;
  ResponseHeaders headers_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace kavrin::engine
