// How the engine moves bytes: a transport makes connections, runs their
// requests side by side on the loop's thread and reports each one's end to
// its owner. The engine above it is platform-free; curl_transport.h is the
// libcurl twin, and a second platform's plugs in beside it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "buffer_pool.h"
#include "connection.h"

namespace kavrin::engine {

class Transport {
 public:
  virtual ~Transport() = default;

  virtual std::unique_ptr<Connection> NewConnection(ConnectionOwner& owner, int id,
                                                    BufferPool& pool) = 0;
  // c's armed request starts; false when the transport would not take it.
  virtual bool Start(Connection& c) = 0;
  // c's request stops where it is; its connection may be armed again.
  virtual void Stop(Connection& c) noexcept = 0;
  // A connection paused for want of a buffer takes its body again; the
  // held bytes may reach its owner before this returns.
  virtual void Resume(Connection& c) = 0;
  // Moves what data there is, then hands every request that ended to its
  // owner's OnTransferDone (an owner that throws hears of it through
  // OnInternalError).
  virtual void Perform() = 0;
  // Sleeps until data arrives, Wake is called, or timeout passes (none:
  // no time limit). A Wake while not waiting ends the next Wait at once.
  virtual void Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Any thread: ends a Wait now.
  virtual void Wake() = 0;
  // Whether a request's freshConnection is honoured: it goes on a new
  // connection and the one before is closed.
  virtual bool MakesFreshConnections() const = 0;
};

// Once per process, before the first transport; false when it cannot run.
bool PrepareTransports();
// The platform's transport.
std::unique_ptr<Transport> MakeTransport(const EngineConfig& config);

}  // namespace kavrin::engine
