/*
 * Serves stored bodies over HTTP/1.1 and bends the answers as each resource's Behaviour says. One
 * thread accepts connections and starts a Serve thread for each; Serve splits the incoming bytes
 * into requests, records them and calls Answer until it returns false. Answer settles status,
 * range and faults under mutex_, then sends from its own copy without the lock, handing compressed
 * or overrun bodies to AnswerTransformed. The mutex guards the resources, the records and the
 * lists of sockets and threads, while the stop flag and the byte counter are atomic.
 */
#include "support/scripted_server.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace kavrin::test {
namespace {

// counted (may be null) grows by what the socket took.
bool SendAll(SocketId fd, const char* data, size_t size,
             std::atomic<std::int64_t>* counted = nullptr) {
  while (size > 0) {
    const long n = SendSome(fd, data, size);
    // A failure partway leaves the bytes already taken in the count.
    if (n <= 0)
      return false;
    if (counted != nullptr)
      *counted += n;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string Lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::string Gzip(const std::string& data) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // A buffer of deflateBound's size lets the single Z_FINISH call below complete; anything but
  // Z_STREAM_END is thus an error.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  // Freed before the result is checked, so the throw does not leak zlib's state.
  deflateEnd(&z);
  if (done != Z_STREAM_END)
    throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

namespace {

// "bytes=a-b" or "bytes=a-": false when absent or not of this form.
bool ParseRange(const std::string& v, std::int64_t size, std::int64_t& first, std::int64_t& last) {
  // For a size of 300000, "bytes=1000-1999" gives 1000 and 1999, and "bytes=299990-" gives 299990
  // and 299999. Lists of ranges and the suffix form "bytes=-500", whose dash is at index 6, return
  // false and so get the whole body.
  if (v.rfind("bytes=", 0) != 0 || v.find(',') != std::string::npos)
    return false;
  size_t dash = v.find('-');
  if (dash == std::string::npos || dash == 6)
    return false;
  try {
    first = std::stoll(v.substr(6, dash - 6));
    last = dash + 1 < v.size() ? std::stoll(v.substr(dash + 1)) : size - 1;
  } catch (...) {
    return false;
  }
  // An end past the file is cut back to its last byte. The start is not checked here; Answer turns
  // one beyond the end into a 416.
  last = std::min(last, size - 1);
  return true;
}

}  // namespace

ScriptedServer::ScriptedServer() {
  // Port 0 asks the system for a free port, so servers in parallel tests do not collide.
  listenFd_ = ListenOnLoopback(0, port_);
  if (listenFd_ == kNoSocket)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  acceptThread_ = std::thread([this] { Accept(); });
}

ScriptedServer::~ScriptedServer() {
  // Set before the listener is shut, because Accept retries a failed accept unless it sees this
  // flag.
  stopping_ = true;
  ShutdownSocket(listenFd_);
  // Where shutting a listener does not end its accept (Windows), one last
  // connection does.
  if (const SocketId wake = ConnectToLoopback(port_); wake != kNoSocket)
    CloseSocket(wake);
  // Joined before threads_ is walked, since the accept thread is the one that adds to it.
  acceptThread_.join();
  CloseSocket(listenFd_);
  {
    // Shutting the sockets wakes Serve threads blocked in a receive. The lock is released before
    // the joins, because each Serve needs it to remove its socket.
    std::lock_guard lock(mutex_);
    for (SocketId fd : clientFds_)
      ShutdownSocket(fd);
  }
  for (auto& t : threads_)
    t.join();
}

void ScriptedServer::Put(const std::string& path, std::string body, Behaviour behaviour,
                         std::string etag) {
  std::lock_guard lock(mutex_);
  // The whole entry is replaced, so the fault counts start afresh and the ETag alternation returns
  // to the first one.
  resources_[path] = {std::make_shared<const std::string>(std::move(body)), std::move(etag),
                      std::move(behaviour)};
}

void ScriptedServer::PutUnder(const std::string& prefix, std::string body, Behaviour behaviour,
                              std::string etag) {
  std::lock_guard lock(mutex_);
  prefixes_[prefix] = {std::make_shared<const std::string>(std::move(body)), std::move(etag),
                       std::move(behaviour)};
}

// Call with mutex_ held and use the pointer only under that lock, since Put can overwrite the
// entry.
ScriptedServer::Resource* ScriptedServer::Find(const std::string& path) {
  if (auto it = resources_.find(path); it != resources_.end())
    return &it->second;
  Resource* found = nullptr;
  std::size_t longest = 0;
  for (auto& [prefix, res] : prefixes_) {
    // The null test lets an empty prefix match as well, although its length does not exceed the
    // initial 0.
    if (path.starts_with(prefix) && (found == nullptr || prefix.size() > longest)) {
      found = &res;
      longest = prefix.size();
    }
  }
  return found;
}

bool ScriptedServer::Idle(SocketId fd, std::chrono::steady_clock::time_point until) const {
  while (!Stopped()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return true;
    // Waiting in slices of at most 20 ms lets a stopping server end a long stall quickly.
    if (PeerHungUp(fd, std::min(left, std::chrono::milliseconds(20))))
      return false;
  }
  return false;
}

void ScriptedServer::DropConnections() {
  std::lock_guard lock(mutex_);
  // The sockets are shut but not closed: each Serve thread still uses its descriptor and closes it
  // itself.
  for (SocketId fd : clientFds_)
    ShutdownSocket(fd);
}

std::string ScriptedServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SeenRequest> ScriptedServer::Requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<std::chrono::steady_clock::time_point> ScriptedServer::Accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int ScriptedServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(seen_.begin(), seen_.end(), [&](const auto& r) { return r.path == path; }));
}

void ScriptedServer::Accept() {
  for (;;) {
    const SocketId fd = AcceptConnection(listenFd_);
    if (fd == kNoSocket) {
      if (Stopped())
        return;
      continue;
    }
    std::lock_guard lock(mutex_);
    // A connection that arrives during the stop, such as the destructor's own, is closed here
    // without a thread.
    if (Stopped()) {
      CloseSocket(fd);
      return;
    }
    clientFds_.push_back(fd);
    accepted_.push_back(std::chrono::steady_clock::now());
    // Numbered from accepted_, which does not shrink, whereas clientFds_ loses its closed
    // connections.
    const int connection = static_cast<int>(accepted_.size());
    threads_.emplace_back([this, fd, connection] { Serve(fd, connection); });
  }
}

void ScriptedServer::Serve(SocketId fd, int connection) {
  int answered = 0;
  // Lives across requests: bytes received after one head stay here as the start of the next.
  std::string buffer;
  char chunk[4096];
  bool open = true;
  while (open && !Stopped()) {
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const long n = ReceiveSome(fd, chunk, sizeof chunk);
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    if (!open)
      break;
    std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    SeenRequest req;
    req.connection = connection;
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    // For "GET /f.bin HTTP/1.1" the spaces are at 3 and 10, giving the method "GET" and the 6
    // characters "/f.bin". A query string stays part of the path.
    size_t s1 = requestLine.find(' ');
    size_t s2 = requestLine.find(' ', s1 + 1);
    req.method = requestLine.substr(0, s1);
    req.path = requestLine.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos)
        e = head.size();
      std::string line = head.substr(pos, e - pos);
      pos = e + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos)
        continue;
      // Header names are compared in lower case because HTTP ignores their case; values keep
      // theirs.
      std::string name = Lower(line.substr(0, colon));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (name == "range")
        req.range = value;
      if (name == "if-range")
        req.ifRange = value;
      if (name == "referer")
        req.referer = value;
      if (name == "cookie")
        req.cookie = value;
      if (name == "accept-encoding")
        req.acceptEncoding = value;
    }
    {
      // Recorded before the answer goes out, so a client that has its reply finds the request in
      // Requests().
      std::lock_guard lock(mutex_);
      seen_.push_back(req);
    }
    open = Answer(fd, req, answered++ > 0);
  }
  // Removal and close share one lock, so DropConnections and the destructor cannot shut a
  // descriptor number that was closed and reused.
  std::lock_guard lock(mutex_);
  clientFds_.erase(std::find(clientFds_.begin(), clientFds_.end(), fd));
  CloseSocket(fd);
}

bool ScriptedServer::Answer(SocketId fd, const SeenRequest& req, bool later) {
  Resource res;
  int answerStatus = 0;
  bool cut = false;
  bool stall = false;
  bool wrongRange = false;
  {
    // Fault counts are spent on the stored resource under the lock, so parallel requests cannot
    // both take the last one. They are spent even when a redirect or a 403 then decides the
    // answer.
    std::lock_guard lock(mutex_);
    Resource* found = Find(req.path);
    if (found == nullptr) {
      answerStatus = 404;
    } else {
      Behaviour& b = found->behaviour;
      if (b.status != 0 && (b.statusTimes < 0 || b.statusTimes > 0)) {
        answerStatus = b.status;
        if (b.statusTimes > 0)
          --b.statusTimes;
      }
      if (b.cutAfter >= 0 && b.cutTimes > 0) {
        cut = true;
        --b.cutTimes;
      }
      if (b.stallAfter >= 0 && b.stallTimes > 0) {
        stall = true;
        --b.stallTimes;
      }
      if (b.wrongRangeTimes > 0) {
        wrongRange = true;
        --b.wrongRangeTimes;
      }
      res = *found;
      // The count goes 0, 1, 2, so the first and third answers keep the resource's own ETag and
      // the second gets the other.
      if (!b.otherEtag.empty() && found->answers++ % 2 == 1)
        res.etag = b.otherEtag;
    }
  }
  const Behaviour& b = res.behaviour;
  auto simple = [&](int status, const std::string& reason, const std::string& extra) {
    std::string body = reason + "\n";
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
                       "\r\n";
    return SendAll(fd, head.data(), head.size()) && SendAll(fd, body.data(), body.size());
  };
  if (answerStatus == 404)
    return simple(404, "Not Found", "");
  // The order decides which fault wins: a redirect comes before the 403 checks, and those before
  // the scripted status.
  if (!b.redirectTo.empty())
    return simple(302, "Found", "Location: " + b.redirectTo + "\r\n");
  if ((!b.requireReferer.empty() && req.referer != b.requireReferer) ||
      (!b.requireCookie.empty() && req.cookie != b.requireCookie)) {
    return simple(403, "Forbidden", "");
  }
  if (answerStatus != 0) {
    std::string extra = b.retryAfter.empty() ? "" : "Retry-After: " + b.retryAfter + "\r\n";
    return simple(answerStatus, "Scripted", extra);
  }

  const auto size = static_cast<std::int64_t>(res.body->size());
  const bool hidden = !b.unknownLength.empty();
  const bool chunked = b.unknownLength == "chunked";
  std::int64_t first = 0, last = size - 1;
  bool ranged = !b.ignoreRange && ParseRange(req.range, size, first, last);
  // A validator that differs from this answer's ETag means the client holds another version, so it
  // gets the whole body with a 200.
  if (ranged && !req.ifRange.empty() && req.ifRange != res.etag)
    ranged = false;
  std::string head;
  if (ranged) {
    // An empty body has last at -1, so every range that parses ends here.
    if (first >= size || first > last) {
      return simple(416, "Range Not Satisfiable",
                    "Content-Range: bytes */" + std::to_string(size) + "\r\n");
    }
    // Only the header moves: "bytes=1000-1999" is announced as 1001-1999 while the body still
    // starts at 1000.
    std::int64_t shown = wrongRange ? first + 1 : first;
    head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(shown) + "-" +
           std::to_string(last) + "/" + (hidden ? "*" : std::to_string(size)) + "\r\n";
  } else {
    // ParseRange may have changed both before the range was refused.
    first = 0;
    last = size - 1;
    head = "HTTP/1.1 200 OK\r\n";
  }
  const std::int64_t length = last - first + 1;
  // These answers take their own path, where cuts, stalls, rate caps and claimExtra do not apply.
  if ((ranged && b.overrunBytes > 0) || b.gzipOnTheFly) {
    head += "ETag: " + res.etag + "\r\n";
    return AnswerTransformed(fd, req, head, *res.body, first, length, b);
  }
  if (chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!hidden)
    head += "Content-Length: " + std::to_string(length + b.claimExtra) + "\r\n";
  head += "Content-Type: application/octet-stream\r\n";
  if (!b.contentEncoding.empty())
    head += "Content-Encoding: " + b.contentEncoding + "\r\n";
  if (!b.ignoreRange)
    head += "Accept-Ranges: bytes\r\n";
  if (b.validators) {
    head += "ETag: " + res.etag + "\r\nLast-Modified: Wed, 16 Dec 2026 00:00:00 GMT\r\n";
  }
  for (std::int64_t left = b.headerPadding; left > 0;) {
    const std::int64_t n = std::min(left, std::max<std::int64_t>(b.paddingLine, 16));
    head += "X-Pad: " + std::string(static_cast<size_t>(n - 10), 'p') + "\r\n";
    left -= n;
  }
  head += "\r\n";
  if (!SendAll(fd, head.data(), head.size()))
    return false;
  if (req.method == "HEAD")
    return true;

  std::int64_t sent = 0;
  // At least one byte, so that the loop advances.
  std::int64_t chunkBytes = std::max<std::int64_t>(1, b.chunkBytes);
  // A capped connection sends a fiftieth of its second's bytes at a time.
  const std::int64_t rate = later && b.laterBytesPerSecond > 0 ? b.laterBytesPerSecond : b.bytesPerSecond;
  // At 1048576 bytes a second this gives pieces of 20971 bytes, about 20 ms apart.
  if (rate > 0)
    chunkBytes = std::min(chunkBytes, std::max<std::int64_t>(1, rate / 50));
  const std::int64_t kChunk = chunkBytes;
  auto nextSend = std::chrono::steady_clock::now();
  while (sent < length && !Stopped()) {
    if (rate > 0 && !Idle(fd, nextSend))
      return false;
    const auto sendStart = std::chrono::steady_clock::now();
    std::int64_t n = std::min(kChunk, length - sent);
    // Shortens the piece to end exactly at the cut: with cutAfter 1000, a first piece of 65536
    // becomes 1000. The offset counts from the start of this answer, not of the file.
    if (cut && sent + n > b.cutAfter)
      n = b.cutAfter - sent;
    if (stall && sent + n > b.stallAfter)
      n = b.stallAfter - sent;
    if (n > 0 && chunked) {
      char size[32];
      // The size line is hexadecimal, so 65536 goes out as "10000".
      int len = std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(n));
      if (!SendAll(fd, size, static_cast<size_t>(len)))
        return false;
    }
    if (n > 0 && !SendAll(fd, res.body->data() + first + sent, static_cast<size_t>(n), &bytesSent_))
      return false;
    if (n > 0 && chunked && !SendAll(fd, "\r\n", 2))
      return false;
    sent += n;
    // Time lost to a stall is not made up with a burst.
    if (rate > 0)
      nextSend = sendStart + std::chrono::microseconds(n * 1'000'000 / rate);
    // Returning false makes Serve close the socket, and that close is what sends the reset
    // prepared here. A chunked body is left without its final chunk.
    if (cut && sent >= b.cutAfter) {
      if (b.reset)
        ResetOnClose(fd);
      return false;
    }
    if (stall && sent >= b.stallAfter) {
      // Cleared so that the answer stalls once and then sends the rest.
      stall = false;
      if (!Idle(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(b.stallMs)))
        return false;  // the client gave up
    }
    if (b.chunkDelayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(b.chunkDelayMs));
  }
  // A server stopped midway leaves sent below length and withholds the final chunk, so the client
  // can tell that the body is incomplete.
  if (chunked)
    return sent == length && SendAll(fd, "0\r\n\r\n", 5);
  // A body shorter than claimed, or without a length, ends with the connection.
  return b.claimExtra == 0 && sent == length && !hidden;
}

bool ScriptedServer::AnswerTransformed(SocketId fd, const SeenRequest& req, std::string head,
                                       const std::string& file, std::int64_t first,
                                       std::int64_t length, const Behaviour& b) {
  std::string body = file.substr(static_cast<size_t>(first), static_cast<size_t>(length));
  if (b.gzipOnTheFly) {
    // Compressed before the length is taken, so Content-Length counts gzip bytes while any
    // Content-Range keeps the file's own offsets.
    body = Gzip(body);
    head += "Content-Encoding: gzip\r\n";
  }
  // Bytes that can never pass for the file's: each is the next one's inverse.
  for (std::int64_t i = 0; i < b.overrunBytes; ++i) {
    // After the range 0-9 the first extra byte is the inverse of file[10]. Past the end of the
    // file 0 is inverted, giving 0xFF.
    const auto at = static_cast<size_t>(first + length + i);
    body.push_back(static_cast<char>(~(at < file.size() ? file[at] : 0)));
  }
  const bool chunked = b.overrunFraming == "chunked";
  const bool close = b.overrunFraming == "close";
  if (chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!close)
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Accept-Ranges: bytes\r\n\r\n";
  if (!SendAll(fd, head.data(), head.size()))
    return false;
  if (req.method == "HEAD")
    return true;
  if (chunked) {
    char size[32];
    const int len = std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    // The body is one chunk; the 7 bytes after it end that chunk and add the empty last one.
    return SendAll(fd, size, static_cast<size_t>(len)) &&
           SendAll(fd, body.data(), body.size(), &bytesSent_) && SendAll(fd, "\r\n0\r\n\r\n", 7);
  }
  // With "close" framing no length was sent, so false makes Serve end the body by closing.
  return SendAll(fd, body.data(), body.size(), &bytesSent_) && !close;
}

}  // namespace kavrin::test
