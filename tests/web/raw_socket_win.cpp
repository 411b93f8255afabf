#include "web/raw_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace kavrin::test {
namespace {

// Winsock is started once for the test program and left running.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET Native(int socket) {
  return static_cast<SOCKET>(socket);
}

bool ReadableWithin(int socket, int waitMs) {
  WSAPOLLFD p{Native(socket), POLLRDNORM, 0};
  return WSAPoll(&p, 1, waitMs) > 0;
}

}  // namespace

int ListenOnLoopback(int& port) {
  if (!StartWinsock())
    return -1;
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET)
    return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(listener);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return static_cast<int>(listener);
}

int AcceptWithin(int listener, int waitMs) {
  if (!ReadableWithin(listener, waitMs))
    return -1;
  SOCKET client = ::accept(Native(listener), nullptr, nullptr);
  return client == INVALID_SOCKET ? -1 : static_cast<int>(client);
}

long ReceiveWithin(int socket, char* buffer, std::size_t size, int waitMs) {
  if (!ReadableWithin(socket, waitMs))
    return -1;
  return ::recv(Native(socket), buffer, static_cast<int>(size), 0);
}

void SendAll(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    int n = ::send(Native(socket), data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0)
      break;
    sent += static_cast<std::size_t>(n);
  }
}

void ShutdownSending(int socket) {
  ::shutdown(Native(socket), SD_SEND);
}

void CloseSocket(int socket) {
  ::closesocket(Native(socket));
}

}  // namespace kavrin::test
