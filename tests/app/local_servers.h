// An in-process HTTP server on 127.0.0.1 for the end-to-end tests' resolver
// stand-in, whose routes read query parameters and answer pages. Files come
// from the shared file server in tests/support.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace kavrin::test {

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

}  // namespace kavrin::test
