// A small HTTP/1.1 server on 127.0.0.1 whose faults a test scripts: ignore
// Range, cut the body after N bytes (close or reset), stall, claim a longer
// body than it sends, answer a status (with Retry-After) a number of times,
// send a wrong Content-Range, redirect, demand a Referer and a Cookie, change
// the file under a new ETag, hide the size (chunked or close-delimited), cap the rate of each
// connection, run a range answer past its range, compress each answer on its own. It records every
// request it got and counts the body bytes it wrote. (cpp-httplib applies its own Range handling to
// every answer, which makes exactly these faults impossible to script, so this one speaks HTTP
// itself.)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace kavrin::test {

struct Behaviour {
  bool ignoreRange = false;  // answer 200 with the whole body
  bool validators = true;    // send ETag and Last-Modified
  int status = 0;            // non-zero: answer this status, times (-1: always)
  int statusTimes = 0;
  std::string retryAfter;      // with the status above
  std::int64_t cutAfter = -1;  // end the body after this many bytes, cutTimes answers
  int cutTimes = 0;
  bool reset = false;            // cut with a TCP reset instead of a close
  std::int64_t stallAfter = -1;  // stop sending for stallMs after this many bytes
  int stallMs = 0;
  int stallTimes = 0;
  std::int64_t claimExtra = 0;          // Content-Length larger than the body sent
  int wrongRangeTimes = 0;              // Content-Range start off by one, this many answers
  std::string redirectTo;               // 302 to this location
  std::string requireReferer;           // 403 unless equal
  std::string requireCookie;            // 403 unless equal
  int chunkDelayMs = 0;                 // pause between 64 KiB chunks (slow server)
  std::int64_t chunkBytes = 64 * 1024;  // bytes sent between two pauses
  std::int64_t bytesPerSecond = 0;      // non-zero: rate cap of each connection's body
  // Non-zero: the cap of every answer after a connection's first (a
  // connection that settles low, as under random loss).
  std::int64_t laterBytesPerSecond = 0;
  // The size stays unknown: no Content-Length, "/*" in Content-Range, and
  // the body "chunked" or ended by closing the connection ("close").
  std::string unknownLength;
  // Mirrors behind one name: every second answer names this ETag (and
  // checks If-Range against it) for the same bytes.
  std::string otherEtag;
  // A 206 sends this many bytes (not the file's) past its range, under the
  // right Content-Range, framed by overrunFraming: "length" (Content-Length
  // counts them, the connection stays open), "close" (no length, closed
  // after them) or "chunked".
  std::int64_t overrunBytes = 0;
  std::string overrunFraming = "length";
  // Sent as Content-Encoding on every answer; the body stays as stored (a
  // compressed file served as is).
  std::string contentEncoding;
  // Every answer's body is gzip-compressed on its own (a range too), with
  // its length.
  bool gzipOnTheFly = false;
  // Header lines of padding in every answer of a file, this many bytes in
  // all, in lines of at most paddingLine bytes.
  std::int64_t headerPadding = 0;
  std::int64_t paddingLine = 100;
};

// data as one gzip member, the same bytes for the same data.
std::string Gzip(const std::string& data);

struct SeenRequest {
  std::string method;
  std::string path;
  std::string range;
  std::string ifRange;
  std::string referer;
  std::string cookie;
  std::string acceptEncoding;
  int connection = 0;  // which connection it came on: 1 for the first accepted
};

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Serves body at path (replacing what was there) under etag.
  void Put(const std::string& path, std::string body, Behaviour behaviour = {},
           std::string etag = "\"v1\"");
  // Serves body at every path (query included) that starts with prefix and
  // has no resource of its own; the longest prefix wins.
  void PutUnder(const std::string& prefix, std::string body, Behaviour behaviour = {},
                std::string etag = "\"v1\"");
  // Cuts every open connection, as a server restart would.
  void DropConnections();
  std::string Url(const std::string& path) const;
  int port() const { return port_; }
  std::vector<SeenRequest> Requests() const;
  // When each connection was accepted, the first first.
  std::vector<std::chrono::steady_clock::time_point> Accepted() const;
  int RequestCount(const std::string& path) const;
  // Body bytes of served files the sockets took, on every connection, since
  // the start or the last reset (headers, chunk sizes and error pages aside).
  std::int64_t BytesSent() const { return bytesSent_.load(); }
  void ResetBytesSent() { bytesSent_ = 0; }

 private:
  struct Resource {
    // Shared with the answers in flight: a request copies no body, and an
    // answer keeps sending the version it began with after a Put.
    std::shared_ptr<const std::string> body;
    std::string etag;
    Behaviour behaviour;
    int answers = 0;
  };
  void Accept();
  void Serve(SocketId fd, int connection);
  // false: the connection is finished.
  // later: not the connection's first answer.
  bool Answer(SocketId fd, const SeenRequest& req, bool later);
  // An answer compressed on its own, or a 206 that runs past its range.
  bool AnswerTransformed(SocketId fd, const SeenRequest& req, std::string head, const std::string& file,
                         std::int64_t first, std::int64_t length, const Behaviour& b);
  // The resource for path, exact or by prefix; null when none.
  Resource* Find(const std::string& path);
  // Waits until the deadline; false when the client hung up or the server stops.
  bool Idle(SocketId fd, std::chrono::steady_clock::time_point until) const;
  bool Stopped() const { return stopping_.load(); }

  SocketId listenFd_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Resource> resources_;
  std::map<std::string, Resource> prefixes_;
  std::atomic<std::int64_t> bytesSent_{0};
  std::vector<SeenRequest> seen_;
  std::vector<std::chrono::steady_clock::time_point> accepted_;
  std::vector<SocketId> clientFds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace kavrin::test
