/*
 * Runs tinyproxy as a child process on a free local port for the life of the object. Each attempt
 * asks for a port, rewrites the config file and starts a child with its own log. The first child
 * that passes the check is kept; after three failures the constructor throws.
 */
#include "support/tinyproxy_server.h"

#include <fstream>
#include <stdexcept>

namespace kavrin::test {

TinyproxyServer::TinyproxyServer(const std::string& user, const std::string& password) {
  std::string program = FindProgram("tinyproxy");
  if (program.empty())
    throw std::runtime_error("tinyproxy not found");
  // The free port may be taken between the probe and the bind: try a few.
  for (int attempt = 0; attempt < 3 && !process_; ++attempt) {
    port_ = FreePort();
    auto config = dir_ / "tinyproxy.conf";
    {
      // The inner block closes the stream, so the config is written out before the child reads it.
      std::ofstream out(config);
      out << "Port " << port_ << "\n"
          << "Listen 127.0.0.1\n"
          << "Timeout 30\n"
          << "MaxClients 20\n"
          << "Allow 127.0.0.1\n"
          << "DisableViaHeader Yes\n"
          << "LogLevel Connect\n";
      if (!user.empty())
        out << "BasicAuth " << user << " " << password << "\n";
    }
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, "-d", "-c", config.string()},
        dir_ / ("tinyproxy-" + std::to_string(attempt) + ".log"));
    // Whoever else took the port could answer the probe, so the child must be running too.
    if (WaitForPort(port_) && child->running())
      process_ = std::move(child);
  }
  if (!process_)
    throw std::runtime_error("tinyproxy did not start");
}

TinyproxyServer::~TinyproxyServer() {
  process_.reset();
}

std::string TinyproxyServer::Log() const {
  return process_ ? process_->Log() : std::string();
}

}  // namespace kavrin::test
