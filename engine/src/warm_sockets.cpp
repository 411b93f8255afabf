#include "warm_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavrin::engine {

namespace {

// Servers close a connection that has sent no request after some seconds;
// one older than this may be closing as it is taken.
constexpr auto kFresh = std::chrono::seconds(5);

enum class SocketState { Connecting, Ready, Gone };

// Ready: connected, and nothing has come from the server (a server that
// refuses silent connections closes them, or greets where it should not).
SocketState StateOf(curl_socket_t fd) {
  pollfd p{fd, POLLOUT | POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) < 0)
    return SocketState::Gone;
  if (p.revents == 0)
    return SocketState::Connecting;
  int error = 0;
  socklen_t size = sizeof error;
  if (p.revents != POLLOUT || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0)
    return SocketState::Gone;
  return SocketState::Ready;
}

}  // namespace

bool SocketAddress::operator==(const SocketAddress& o) const {
  return family == o.family && socktype == o.socktype && protocol == o.protocol &&
         length == o.length && std::memcmp(&addr, &o.addr, length) == 0;
}

bool SocketAddress::Is(const char* ip, int port) const {
  const void* raw = nullptr;
  int own = -1;
  if (family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    raw = &v4.sin_addr;
    own = ntohs(v4.sin_port);
  } else if (family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    raw = &v6.sin6_addr;
    own = ntohs(v6.sin6_port);
  }
  char text[INET6_ADDRSTRLEN] = {};
  return raw != nullptr && ip != nullptr && own == port &&
         inet_ntop(family, raw, text, sizeof text) != nullptr && std::strcmp(text, ip) == 0;
}

bool AddressOf(const curl_sockaddr& from, SocketAddress& to) {
  if (from.addrlen > sizeof to.addr)
    return false;
  to.family = from.family;
  to.socktype = from.socktype;
  to.protocol = from.protocol;
  to.length = from.addrlen;
  std::memcpy(&to.addr, &from.addr, from.addrlen);
  return true;
}

WarmSockets::~WarmSockets() {
  for (const Warm& w : warm_)
    close(w.fd);
}

void WarmSockets::Open(const SocketAddress& address, int n, Clock::time_point now) {
  // Tops up: a redirect to the same place asks again.
  n -= static_cast<int>(
      std::count_if(warm_.begin(), warm_.end(), [&](const Warm& w) { return w.to == address; }));
  for (int i = 0; i < n; ++i) {
    const curl_socket_t fd =
        socket(address.family, address.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
    if (fd < 0)
      return;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0 &&
        errno != EINPROGRESS) {
      close(fd);
      return;
    }
    warm_.push_back({fd, address, now});
  }
}

curl_socket_t WarmSockets::Take(const SocketAddress& address, Clock::time_point now) {
  DropStale(now);
  for (auto it = warm_.begin(); it != warm_.end(); ++it) {
    if (!(it->to == address))
      continue;
    const SocketState state = StateOf(it->fd);
    if (state == SocketState::Connecting)
      continue;
    const curl_socket_t fd = it->fd;
    warm_.erase(it);
    if (state == SocketState::Ready)
      return fd;
    close(fd);
    return Take(address, now);
  }
  return CURL_SOCKET_BAD;
}

void WarmSockets::Close(const SocketAddress& address) {
  std::erase_if(warm_, [&](const Warm& w) {
    if (!(w.to == address))
      return false;
    close(w.fd);
    return true;
  });
}

void WarmSockets::DropStale(Clock::time_point now) {
  std::erase_if(warm_, [&](const Warm& w) {
    if (now - w.opened <= kFresh && StateOf(w.fd) != SocketState::Gone)
      return false;
    close(w.fd);
    return true;
  });
}

}  // namespace kavrin::engine
