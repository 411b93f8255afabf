/*
 * Turns an armed request into a RunSpec, starts a detached thread on it, and feeds what that
 * thread posts back to the connection. Arm comes before Start, which reads the request and buffer
 * size it set. Perform then empties the inbox and Deliver routes each event: headers and body go
 * to the connection, which acknowledges them so that the thread reads on, and Done goes to the
 * owner. A request ends early in two ways: Stop detaches the run, so its later events are dropped,
 * while EndHere queues a Done that the owner still hears.
 */
#include "winhttp_transport.h"

#include <cctype>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "trace.h"
#include "url_parts.h"
#include "winhttp_results.h"

namespace kavrin::engine {

namespace {

constexpr const wchar_t* kUserAgent = L"Kavrin/0.1";
// Connections of all tasks to one server; the engine itself keeps to fewer.
constexpr DWORD kConnsPerServer = 64;

// The cast is unchecked, so every connection passed to the transport must be one that
// NewConnection made.
WinHttpConnection& Of(Connection& c) {
  return static_cast<WinHttpConnection&>(c);
}

// The URL and header values are bytes; WinHTTP takes them one unit each.
std::wstring Widen(std::string_view s) {
  return std::wstring(s.begin(), s.end());
}

// Decodes only complete escapes: "a%3Ab" gives "a:b", while a stray "%" as in "100%" and a "+"
// stay as they are. The digit checks also keep std::stoi from throwing.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with "=" for each missing
// byte: "a:b" gives "YTpi" and "a:" gives "YTo=".
std::string Base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size())
      n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size())
      n |= static_cast<unsigned char>(in[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < in.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// WinHttpCrackUrl leaves its parts as pointers into the URL without a terminator, so the length
// decides where one ends; a missing part has a null pointer and becomes empty.
std::wstring Part(const wchar_t* text, DWORD length) {
  return text ? std::wstring(text, length) : std::wstring();
}

// The request's header lines, as libcurl would send them for it.
std::wstring HeaderLines(const Request& r, const std::wstring& user, const std::wstring& password) {
  std::string lines;
  // A negative endInclusive leaves the range open: start 500 with -1 gives "bytes=500-", with 999
  // "bytes=500-999".
  if (r.sendRange && !r.infoOnly) {
    lines += "Range: bytes=" + std::to_string(r.start) + "-";
    if (r.endInclusive >= 0)
      lines += std::to_string(r.endInclusive);
    lines += "\r\n";
  }
  if (!r.ifRange.empty())
    lines += "If-Range: " + r.ifRange + "\r\n";
  if (!r.referer.empty())
    lines += "Referer: " + r.referer + "\r\n";
  if (!r.cookie.empty())
    lines += "Cookie: " + r.cookie + "\r\n";
  if (!user.empty()) {
    // Credentials in the link go out at once, as Basic, as libcurl does.
    const std::string pair = PercentDecoded(std::string(user.begin(), user.end())) + ":" +
                             PercentDecoded(std::string(password.begin(), password.end()));
    lines += "Authorization: Basic " + Base64(pair) + "\r\n";
  }
  return Widen(lines);
}

// What r asks in WinHTTP's terms; nothing, with the reason, when WinHTTP
// cannot ask it.
std::optional<RunSpec> SpecOf(const Request& r, DWORD bufferSize, TransferResult& why) {
  const auto scheme = SchemeOf(r.url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) {
    why = scheme ? TransferResult::UnsupportedScheme : TransferResult::BadUrl;
    return std::nullopt;
  }
  // The fragment is the client's own, never sent.
  const std::wstring url = Widen(std::string_view(r.url).substr(0, r.url.find('#')));
  URL_COMPONENTS u{};
  u.dwStructSize = sizeof u;
  // A length of -1 with a null pointer asks for a pointer into url and its length instead of a
  // copy. The parts are therefore valid only while url lives, and Part copies them into the spec.
  u.dwHostNameLength = u.dwUrlPathLength = u.dwExtraInfoLength = static_cast<DWORD>(-1);
  u.dwUserNameLength = u.dwPasswordLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &u)) {
    why = ClassifyWinHttpError(GetLastError());
    return std::nullopt;
  }
  RunSpec s;
  s.host = Part(u.lpszHostName, u.dwHostNameLength);
  // An IPv6 literal loses its brackets: "[::1]" becomes "::1".
  if (s.host.size() > 2 && s.host.front() == L'[' && s.host.back() == L']')
    s.host = s.host.substr(1, s.host.size() - 2);
  s.port = u.nPort;
  s.secure = u.nScheme == INTERNET_SCHEME_HTTPS;
  s.path = Part(u.lpszUrlPath, u.dwUrlPathLength) + Part(u.lpszExtraInfo, u.dwExtraInfoLength);
  if (s.path.empty())
    s.path = L"/";
  s.headers = HeaderLines(r, Part(u.lpszUserName, u.dwUserNameLength),
                          Part(u.lpszPassword, u.dwPasswordLength));
  s.head = r.infoOnly;
  s.bufferSize = bufferSize;
  return s;
}

// Run threads are not waited for when the transport ends (a call blocked
// on a stalled server returns only at the stall limit, and closing its
// handle does not wake it under Wine), so this library stays loaded under
// them until the process ends.
void KeepThisLibraryLoaded() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          reinterpret_cast<LPCWSTR>(&KeepThisLibraryLoaded), &self)) {
    throw std::runtime_error("winhttp: this library cannot be kept loaded");
  }
}

bool Exited(Run& r) {
  std::lock_guard lock(r.mutex);
  return r.exited;
}

// The flag changes under the mutex, so a thread about to wait on the condition cannot miss it
// between its test and its sleep. Cancel follows the same pattern.
void Ack(Run& r) {
  {
    std::lock_guard lock(r.mutex);
    r.taken = true;
  }
  r.changed.notify_all();
}

void Cancel(Run& r) {
  {
    std::lock_guard lock(r.mutex);
    r.cancelled = true;
  }
  r.changed.notify_all();
}

}  // namespace

WinHttpConnection::WinHttpConnection(ConnectionOwner& owner, int id, BufferPool& pool,
                                     WinHttpTransport& transport)
    : Connection(owner, id, pool), transport_(transport) {}

// Uses transport_, so the transport must outlive its connections. Stop also clears the run's
// pointer to this object, which events still queued would otherwise follow.
WinHttpConnection::~WinHttpConnection() {
  transport_.Stop(*this);
}

void WinHttpConnection::Arm(const Request& request, const EngineConfig& config) {
  Reset(request);
  bufferSize_ = static_cast<DWORD>(config.receiveBufferSize);
  status_ = 0;
  length_ = -1;
  firstByteSeconds_ = 0;
  held_.clear();
}

// Passes the block on line by line, each with its "\n"; a last line without one goes as it is. An
// empty block, a line not taken whole or an exception gives false, and Deliver then ends the
// request as Aborted.
bool WinHttpConnection::TakeHeaders(const RunEvent& e) {
  status_ = e.status;
  length_ = e.length;
  firstByteSeconds_ = e.firstByteSeconds;
  try {
    std::string_view block = e.bytes;
    if (block.empty())
      return false;
    while (!block.empty()) {
      const std::size_t end = block.find('\n');
      const std::string_view line = block.substr(0, end == std::string_view::npos ? end : end + 1);
      block.remove_prefix(line.size());
      if (TakeHeaderLine(line) != line.size())
        return false;
    }
    return true;
  } catch (...) {
    SetVerdict(Verdict::Internal);
    return false;
  }
}

// Offers the held piece to the connection, both on arrival and again on Resume. The thread is
// acknowledged only after the whole piece is taken, which is what stops its reading during a
// pause.
bool WinHttpConnection::TakeHeldBody() {
  std::size_t taken = 0;
  try {
    taken = TakeBody(held_.data(), held_.size());
  } catch (...) {
    SetVerdict(Verdict::Internal);
    return false;
  }
  // Must be tested before the size: a pause is not a short take, and would otherwise end the
  // request.
  if (taken == kPauseBody)
    return true;  // held until resumed
  if (taken != held_.size())
    return false;
  held_.clear();
  if (run_)
    Ack(*run_);
  return true;
}

bool PrepareTransports() {
  return true;
}

std::unique_ptr<Transport> MakeTransport(const EngineConfig& config) {
  return std::make_unique<WinHttpTransport>(config);
}

WinHttpTransport::WinHttpTransport(const EngineConfig& config)
    : shared_(std::make_shared<RunShared>()) {
  shared_->session.reset(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  const HINTERNET session = shared_->session.get();
  if (!session)
    throw std::bad_alloc();
  const int connectMs = static_cast<int>(config.connectTimeoutSeconds * 1000);
  // The connect limit covers both name resolution and connecting, the stall limit both sending and
  // receiving. WinHTTP takes milliseconds, and 0 as no limit.
  const int stallMs = static_cast<int>(config.stallSeconds * 1000);
  WinHttpSetTimeouts(session, connectMs, connectMs, stallMs, stallMs);
  DWORD conns = kConnsPerServer;
  WinHttpSetOption(session, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &conns, sizeof conns);
  if (!config.caBundle.empty())
    Trace("winhttp: the trust store is the system's; KAVRIN_CA_BUNDLE is not read here");
}

WinHttpTransport::~WinHttpTransport() {
  // Each thread ends alone at its next step; none is waited for.
  for (auto& run : runs_)
    Cancel(*run);
}

std::unique_ptr<Connection> WinHttpTransport::NewConnection(ConnectionOwner& owner, int id,
                                                            BufferPool& pool) {
  return std::make_unique<WinHttpConnection>(owner, id, pool, *this);
}

// True means that an end will be reported through Perform, even for a URL that cannot be asked;
// false means that an exception kept the run from starting and nothing will follow.
bool WinHttpTransport::Start(Connection& connection) {
  WinHttpConnection& c = Of(connection);
  Stop(c);
  TransferResult why = TransferResult::Ok;
  std::optional<RunSpec> spec = SpecOf(c.request(), c.bufferSize_, why);
  try {
    // A refused request gets a Run too, with an empty spec, because EndHere needs one to carry its
    // Done event.
    auto run = std::make_shared<Run>(spec ? std::move(*spec) : RunSpec{});
    run->connection = &c;
    c.run_ = run;
    c.inTransport = true;
    // This run stays out of runs_: it has no thread to set exited, so ForgetExited would keep it
    // forever.
    if (!spec) {
      EndHere(c, why);
      return true;
    }
    // Runs once, at the first start that gets here; if it throws, the static stays uninitialised
    // and the next start tries again.
    static const bool kept = (KeepThisLibraryLoaded(), true);
    static_cast<void>(kept);
    // Recorded before the thread exists, so a failing push_back cannot leave a running thread that
    // the destructor does not know to cancel.
    runs_.push_back(run);
    try {
      // The thread owns copies of both pointers and captures neither the transport nor the
      // connection, since either may be gone before it finishes.
      std::thread([run, shared = shared_] {
        ExecuteRun(run, shared->inbox, shared->session.get());
      }).detach();
    } catch (...) {
      runs_.pop_back();
      throw;
    }
    return true;
  } catch (...) {
    Trace("winhttp: conn %d not started: %s", c.id(), WhatFailed());
    Stop(c);
    return false;
  }
}

// May be repeated, and does no harm without a run. The Run itself lives on in runs_, in its thread
// and in queued events; Deliver drops those events because connection is now null.
void WinHttpTransport::Stop(Connection& connection) noexcept {
  WinHttpConnection& c = Of(connection);
  if (c.run_) {
    Cancel(*c.run_);
    c.run_->connection = nullptr;
    c.run_.reset();
  }
  c.held_.clear();
  c.inTransport = false;
}

void WinHttpTransport::Resume(Connection& connection) {
  WinHttpConnection& c = Of(connection);
  // Comes before the held bytes are offered again. With nothing held there is no more to do, as
  // the last piece was already acknowledged.
  c.Resumed();
  if (c.run_ && !c.held_.empty() && !c.TakeHeldBody())
    EndHere(c, TransferResult::Aborted);
}

// Needs a current run. Setting ended makes Deliver drop whatever the thread has posted or still
// posts, its own Done included, so the owner hears one end. Going through the inbox keeps the
// owner from being called inside Start or Resume.
void WinHttpTransport::EndHere(WinHttpConnection& c, TransferResult result) {
  Run& r = *c.run_;
  r.ended = true;
  Cancel(r);
  RunEvent done;
  done.run = c.run_;
  done.kind = RunEvent::Kind::Done;
  done.result = result;
  done.fromLoop = true;
  shared_->inbox.Post(std::move(done));
}

void WinHttpTransport::Deliver(RunEvent& e) {
  Run& r = *e.run;
  WinHttpConnection* c = r.connection;
  if (c == nullptr || (r.ended && !e.fromLoop))
    return;  // stopped, or its end is decided
  switch (e.kind) {
    case RunEvent::Kind::Headers:
      if (!c->TakeHeaders(e))
        return EndHere(*c, TransferResult::Aborted);
      return Ack(r);
    case RunEvent::Kind::Body:
      // Overwrites nothing, because the thread hands over the next piece only after the previous
      // one was acknowledged, and by then held_ is empty.
      c->held_ = std::move(e.bytes);
      if (!c->TakeHeldBody())
        EndHere(*c, TransferResult::Aborted);
      return;
    case RunEvent::Kind::Done:
      break;
  }
  // Set before the owner is called, and r stays valid throughout because the event holds the Run,
  // even if the owner destroys the connection.
  r.ended = true;
  // The owner outlives the call; the connection may not.
  ConnectionOwner& owner = c->owner();
  try {
    owner.OnTransferDone(*c, e.result);
  } catch (...) {
    owner.OnInternalError(WhatFailed());
  }
}

void WinHttpTransport::Perform() {
  // Works on the batch taken here; an event posted during delivery, such as the Done from EndHere,
  // waits for the next Perform.
  std::vector<RunEvent> events = shared_->inbox.Take();
  for (RunEvent& e : events)
    Deliver(e);
  ForgetExited();
}

void WinHttpTransport::ForgetExited() {
  // A cancelled run remains listed until its thread reports exited, which on a stalled server can
  // be much later.
  std::erase_if(runs_, [](const std::shared_ptr<Run>& run) { return Exited(*run); });
}

void WinHttpTransport::Wait(std::optional<std::chrono::milliseconds> timeout) {
  shared_->inbox.Wait(timeout);
}

void WinHttpTransport::Wake() {
  shared_->inbox.Wake();
}

}  // namespace kavrin::engine
