// nginx from the system's packages as a real web server for a test: serves
// one folder on a free port of 127.0.0.1, plain or over TLS with a given
// certificate, with its own config, pid file, logs and temp folders in a
// fresh folder; stopped when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kavrin::test {

struct NginxOptions {
  // Both set: the server speaks TLS only.
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
  // Added inside the server block, e.g. "limit_rate 1m;".
  std::string extraServerConfig;
};

class NginxServer {
 public:
  // Throws std::runtime_error when nginx is missing or does not start
  // listening within 10 s.
  explicit NginxServer(std::filesystem::path root, NginxOptions options = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:port" + path (https when TLS).
  std::string Url(const std::string& path) const;
  std::string ErrorLog() const;

 private:
  TempDir dir_;
  int port_ = 0;
  bool tls_ = false;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace kavrin::test
