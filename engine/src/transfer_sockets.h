// The sockets libcurl opened for the transfer loop, and which of them
// carries a given transfer. libcurl names a transfer's socket
// (CURLINFO_ACTIVESOCKET) only once the transfer is over; the engine needs
// it while the body arrives. Loop thread only.
#pragma once

#include <curl/curl.h>

#include <vector>

#include "warm_sockets.h"

namespace kavrin::engine {

class TransferSockets {
 public:
  // For CURLOPT_OPENSOCKETFUNCTION: a socket to address, one connected
  // ahead when there is one.
  curl_socket_t Open(const curl_sockaddr& address);
  // Starts connects to address for the requests to come, until n are open
  // or on their way.
  void Warm(const SocketAddress& address, int n);
  // Closes the connections made ahead to address that nobody took.
  void Unwarm(const SocketAddress& address);
  // Closes connections made ahead that nobody took in time.
  void DropStale();
  bool HasWarm() const { return !warm_.empty(); }

  // CURLOPT_SOCKOPTFUNCTION for every handle, this as its data.
  static int OnOpen(void* self, curl_socket_t fd, curlsocktype purpose);

  // The connected socket whose two ends are the ones libcurl reports for
  // the transfer, or CURL_SOCKET_BAD.
  curl_socket_t Find(CURL* easy);

 private:
  std::vector<curl_socket_t> fds_;
  WarmSockets warm_;
  std::vector<curl_socket_t> connected_;  // handed over connected: libcurl must not connect
};

}  // namespace kavrin::engine
