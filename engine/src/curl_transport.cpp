#include "curl_transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include <exception>

#include "curl_results.h"
#include "trace.h"

namespace kavrin::engine {

namespace {

constexpr const char* kProtocols = "http,https,ftp,ftps";
constexpr const char* kUserAgent = "Kavrin/0.1";
// Within this much of an answer's end, every piece read is ACKed at once.
constexpr std::int64_t kPromptAckTail = 1024 * 1024;
// The loop wakes for a socket once this much is waiting: on a slow link,
// waking for every packet cost twice the CPU of a reader of large blocks.
// Kept well under the initial receive buffer, which a larger mark grows
// while clamping the window.
constexpr std::int64_t kLowWater = 32 * 1024;
// Until an answer has brought this much, the loop wakes for every piece:
// a new connection's first flights (ten packets, then twenty) are smaller
// than the mark, and the bytes after the first read waited a round trip.
constexpr std::int64_t kLowWaterAfter = 2 * kLowWater;

CurlConnection& Of(Connection& c) {
  return static_cast<CurlConnection&>(c);
}

}  // namespace

CurlConnection::CurlConnection(ConnectionOwner& owner, int id, TransferSockets& sockets,
                               BufferPool& pool)
    : Connection(owner, id, pool), sockets_(sockets), easy_(curl_easy_init()) {
  if (!easy_)
    throw std::bad_alloc();
  curl_easy_setopt(easy_.get(), CURLOPT_SOCKOPTFUNCTION, &TransferSockets::OnOpen);
  curl_easy_setopt(easy_.get(), CURLOPT_SOCKOPTDATA, &sockets_);
  curl_easy_setopt(easy_.get(), CURLOPT_OPENSOCKETFUNCTION, &CurlConnection::OpenSocket);
  curl_easy_setopt(easy_.get(), CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(easy_.get(), CURLOPT_PREREQFUNCTION, &CurlConnection::BeforeRequest);
  curl_easy_setopt(easy_.get(), CURLOPT_PREREQDATA, this);
}

void CurlConnection::Arm(const Request& request, const EngineConfig& config) {
  // The connection the last answer came on waits in libcurl's cache: shut,
  // it is found dead there and never taken again, by this handle or
  // another. Found by its ends, not by a number that may be reused.
  if (request.freshConnection) {
    if (const curl_socket_t fd = sockets_.Find(easy_.get()); fd != CURL_SOCKET_BAD)
      shutdown(fd, SHUT_RDWR);
  }
  Reset(request);
  socket_.reset();
  lowWater_ = 1;  // a socket kept alive was left at 1 by its last answer
  plain_ = request.url.starts_with("http://");
  // The requests its last answer let start have taken theirs: the rest
  // (or all, after a redirect) would only idle on the server; unless this
  // request makes more ahead too.
  if (warmTo_ && request.warmConnections == 0)
    sockets_.Unwarm(*warmTo_);
  warmTo_.reset();
  triedTo_.clear();
  warmMore_ = request.warmConnections;
  SetFixedOptions(config);
  SetRequestOptions(request);
}

void CurlConnection::SetFixedOptions(const EngineConfig& config) {
  CURL* h = easy_.get();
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
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlConnection::WriteCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlConnection::HeaderCallback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_PRIVATE, this);
}

void CurlConnection::SetRequestOptions(const Request& request) {
  CURL* h = easy_.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_REFERER, request.referer.empty() ? nullptr : request.referer.c_str());
  curl_easy_setopt(h, CURLOPT_COOKIE, request.cookie.empty() ? nullptr : request.cookie.c_str());
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, request.freshConnection ? 1L : 0L);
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
}

long CurlConnection::ResponseCode() const {
  long code = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::int64_t CurlConnection::ContentLength() const {
  curl_off_t n = -1;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &n) != CURLE_OK)
    return -1;
  return n;
}

std::int64_t CurlConnection::FileTime() const {
  curl_off_t when = -1;
  curl_easy_getinfo(easy_.get(), CURLINFO_FILETIME_T, &when);
  return when;
}

double CurlConnection::FirstByteSeconds() const {
  curl_off_t sent = 0;
  curl_off_t first = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &sent) != CURLE_OK ||
      curl_easy_getinfo(easy_.get(), CURLINFO_STARTTRANSFER_TIME_T, &first) != CURLE_OK ||
      first <= sent)
    return 0;
  return static_cast<double>(first - sent) / 1e6;
}

std::string CurlConnection::EffectiveUrl() const {
  char* url = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url);
  return url ? url : request().url;
}

// Nothing may be thrown through libcurl: a failure ends the request, and
// the owner learns why when libcurl reports it done.
std::size_t CurlConnection::WriteCallback(char* data, std::size_t size, std::size_t n, void* self) {
  auto* c = static_cast<CurlConnection*>(self);
  try {
    const std::size_t taken = c->TakeBody(data, size * n);
    if (taken == kPauseBody)
      return CURL_WRITEFUNC_PAUSE;
    if (taken == size * n)
      c->TuneSocket();
    return taken;
  } catch (...) {
    c->SetVerdict(Verdict::Internal);
    return 0;
  }
}

// A server that corks its answers or leaves Nagle on holds an answer's last
// short segment until the one before it is ACKed, and the kernel delays our
// ACKs once a kept-alive connection looks like a dialogue: a request sent
// right after the last answer. Each bounded request then lost 40 ms at its
// end, and a 16 MiB download from a server that corks took twice as long.
// TCP_QUICKACK sends the ACK now and leaves the dialogue mode.
// The low-water mark never exceeds what the answer has left, so its last
// bytes wake the loop, and is 1 at its start and again at its end, for the
// next answer's headers. Only where the socket carries the body as it is:
// TLS keeps parts of records of its own.
void CurlConnection::TuneSocket() {
  const std::int64_t length = ContentLength();
  if (length < 0)
    return;
  const std::int64_t left = length - bodyBytes();
  const bool ack = left > 0 && left <= kPromptAckTail;
  const bool marked = plain_ && bodyBytes() >= kLowWaterAfter;
  const int lowWater = marked ? static_cast<int>(std::clamp<std::int64_t>(left, 1, kLowWater)) : 1;
  if (!ack && lowWater == lowWater_)
    return;
  if (!socket_)
    socket_ = sockets_.Find(easy_.get());
  if (*socket_ == CURL_SOCKET_BAD)
    return;
  if (lowWater != lowWater_ &&
      setsockopt(*socket_, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater) == 0)
    lowWater_ = lowWater;
  const int on = 1;
  if (ack)
    setsockopt(*socket_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

curl_socket_t CurlConnection::OpenSocket(void* self, curlsocktype purpose,
                                         curl_sockaddr* address) {
  auto* c = static_cast<CurlConnection*>(self);
  if (SocketAddress to; purpose == CURLSOCKTYPE_IPCXN && c->warmMore_ > 0 && AddressOf(*address, to))
    c->triedTo_.push_back(to);
  return c->sockets_.Open(*address);
}

// Once this connection is made, the others open to the address it got
// through to (a proxy's when there is one; of a host with IPv6 and IPv4,
// the family that answered) while its answer is on the way. Not beside its
// own connect: eight handshakes at once into a server's short accept queue
// delayed the first one's by a third of a second.
int CurlConnection::BeforeRequest(void* self, char* peerIp, char*, int peerPort, int) {
  auto* c = static_cast<CurlConnection*>(self);
  if (c->warmMore_ <= 0)
    return CURL_PREREQFUNC_OK;
  for (const SocketAddress& to : c->triedTo_) {
    if (to.Is(peerIp, peerPort)) {
      c->warmTo_ = to;
      c->sockets_.Warm(to, std::exchange(c->warmMore_, 0));
      break;
    }
  }
  return CURL_PREREQFUNC_OK;
}

std::size_t CurlConnection::HeaderCallback(char* data, std::size_t size, std::size_t n,
                                           void* self) {
  auto* c = static_cast<CurlConnection*>(self);
  try {
    return c->TakeHeaderLine(std::string_view(data, size * n));
  } catch (...) {
    c->SetVerdict(Verdict::Internal);
    return 0;
  }
}

bool PrepareTransports() {
  return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

std::unique_ptr<Transport> MakeTransport(const EngineConfig&) {
  return std::make_unique<CurlTransport>();
}

CurlTransport::CurlTransport() : multi_(curl_multi_init()) {
  if (!multi_)
    throw std::bad_alloc();
}

std::unique_ptr<Connection> CurlTransport::NewConnection(ConnectionOwner& owner, int id,
                                                         BufferPool& pool) {
  return std::make_unique<CurlConnection>(owner, id, sockets_, pool);
}

bool CurlTransport::Start(Connection& c) {
  if (curl_multi_add_handle(multi_.get(), Of(c).easy()) != CURLM_OK)
    return false;
  c.inTransport = true;
  return true;
}

void CurlTransport::Stop(Connection& c) noexcept {
  if (c.inTransport)
    curl_multi_remove_handle(multi_.get(), Of(c).easy());
  c.inTransport = false;
}

void CurlTransport::Resume(Connection& c) {
  c.Resumed();
  curl_easy_pause(Of(c).easy(), CURLPAUSE_CONT);  // may hand the held data over at once
}

void CurlTransport::Perform() {
  CURLM* multi = multi_.get();
  int running = 0;
  curl_multi_perform(multi, &running);
  sockets_.DropStale();
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg != CURLMSG_DONE)
      continue;
    CURL* easy = m->easy_handle;
    const CURLcode code = m->data.result;
    CurlConnection* c = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &c);
    if (c == nullptr) {
      curl_multi_remove_handle(multi, easy);
      continue;
    }
    // The owner outlives the call; the connection may not.
    ConnectionOwner& owner = c->owner();
    try {
      owner.OnTransferDone(*c, ClassifyCurlResult(code));
    } catch (...) {
      owner.OnInternalError(WhatFailed());
    }
  }
}

// libcurl shortens the wait to its own next timer (time-outs, stalls).
// Connections opened ahead that nobody took are closed by Perform once stale
// or gone: while there are any, the wait is a second at most.
void CurlTransport::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::int64_t ms = timeout ? timeout->count() : INT_MAX;
  if (sockets_.HasWarm())
    ms = std::min<std::int64_t>(ms, 1000);
  curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)),
                  nullptr);
}

void CurlTransport::Wake() {
  // The one call here that another thread may make. If no Wait is running, the wakeup makes the
  // next one return at once.
  curl_multi_wakeup(multi_.get());
}

}  // namespace kavrin::engine
