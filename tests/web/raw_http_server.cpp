/*
 * Opens a loopback socket on a port the kernel picks and serves it from one background thread.
 * That thread polls for a connection, reads a request, records it and sends back what the
 * responder returns. The constructor returns only once the socket listens, so url() can be used at
 * once. The test and server threads share the recorded requests under a mutex and the stop flag as
 * an atomic.
 */
#include "web/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kavrin::test {

RawHttpServer::RawHttpServer(Responder respond) : respond_(std::move(respond)) {
  if (!respond_)
    respond_ = Echo;
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays zero, which lets bind choose a free one; getsockname then writes the chosen
  // port into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener_ >= 0)
      ::close(listener_);
    throw std::runtime_error("raw server cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  // Set before the join, because Serve runs until it sees the flag. The listener is closed after
  // the join, so the thread never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string RawHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string RawHttpServer::Echo(const std::string& request) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(request.size()) + "\r\nConnection: close\r\n\r\n" + request;
}

void RawHttpServer::Serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long an idle server takes to notice stopping_.
    if (::poll(&p, 1, 50) <= 0)
      continue;
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0)
      continue;
    Handle(client);
    ::close(client);
  }
}

void RawHttpServer::Handle(int client) {
  // Read the head, then as many body bytes as Content-Length names; give up
  // after 5 s of silence so a test can never hang here.
  std::string request;
  // npos means the end of the head has not been seen; as the largest size_t it keeps the loop
  // reading.
  std::size_t need = std::string::npos;
  while (!stopping_ && request.size() < need) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0)
      return;
    char buffer[4096];
    ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    // A closed connection ends the reading, but what arrived is still recorded and answered,
    // unlike after the timeout above.
    if (got <= 0)
      break;
    request.append(buffer, static_cast<std::size_t>(got));
    std::size_t headEnd = request.find("\r\n\r\n");
    if (need == std::string::npos && headEnd != std::string::npos) {
      std::size_t length = 0;
      for (const auto& line : RequestHeaderLines(request)) {
        if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
          length = std::strtoul(line.c_str() + 15, nullptr, 10);
        }
      }
      // With the blank line found at 36 and Content-Length: 5, need is 36 + 4 + 5 = 45. Without
      // that header the length is 0 and the head alone completes the request.
      need = headEnd + 4 + length;
    }
  }
  {
    // Recorded before the response goes out, so a client that has its answer finds its request in
    // requests().
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  std::string response = respond_(request);
  std::size_t sent = 0;
  while (sent < response.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(client, SHUT_WR);
}

std::vector<std::string> RequestHeaderLines(const std::string& request) {
  std::vector<std::string> lines;
  std::size_t begin = request.find("\r\n");
  if (begin == std::string::npos)
    return lines;
  begin += 2;
  while (begin < request.size()) {
    std::size_t end = request.find("\r\n", begin);
    // The blank line shows up as an empty piece, end == begin; a last line without CR LF is left
    // out.
    if (end == std::string::npos || end == begin)
      break;
    lines.push_back(request.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

std::string RequestLine(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

}  // namespace kavrin::test
