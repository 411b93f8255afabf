/*
 * Turns raw socket addresses into forms that can be kept and compared: AddressOf copies libcurl's
 * bytes whole, EndOf renders such bytes as numeric text and port, and Is matches through that
 * text.
 */
#include "socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace kavrin::engine {

bool EndOf(const sockaddr_storage& a, SocketEnd& out) {
  const void* ip = nullptr;
  in_port_t port = 0;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ip = &v4.sin_addr;
    port = v4.sin_port;
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    ip = &v6.sin6_addr;
    port = v6.sin6_port;
  } else {
    return false;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(a.ss_family, ip, text, sizeof text))
    return false;
  // The port is stored in network byte order; unconverted, 443 would read as 47873 on a
  // little-endian machine.
  out = {text, ntohs(port)};
  return true;
}

bool SocketAddress::operator==(const SocketAddress& o) const {
  // Equal lengths come first, so memcmp covers just the bytes both addresses use.
  return family == o.family && socktype == o.socktype && protocol == o.protocol &&
         length == o.length && std::memcmp(&addr, &o.addr, length) == 0;
}

bool SocketAddress::Is(const char* ip, int port) const {
  SocketEnd end;
  // Text must match exactly: "0:0:0:0:0:0:0:1" does not equal "::1".
  return ip != nullptr && EndOf(addr, end) && end == SocketEnd{ip, port};
}

bool AddressOf(const curl_sockaddr& from, SocketAddress& to) {
  // Checked before any write, so a refusal leaves to unchanged.
  if (from.addrlen > sizeof to.addr)
    return false;
  to.family = from.family;
  to.socktype = from.socktype;
  to.protocol = from.protocol;
  to.length = from.addrlen;
  std::memcpy(&to.addr, &from.addr, from.addrlen);
  return true;
}

}  // namespace kavrin::engine
