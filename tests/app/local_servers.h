// In-process HTTP servers on 127.0.0.1 for the end-to-end tests: files with
// Range support (optionally under one shared rate cap, counting the bytes
// they send), and a resolver stand-in.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavrin::test {

// Deterministic, incompressible content of the given size.
std::string RandomContent(std::size_t size, unsigned seed);

// One budget for every connection of a server: bytes per second in total.
class RateCap {
 public:
  explicit RateCap(std::int64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}
  // Waits until count more bytes fit the budget.
  void Take(std::size_t count);

 private:
  using Clock = std::chrono::steady_clock;
  std::int64_t bytesPerSecond_;
  std::mutex mutex_;
  Clock::time_point next_ = Clock::now();
};

// Serves on a free port from construction to destruction; routes are added
// before the server starts.
class LocalServer {
 public:
  explicit LocalServer(const std::function<void(httplib::Server&)>& routes);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:port + pathAndQuery
  std::string Url(const std::string& pathAndQuery) const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
};

// A file under path with Range support; cap (may be null) limits the rate,
// sent counts the bytes written to clients. content, cap and sent must outlive
// the server.
void ServeFile(httplib::Server& server, const std::string& path, const std::string& content,
               RateCap* cap, std::atomic<std::int64_t>* sent);

}  // namespace kavrin::test
