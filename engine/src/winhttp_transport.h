// The WinHTTP transport: one session for every connection of the engine, so
// WinHTTP's pool keeps sockets alive between the requests of a host; each
// request runs synchronously on a thread of its own (winhttp_run.h) and its
// headers, body and end reach the connection on the loop thread, as
// libcurl's callbacks do. WinHTTP follows no redirect, keeps no cookie and
// answers no authentication challenge: the engine decides each hop. http
// and https only: ftp and ftps end as an unsupported scheme. Loop thread
// only, but for Wake.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport.h"
#include "winhttp_run.h"

namespace kavrin::engine {

class WinHttpTransport;

class WinHttpConnection final : public Connection {
 public:
  WinHttpConnection(ConnectionOwner& owner, int id, BufferPool& pool, WinHttpTransport& transport);
  ~WinHttpConnection() override;

  void Arm(const Request& request, const EngineConfig& config) override;
  long ResponseCode() const override { return status_; }
  std::int64_t ContentLength() const override { return length_; }
  std::string EffectiveUrl() const override { return request().url; }
  std::int64_t FileTime() const override { return -1; }  // FTP only
  double FirstByteSeconds() const override { return firstByteSeconds_; }

 private:
  friend class WinHttpTransport;
  // What the loop does with a run's news; false: the request ends here.
  bool TakeHeaders(const RunEvent& e);
  bool TakeHeldBody();

  WinHttpTransport& transport_;
  std::shared_ptr<Run> run_;
  DWORD bufferSize_ = 256 * 1024;
  long status_ = 0;
  std::int64_t length_ = -1;
  double firstByteSeconds_ = 0;
  std::string held_;  // body bytes a pause holds back
};

class WinHttpTransport final : public Transport {
 public:
  explicit WinHttpTransport(const EngineConfig& config);
  ~WinHttpTransport() override;

  std::unique_ptr<Connection> NewConnection(ConnectionOwner& owner, int id,
                                            BufferPool& pool) override;
  bool Start(Connection& c) override;
  void Stop(Connection& c) noexcept override;
  void Resume(Connection& c) override;
  void Perform() override;
  void Wait(std::optional<std::chrono::milliseconds> timeout) override;
  void Wake() override;
  // WinHTTP keeps its connections in a pool of its own.
  bool MakesFreshConnections() const override { return false; }

 private:
  friend class WinHttpConnection;
  // The request ends as result; its owner hears of it in the next Perform.
  void EndHere(WinHttpConnection& c, TransferResult result);
  void Deliver(RunEvent& e);
  void ForgetExited();

  std::shared_ptr<RunShared> shared_;
  std::vector<std::shared_ptr<Run>> runs_;  // whose threads may still run
};

}  // namespace kavrin::engine
