#include "web/raw_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavrin::test {

int ListenOnLoopback(int& port) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0)
    return -1;
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return listener;
}

int AcceptWithin(int listener, int waitMs) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0)
    return -1;
  return ::accept(listener, nullptr, nullptr);
}

long ReceiveWithin(int socket, char* buffer, std::size_t size, int waitMs) {
  pollfd p{socket, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0)
    return -1;
  return ::recv(socket, buffer, size, 0);
}

void SendAll(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<std::size_t>(n);
  }
}

void ShutdownSending(int socket) {
  ::shutdown(socket, SHUT_WR);
}

void CloseSocket(int socket) {
  ::close(socket);
}

}  // namespace kavrin::test
