/*
 * Serves one pseudo-random blob over HTTP on a loopback port, with a full-speed route, a throttled
 * route and one that answers 404. The constructor binds the port first, then listens on its own
 * thread and waits for the server to run, so Url can be used once it returns. The destructor stops
 * the server before joining that thread.
 */
#include "cli/blob_server.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace kavrin::test {
namespace {

constexpr std::size_t kSlowChunk = 32 * 1024;
constexpr auto kSlowPause = std::chrono::milliseconds(20);

std::string RandomBlob(std::size_t size) {
  // The fixed seed makes blobs of equal size identical from run to run.
  std::mt19937_64 random(20261216);
  std::string blob(size, '\0');
  for (char& c : blob)
    c = static_cast<char>(random());
  return blob;
}

void AddValidators(httplib::Response& res) {
  res.set_header("ETag", "\"blob-v1\"");
  res.set_header("Last-Modified", "Wed, 16 Dec 2026 00:00:00 GMT");
  res.set_header("Accept-Ranges", "bytes");
}

}  // namespace

BlobServer::BlobServer(std::size_t blobSize) : blob_(RandomBlob(blobSize)) {
  server_.Get("/missing.*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  server_.Get("/slow/.*", [this](const httplib::Request&, httplib::Response& res) {
    AddValidators(res);
    // The library calls the provider again with an advanced offset until the whole length is sent;
    // returning false ends the transfer.
    res.set_content_provider(
        blob_.size(), "application/octet-stream",
        [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (!sink.is_writable())
            return false;
          std::this_thread::sleep_for(kSlowPause);
          // At most 32 KiB goes out per 20 ms pause, so one connection gets no more than about
          // 1600 KiB/s.
          std::size_t chunk = std::min(length, kSlowChunk);
          if (!sink.write(blob_.data() + offset, chunk))
            return false;
          slowBytesSent_ += static_cast<std::int64_t>(chunk);
          return true;
        });
  });
  // Routes are tried in the order they were added, so this catch-all must come last.
  server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
    AddValidators(res);
    res.set_content(blob_, "application/octet-stream");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    throw std::runtime_error("cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Gives the listening thread up to about 5 seconds, 500 waits of 10 ms.
  for (int i = 0; i < 500 && !server_.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BlobServer::~BlobServer() {
  server_.stop();
  if (thread_.joinable())
    thread_.join();
}

std::string BlobServer::Url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

}  // namespace kavrin::test
