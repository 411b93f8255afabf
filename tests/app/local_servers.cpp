#include "app/local_servers.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace kavrin::test {

std::string RandomContent(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string content(size, '\0');
  for (char& c : content) {
    c = static_cast<char>(random() & 0xff);
  }
  return content;
}

void RateCap::Take(std::size_t count) {
  Clock::time_point until;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    next_ = std::max(next_, now);
    next_ +=
        std::chrono::microseconds(static_cast<std::int64_t>(count) * 1'000'000 / bytesPerSecond_);
    until = next_;
  }
  std::this_thread::sleep_until(until);
}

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

void ServeFile(httplib::Server& server, const std::string& path, const std::string& content,
               RateCap* cap, std::atomic<std::int64_t>* sent) {
  server.Get(path, [&content, cap, sent](const httplib::Request&, httplib::Response& res) {
    res.set_header("ETag", "\"kavrin-test\"");
    res.set_header("Last-Modified", "Wed, 01 Jan 2025 00:00:00 GMT");
    // httplib answers Range requests itself from a sized provider.
    res.set_content_provider(
        content.size(), "application/octet-stream",
        [&content, cap, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          constexpr std::size_t kChunk = 16 * 1024;
          const std::size_t count = std::min(kChunk, length);
          if (cap != nullptr) {
            cap->Take(count);
          }
          if (!sink.write(content.data() + offset, count)) {
            return false;
          }
          if (sent != nullptr) {
            *sent += static_cast<std::int64_t>(count);
          }
          return true;
        });
  });
}

}  // namespace kavrin::test
