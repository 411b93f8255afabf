// TCP connections opened ahead, beside a first request, to the address it
// goes to: the requests its answer lets start find their connections made
// and save a round trip each. libcurl takes one through its open-socket
// callback (TransferSockets). Plain sockets, no data sent on them until
// libcurl has one. Loop thread only.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <vector>

#include "socket_address.h"

namespace kavrin::engine {

class WarmSockets {
 public:
  using Clock = std::chrono::steady_clock;

  WarmSockets() = default;
  ~WarmSockets();  // closes the ones nobody took
  WarmSockets(const WarmSockets&) = delete;
  WarmSockets& operator=(const WarmSockets&) = delete;

  // Starts connects to address, without waiting for them, until n are
  // open or on their way.
  void Open(const SocketAddress& address, int n, Clock::time_point now);
  // A socket to address whose connect went through, with nothing come from
  // the server since (no data, no close) and not older than the server may
  // keep a silent connection; CURL_SOCKET_BAD when none. The caller owns it.
  curl_socket_t Take(const SocketAddress& address, Clock::time_point now);
  // Closes those to address nobody took.
  void Close(const SocketAddress& address);
  // Closes those that are too old or failed.
  void DropStale(Clock::time_point now);
  bool empty() const { return warm_.empty(); }

 private:
  struct Warm {
    curl_socket_t fd;
    SocketAddress to;
    Clock::time_point opened;
  };
  std::vector<Warm> warm_;
};

}  // namespace kavrin::engine
