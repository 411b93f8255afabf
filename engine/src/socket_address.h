// The addresses libcurl connects to, and the two ends of a socket as text:
// what the connections made ahead and the lookup of a transfer's socket
// compare. Pure.
#pragma once

#include <curl/curl.h>
#include <sys/socket.h>

#include <string>

namespace kavrin::engine {

// One end of a connection: the numeric address as libcurl writes it, and
// the port.
struct SocketEnd {
  std::string ip;
  long port = -1;
  bool operator==(const SocketEnd&) const = default;
};
// False for a family other than IPv4 and IPv6.
bool EndOf(const sockaddr_storage& a, SocketEnd& out);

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

}  // namespace kavrin::engine
