// The sockets libcurl opened for the transfer loop, and which of them
// carries a given transfer. libcurl names a transfer's socket
// (CURLINFO_ACTIVESOCKET) only once the transfer is over; the engine needs
// it while the body arrives. Loop thread only.
#pragma once

#include <curl/curl.h>

#include <vector>

namespace kavrin::engine {

class TransferSockets {
 public:
  // CURLOPT_SOCKOPTFUNCTION for every handle, this as its data.
  static int OnOpen(void* self, curl_socket_t fd, curlsocktype purpose);

  // The connected socket whose two ends are the ones libcurl reports for
  // the transfer, or CURL_SOCKET_BAD.
  curl_socket_t Find(CURL* easy);

 private:
  std::vector<curl_socket_t> fds_;
};

}  // namespace kavrin::engine
