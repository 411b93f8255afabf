// TCP connections opened ahead, beside a first request, to the address it
// goes to: the requests its answer lets start find their connections made
// and save a round trip each. libcurl takes one through its open-socket
// callback (TransferSockets). Plain sockets, no data sent on them until
// libcurl has one. Loop thread only.
#pragma once

#include <curl/curl.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace kavrin::engine {

// Where libcurl connects, kept whole: its curl_sockaddr is followed by the
// rest of a longer (IPv6) address, so it cannot be copied as it is.
struct SocketAddress {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  socklen_t length = 0;
  sockaddr_storage addr{};
  bool operator==(const SocketAddress& o) const;
  // Whether it is ip (numeric, as libcurl writes it) and port.
  bool Is(const char* ip, int port) const;
};
// False when the address does not fit.
bool AddressOf(const curl_sockaddr& from, SocketAddress& to);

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
