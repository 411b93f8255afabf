// The libcurl transport: one multi handle drives every connection of the
// engine; each connection is one easy handle, kept alive between requests.
// Loop thread only, but for Wake.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer_sockets.h"
#include "transport.h"

namespace kavrin::engine {

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

class CurlConnection final : public Connection {
 public:
  CurlConnection(ConnectionOwner& owner, int id, TransferSockets& sockets, BufferPool& pool);

  void Arm(const Request& request, const EngineConfig& config) override;
  long ResponseCode() const override;
  std::int64_t ContentLength() const override;
  std::string EffectiveUrl() const override;
  std::int64_t FileTime() const override;
  double FirstByteSeconds() const override;
  CURL* easy() const { return easy_.get(); }

 private:
  void SetFixedOptions(const EngineConfig& config);
  void SetRequestOptions(const Request& request);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* self);
  static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int BeforeRequest(void* self, char*, char*, int, int);
  void TuneSocket();

  TransferSockets& sockets_;
  std::optional<curl_socket_t> socket_;  // looked up once per answer
  int lowWater_ = 1;                     // the socket's SO_RCVLOWAT
  bool plain_ = false;                   // bytes on the socket are the answer's own
  int warmMore_ = 0;                     // connections to open ahead, once this one is made
  // Where this connection tried to connect (both families, when the host
  // has both); the others go where it got through.
  std::vector<SocketAddress> triedTo_;
  std::optional<SocketAddress> warmTo_;  // where they went
  std::unique_ptr<CURL, CurlDeleter> easy_;
  std::unique_ptr<curl_slist, SlistDeleter> extraHeaders_;
  std::string rangeText_;
};

class CurlTransport final : public Transport {
 public:
  CurlTransport();

  std::unique_ptr<Connection> NewConnection(ConnectionOwner& owner, int id,
                                            BufferPool& pool) override;
  bool Start(Connection& c) override;
  void Stop(Connection& c) noexcept override;
  void Resume(Connection& c) override;
  void Perform() override;
  void Wait(std::optional<std::chrono::milliseconds> timeout) override;
  void Wake() override;
  bool MakesFreshConnections() const override { return true; }

 private:
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  TransferSockets sockets_;  // every socket libcurl opened for the loop
};

}  // namespace kavrin::engine
