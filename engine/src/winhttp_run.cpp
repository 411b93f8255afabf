#include "winhttp_run.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "winhttp_results.h"

namespace kavrin::engine {

namespace {

// Done before anything is read: nothing of the connection survives a
// cancelled request.
bool Cancelled(Run& r) {
  std::lock_guard lock(r.mutex);
  return r.cancelled;
}

// Hands e to the loop and waits until it is taken; false when cancelled.
bool HandOver(Run& r, Inbox& inbox, RunEvent e) {
  {
    std::lock_guard lock(r.mutex);
    if (r.cancelled)
      return false;
    r.taken = false;
  }
  inbox.Post(std::move(e));
  std::unique_lock lock(r.mutex);
  r.changed.wait(lock, [&] { return r.taken || r.cancelled; });
  return !r.cancelled;
}

// Header text is bytes: each unit below 256 is one byte, as sent.
std::string Narrow(const std::wstring& w) {
  std::string out(w.size(), '\0');
  std::transform(w.begin(), w.end(), out.begin(),
                 [](wchar_t c) { return c < 0x100 ? static_cast<char>(c) : '?'; });
  return out;
}

std::wstring QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
    return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

RunEvent HeadersOf(HINTERNET request) {
  RunEvent e;
  e.kind = RunEvent::Kind::Headers;
  e.bytes = Narrow(QueryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF));
  DWORD status = 0;
  DWORD size = sizeof status;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    e.status = static_cast<long>(status);
  const std::string length = Narrow(QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH));
  std::int64_t n = -1;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
  if (ec == std::errc() && end == length.data() + length.size() && n >= 0)
    e.length = n;
  return e;
}

// The request's own settings: nothing done behind the engine's back.
void SetRequestOptions(HINTERNET request) {
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  DWORD off = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
}

// Opens and sends; the error when either fails.
DWORD Send(Run& r, HINTERNET connect, Internet& request) {
  const RunSpec& s = r.spec;
  request.reset(WinHttpOpenRequest(connect, s.head ? L"HEAD" : L"GET", s.path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   s.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request)
    return GetLastError();
  if (Cancelled(r))
    return ERROR_WINHTTP_OPERATION_CANCELLED;
  SetRequestOptions(request.get());
  if (!s.headers.empty() &&
      !WinHttpAddRequestHeaders(request.get(), s.headers.c_str(), static_cast<DWORD>(-1L),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return GetLastError();
  }
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

// Reads the body piece by piece; how it ended.
TransferResult ReadBody(const std::shared_ptr<Run>& run, Inbox& inbox, HINTERNET request,
                        std::int64_t length) {
  Run& r = *run;
  std::int64_t got = 0;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available))
      return Cancelled(r) ? TransferResult::Aborted : ClassifyWinHttpError(GetLastError());
    if (available == 0)
      return length >= 0 && got < length ? TransferResult::BodyCut : TransferResult::Ok;
    RunEvent e;
    e.kind = RunEvent::Kind::Body;
    e.bytes.resize(std::min(available, r.spec.bufferSize));
    DWORD read = 0;
    if (!WinHttpReadData(request, e.bytes.data(), static_cast<DWORD>(e.bytes.size()), &read))
      return Cancelled(r) ? TransferResult::Aborted : ClassifyWinHttpError(GetLastError());
    if (read == 0)
      return length >= 0 && got < length ? TransferResult::BodyCut : TransferResult::Ok;
    e.bytes.resize(read);
    got += read;
    e.run = run;
    if (!HandOver(r, inbox, std::move(e)))
      return TransferResult::Aborted;
  }
}

TransferResult Execute(const std::shared_ptr<Run>& run, Inbox& inbox, HINTERNET session) {
  Run& r = *run;
  Internet connect(WinHttpConnect(session, r.spec.host.c_str(), r.spec.port, 0));
  if (!connect)
    return ClassifyWinHttpError(GetLastError());
  Internet request;
  const auto sent = std::chrono::steady_clock::now();
  if (DWORD err = Send(r, connect.get(), request); err != ERROR_SUCCESS)
    return Cancelled(r) ? TransferResult::Aborted : ClassifyWinHttpError(err);
  RunEvent headers = HeadersOf(request.get());
  headers.run = run;
  // Opening the connection counts too on a new one: near enough for sizing.
  headers.firstByteSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  const std::int64_t length = r.spec.head ? -1 : headers.length;
  if (!HandOver(r, inbox, std::move(headers)))
    return TransferResult::Aborted;
  return r.spec.head ? TransferResult::Ok : ReadBody(run, inbox, request.get(), length);
}

}  // namespace

void Inbox::Post(RunEvent e) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  changed_.notify_all();
}

std::vector<RunEvent> Inbox::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

void Inbox::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return woken_ || !events_.empty(); };
  if (timeout)
    changed_.wait_for(lock, *timeout, ready);
  else
    changed_.wait(lock, ready);
  // Only a wait clears a wake: one that came while the loop was busy (after
  // it looked at its commands, before this) ends this wait at once.
  woken_ = false;
}

void Inbox::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
}

void ExecuteRun(const std::shared_ptr<Run>& run, Inbox& inbox, HINTERNET session) {
  RunEvent done;
  done.kind = RunEvent::Kind::Done;
  try {
    done.result = Execute(run, inbox, session);
  } catch (...) {
    done.result = TransferResult::OutOfMemory;  // only allocations throw here
  }
  done.run = run;
  inbox.Post(std::move(done));
  std::lock_guard lock(run->mutex);
  run->exited = true;
}

}  // namespace kavrin::engine
