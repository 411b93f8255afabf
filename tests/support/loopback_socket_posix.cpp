#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_socket.h"

namespace kavrin::test {
namespace {

int Fd(SocketId socket) {
  return static_cast<int>(socket);
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

}  // namespace

SocketId ListenOnLoopback(int port, int& boundPort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return kNoSocket;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = Loopback(port);
  socklen_t length = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  // For port 0 the kernel picks a free port at bind, and getsockname has written it into addr.
  boundPort = ntohs(addr.sin_port);
  return fd;
}

SocketId AcceptConnection(SocketId listener) {
  const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : fd;
}

SocketId ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return kNoSocket;
  const sockaddr_in addr = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

long SendSome(SocketId socket, const char* data, std::size_t size) {
  // Without MSG_NOSIGNAL a send to a closed peer would raise SIGPIPE, which by default ends the
  // process.
  return ::send(Fd(socket), data, size, MSG_NOSIGNAL);
}

long ReceiveSome(SocketId socket, char* data, std::size_t size) {
  return ::recv(Fd(socket), data, size, 0);
}

void ShutdownSocket(SocketId socket) {
  ::shutdown(Fd(socket), SHUT_RDWR);
}

void CloseSocket(SocketId socket) {
  ::close(Fd(socket));
}

void ResetOnClose(SocketId socket) {
  // Linger on with zero seconds makes the later close discard unsent data and send a reset.
  linger l{1, 0};
  ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

bool PeerHungUp(SocketId socket, std::chrono::milliseconds wait) {
  // Unread data does not end this wait: POLLRDHUP is asked for, not POLLIN.
  pollfd p{Fd(socket), POLLRDHUP, 0};
  return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

}  // namespace kavrin::test
