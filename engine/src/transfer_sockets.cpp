#include "transfer_sockets.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace kavrin::engine {

namespace {

bool InfoEnd(CURL* easy, CURLINFO ip, CURLINFO port, SocketEnd& out) {
  char* text = nullptr;
  if (curl_easy_getinfo(easy, ip, &text) != CURLE_OK || !text || !*text)
    return false;
  out.ip = text;
  return curl_easy_getinfo(easy, port, &out.port) == CURLE_OK && out.port > 0;
}

}  // namespace

curl_socket_t TransferSockets::Open(const curl_sockaddr& address) {
  SocketAddress to;
  if (!warm_.empty() && AddressOf(address, to)) {
    if (const curl_socket_t fd = warm_.Take(to, WarmSockets::Clock::now()); fd != CURL_SOCKET_BAD) {
      connected_.push_back(fd);
      return fd;
    }
  }
  return socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
}

void TransferSockets::Warm(const SocketAddress& address, int n) {
  warm_.Open(address, n, WarmSockets::Clock::now());
}

void TransferSockets::Unwarm(const SocketAddress& address) {
  warm_.Close(address);
}

void TransferSockets::DropStale() {
  if (!warm_.empty())
    warm_.DropStale(WarmSockets::Clock::now());
}

int TransferSockets::OnOpen(void* self, curl_socket_t fd, curlsocktype) {
  auto* sockets = static_cast<TransferSockets*>(self);
  auto& fds = sockets->fds_;
  if (std::find(fds.begin(), fds.end(), fd) == fds.end())
    fds.push_back(fd);
  if (auto it = std::find(sockets->connected_.begin(), sockets->connected_.end(), fd);
      it != sockets->connected_.end()) {
    sockets->connected_.erase(it);
    return CURL_SOCKOPT_ALREADY_CONNECTED;
  }
  return CURL_SOCKOPT_OK;
}

curl_socket_t TransferSockets::Find(CURL* easy) {
  SocketEnd local, peer;
  if (!InfoEnd(easy, CURLINFO_LOCAL_IP, CURLINFO_LOCAL_PORT, local) ||
      !InfoEnd(easy, CURLINFO_PRIMARY_IP, CURLINFO_PRIMARY_PORT, peer)) {
    return CURL_SOCKET_BAD;
  }
  curl_socket_t found = CURL_SOCKET_BAD;
  // Numbers libcurl has closed since are dropped here; one reused by
  // someone else's socket can only match if it carries this very transfer.
  std::erase_if(fds_, [&](curl_socket_t fd) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return errno == EBADF || errno == ENOTSOCK;
    SocketEnd mine, theirs;
    if (found != CURL_SOCKET_BAD || !EndOf(a, mine) || !(mine == local))
      return false;
    length = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0 && EndOf(a, theirs) &&
        theirs == peer) {
      found = fd;
    }
    return false;
  });
  return found;
}

}  // namespace kavrin::engine
