// tinyproxy from the system's packages as a real HTTP proxy for a test:
// listens on a free port of 127.0.0.1, admits only 127.0.0.1, runs in the
// foreground as the current user and is stopped when the object goes.
#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kavrin::test {

class TinyproxyServer {
 public:
  // With a non-empty user the proxy demands Basic credentials user:password
  // (407 otherwise). Throws std::runtime_error when tinyproxy is missing or
  // does not start listening within 10 s.
  explicit TinyproxyServer(const std::string& user = {}, const std::string& password = {});
  ~TinyproxyServer();
  TinyproxyServer(const TinyproxyServer&) = delete;
  TinyproxyServer& operator=(const TinyproxyServer&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Its log so far: one "Request" line per request it took.
  std::string Log() const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace kavrin::test
