// An in-process HTTP server on 127.0.0.1 serving one random blob under any
// path, with Range support and validators:
//   /missing...  404
//   /slow/...    the blob at a few MiB/s per connection, counting bytes sent
//   anything else the blob at full speed
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kavrin::test {

class BlobServer {
 public:
  explicit BlobServer(std::size_t blobSize);
  ~BlobServer();
  BlobServer(const BlobServer&) = delete;
  BlobServer& operator=(const BlobServer&) = delete;

  // http://127.0.0.1:port + pathAndQuery
  std::string Url(const std::string& pathAndQuery) const;
  const std::string& blob() const { return blob_; }
  std::int64_t slowBytesSent() const { return slowBytesSent_; }
  void ResetSlowBytesSent() { slowBytesSent_ = 0; }

 private:
  std::string blob_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<std::int64_t> slowBytesSent_{0};
};

}  // namespace kavrin::test
