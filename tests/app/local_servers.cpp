/*
 * Runs an HTTP server on a background thread for as long as the object lives; the port is bound
 * before the thread starts, so it is known to the caller at once.
 */
#include "app/local_servers.h"

#include <chrono>
#include <stdexcept>

namespace kavrin::test {

LocalServer::LocalServer(const std::function<void(httplib::Server&)>& routes) {
  // Room for every connection a segmented download opens at once.
  server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  routes(server_);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Without this wait, a request sent right after construction could race the listener. The wait
  // ends after ten seconds at the latest.
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

LocalServer::~LocalServer() {
  server_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::string LocalServer::Url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

}  // namespace kavrin::test
