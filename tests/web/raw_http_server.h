// A bare HTTP/1.1 server on 127.0.0.1 for tests that must see the request
// exactly as sent (header order and case) or send a response byte for byte.
// One connection at a time; each gets one response and is closed. A
// response may stall part way, holding its connection open and silent until
// the server stops (at most 5 s), to show a client's time-outs.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace kavrin::test {

struct RawResponse {
  RawResponse(std::string all = {}) : bytes(std::move(all)) {}  // NOLINT: a plain response
  RawResponse(std::string all, std::size_t stallAfter)
      : bytes(std::move(all)), stallAt(stallAfter) {}

  std::string bytes;
  std::size_t stallAt = std::string::npos;  // bytes sent before the stall; npos: none
};

class RawHttpServer {
 public:
  // respond gets the raw request (head and body) and returns the raw
  // response; the default echoes the request as a text/plain body.
  using Responder = std::function<RawResponse(const std::string& request)>;
  explicit RawHttpServer(Responder respond = {});
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  std::vector<std::string> requests() const;  // every request received so far

  // An echo response: the request itself as the body.
  static std::string Echo(const std::string& request);

 private:
  void Serve();
  void Handle(SocketId client);

  Responder respond_;
  SocketId listener_ = kNoSocket;
  SocketId client_ = kNoSocket;  // the connection being served, under mutex_
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The header lines of a raw request (after the request line, before the
// blank line), in order.
std::vector<std::string> RequestHeaderLines(const std::string& request);
std::string RequestLine(const std::string& request);

}  // namespace kavrin::test
