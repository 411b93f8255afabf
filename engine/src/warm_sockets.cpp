#include "warm_sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
