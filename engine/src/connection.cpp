#include "connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>
#include <utility>

#include "url_parts.h"

namespace kavrin::engine {

namespace {

constexpr const char* kProtocols = "http,https,ftp,ftps";
constexpr const char* kUserAgent = "Kavrin/0.1";
// Within this much of an answer's end, every piece read is ACKed at once.
constexpr std::int64_t kPromptAckTail = 1024 * 1024;
// Header blocks of real servers stay far below this, cookies included; a
// server sending more is broken or hostile, and libcurl would go on reading.
constexpr std::int64_t kMaxHeaderBytes = 256 * 1024;

bool HeaderIs(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line[name.size()] != ':')
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
      return false;
  }
  value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                            value.back() == '\t')) {
    value.remove_suffix(1);
  }
  return true;
}

}  // namespace

Connection::Connection(ConnectionOwner& owner, int id, TransferSockets& sockets, BufferPool& pool)
    : sink(pool), owner_(owner), id_(id), sockets_(sockets), easy_(curl_easy_init()) {
  if (!easy_)
    throw std::bad_alloc();
  curl_easy_setopt(easy_.get(), CURLOPT_SOCKOPTFUNCTION, &TransferSockets::OnOpen);
  curl_easy_setopt(easy_.get(), CURLOPT_SOCKOPTDATA, &sockets_);
}

void Connection::Arm(const Request& request, const EngineConfig& config) {
  request_ = request;
  headers_ = {};
  piece = -1;
  pos = request.start;
  bytesThisRequest = 0;
  answerEnd = INT64_MAX;
  validated = false;
  verdict = Verdict::None;
  paused = false;
  started_ = std::chrono::steady_clock::now();
  socket_.reset();
  bodyBytes_ = 0;
  headerBytes_ = 0;
  headersEnded_ = false;

  CURL* h = easy_.get();
  curl_easy_setopt(h, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // One TCP connection per segment; HTTP/2 would multiplex them into one.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, config.receiveBufferSize);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, config.stallSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, config.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!config.caBundle.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, config.caBundle.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_REFERER,
                   request_.referer.empty() ? nullptr : request_.referer.c_str());
  curl_easy_setopt(h, CURLOPT_COOKIE, request_.cookie.empty() ? nullptr : request_.cookie.c_str());
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(h, CURLOPT_NOBODY, request.infoOnly ? 1L : 0L);
  if (!request.infoOnly)
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);

  if (request.sendRange && !request.infoOnly) {
    rangeText_ = std::to_string(request.start) + "-";
    if (request.endInclusive >= 0)
      rangeText_ += std::to_string(request.endInclusive);
    curl_easy_setopt(h, CURLOPT_RANGE, rangeText_.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
  }
  extraHeaders_.reset();
  if (!request.ifRange.empty()) {
    std::string line = "If-Range: " + request.ifRange;
    extraHeaders_.reset(curl_slist_append(nullptr, line.c_str()));
    if (!extraHeaders_)
      throw std::bad_alloc();
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, extraHeaders_.get());

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Connection::WriteCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Connection::HeaderCallback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_PRIVATE, this);
}

long Connection::ResponseCode() const {
  long code = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::int64_t Connection::ContentLength() const {
  curl_off_t n = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &n) != CURLE_OK)
    return -1;
  return n;
}

std::string Connection::RedirectUrl() const {
  // libcurl only works this out once the transfer is done; the body's first
  // bytes come earlier.
  return ResolveUrl(request_.url, headers_.location);
}

std::string Connection::EffectiveUrl() const {
  char* url = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url);
  return url ? url : request_.url;
}

double Connection::BytesPerSecond(std::chrono::steady_clock::time_point now) const {
  // A request shorter than 50 ms counts as 50 ms: a low estimate rather
  // than none, or a fast link would be asked in first-size chunks forever.
  if (bytesThisRequest == 0)
    return 0;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  return static_cast<double>(bytesThisRequest) / std::max(seconds, 0.05);
}

// Nothing may be thrown through libcurl: a failure ends the request, and
// the owner learns why when libcurl reports it done.
std::size_t Connection::WriteCallback(char* data, std::size_t size, std::size_t n, void* self) {
  auto* c = static_cast<Connection*>(self);
  try {
    const std::size_t taken = c->owner_.OnBody(*c, data, size * n);
    if (taken == size * n) {
      c->bodyBytes_ += static_cast<std::int64_t>(taken);
      c->AckIfEnding();
    }
    return taken;
  } catch (...) {
    c->verdict = Verdict::Internal;
    return 0;
  }
}

// A server that corks its answers or leaves Nagle on holds an answer's last
// short segment until the one before it is ACKed, and the kernel delays our
// ACKs once a kept-alive connection looks like a dialogue: a request sent
// right after the last answer. Each bounded request then lost 40 ms at its
// end, and a 16 MiB download from a server that corks took twice as long.
// TCP_QUICKACK sends the ACK now and leaves the dialogue mode.
void Connection::AckIfEnding() {
  const std::int64_t length = ContentLength();
  const std::int64_t left = length - bodyBytes_;
  if (length < 0 || left <= 0 || left > kPromptAckTail)
    return;
  if (!socket_)
    socket_ = sockets_.Find(easy_.get());
  if (*socket_ == CURL_SOCKET_BAD)
    return;
  const int on = 1;
  setsockopt(*socket_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

std::size_t Connection::HeaderCallback(char* data, std::size_t size, std::size_t n, void* self) {
  auto* c = static_cast<Connection*>(self);
  try {
    return c->ReadHeader(std::string_view(data, size * n));
  } catch (...) {
    c->verdict = Verdict::Internal;
    return 0;
  }
}

std::size_t Connection::ReadHeader(std::string_view line) {
  headerBytes_ += static_cast<std::int64_t>(line.size());
  if (headerBytes_ > kMaxHeaderBytes) {
    verdict = Verdict::HeadersTooLarge;
    return 0;
  }
  // Every response of a redirect chain starts over with its status line.
  if (line.starts_with("HTTP/")) {
    headers_ = {};
    headersEnded_ = false;
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    headersEnded_ = true;
    return line.size();
  }
  // The headers kept, each as its text.
  static constexpr std::pair<std::string_view, std::string ResponseHeaders::*> kKept[] = {
      {"content-range", &ResponseHeaders::contentRange},
      {"etag", &ResponseHeaders::etag},
      {"last-modified", &ResponseHeaders::lastModified},
      {"retry-after", &ResponseHeaders::retryAfter},
      {"location", &ResponseHeaders::location},
      {"content-encoding", &ResponseHeaders::contentEncoding},
  };
  std::string_view value;
  for (const auto& [name, field] : kKept) {
    if (HeaderIs(line, name, value)) {
      headers_.*field = value;
      return line.size();
    }
  }
  if (HeaderIs(line, "accept-ranges", value))
    headers_.acceptRanges = value == "bytes";
  return line.size();
}

}  // namespace kavrin::engine
