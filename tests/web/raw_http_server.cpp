#include "web/raw_http_server.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "text/text_rules.h"

namespace kavrin::test {

RawHttpServer::RawHttpServer(Responder respond) : respond_(std::move(respond)) {
  if (!respond_)
    respond_ = Echo;
  listener_ = ListenOnLoopback(0, port_);
  if (listener_ == kNoSocket)
    throw std::runtime_error("raw server cannot listen");
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  ShutdownSocket(listener_);
  // Where shutting a listener does not end its accept (Windows), one last
  // connection does.
  if (const SocketId wake = ConnectToLoopback(port_); wake != kNoSocket)
    CloseSocket(wake);
  {
    std::lock_guard lock(mutex_);
    if (client_ != kNoSocket)
      ShutdownSocket(client_);  // a client gone silent cannot hold the test
  }
  thread_.join();
  CloseSocket(listener_);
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
    const SocketId client = AcceptConnection(listener_);
    if (client == kNoSocket) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      client_ = stopping_ ? kNoSocket : client;
    }
    if (!stopping_)
      Handle(client);
    {
      std::lock_guard lock(mutex_);
      client_ = kNoSocket;
    }
    CloseSocket(client);
  }
}

void RawHttpServer::Handle(SocketId client) {
  // Read the head, then as many body bytes as Content-Length names.
  std::string request;
  std::size_t need = std::string::npos;
  while (!stopping_ && request.size() < need) {
    char buffer[4096];
    const long got = ReceiveSome(client, buffer, sizeof buffer);
    if (got <= 0)
      break;
    request.append(buffer, static_cast<std::size_t>(got));
    std::size_t headEnd = request.find("\r\n\r\n");
    if (need == std::string::npos && headEnd != std::string::npos) {
      std::size_t length = 0;
      for (const auto& line : RequestHeaderLines(request)) {
        if (line.size() > 15 && SameText(line.substr(0, 15), "Content-Length:", true)) {
          length = std::strtoul(line.c_str() + 15, nullptr, 10);
        }
      }
      need = headEnd + 4 + length;
    }
  }
  if (stopping_)
    return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  RawResponse response = respond_(request);
  const std::string sent = response.bytes.substr(0, response.stallAt);
  for (std::size_t done = 0; done < sent.size();) {
    const long n = SendSome(client, sent.data() + done, sent.size() - done);
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  if (response.stallAt != std::string::npos) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return;
  }
  ShutdownSocket(client);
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
