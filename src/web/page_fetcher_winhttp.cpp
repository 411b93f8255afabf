// FetchWebPage on WinHTTP: a root, connection and request handle per
// request, opened for synchronous use on the caller's thread and closed
// before it returns; certificates are checked against the system's store.
// Redirects are followed here, hop by hop, with WinHTTP's own following off:
// at most 10, only to http and https, never from https down to http, and the
// server credentials only to the host they were given for; 301 and 302 turn
// a POST into a GET, 303 anything but HEAD. A redirect that is not followed
// is the answer.
#include "web/page_fetcher.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "text/code_page.h"
#include "text/utf16_text.h"
#include "web/fetch_finish.h"
#include "web/request_headers.h"

namespace kavrin {
namespace {

// An open WinHTTP handle, closed on destruction.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_)
      WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  InternetHandle& operator=(HINTERNET handle) {
    if (handle_)
      WinHttpCloseHandle(handle_);
    handle_ = handle;
    return *this;
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

std::wstring Wide(std::string_view text) {
  std::u16string units = GbkToU16(text);
  return std::wstring(units.begin(), units.end());
}

struct RequestTarget {
  std::wstring scheme;
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::wstring path;  // what the request line asks for
};

// Blanks and non-ASCII characters behind the host go out percent-encoded as
// UTF-8; a fragment is never sent.
std::wstring RequestPath(std::wstring_view path, std::wstring_view extra) {
  if (path.empty())
    return L"/";
  std::wstring whole(path);
  whole += extra.substr(0, extra.find(L'#'));
  std::u16string units(whole.begin(), whole.end());
  std::string utf8 = Utf16ToMultiByte(Utf16Bytes(units, true), kCodePageUtf8);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == ' ') {
      out += L'%';
      out += static_cast<wchar_t>(kHex[byte >> 4]);
      out += static_cast<wchar_t>(kHex[byte & 0x0F]);
    } else {
      out += static_cast<wchar_t>(byte);
    }
  }
  return out;
}

std::optional<RequestTarget> CrackUrl(const std::wstring& wide) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::nullopt;
  RequestTarget target;
  target.scheme.assign(parts.lpszScheme, parts.dwSchemeLength);
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  if (target.host.empty())
    return std::nullopt;
  target.port = parts.nPort;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.path = RequestPath(std::wstring_view(parts.lpszUrlPath, parts.dwUrlPathLength),
                            std::wstring_view(parts.lpszExtraInfo, parts.dwExtraInfoLength));
  return target;
}

constexpr int kMaxRedirects = 10;

const wchar_t* MethodName(std::int32_t verb) {
  switch (verb) {
    case 1:
      return L"POST";
    case 2:
      return L"HEAD";
    case 3:
      return L"PUT";
    default:
      return L"GET";
  }
}

bool SetDword(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// Basic, only when both halves are given.
bool SetCredentials(HINTERNET request, DWORD target, const std::string& user,
                    const std::string& password) {
  if (user.empty() || password.empty())
    return true;
  return WinHttpSetCredentials(request, target, WINHTTP_AUTH_SCHEME_BASIC, Wide(user).c_str(),
                               Wide(password).c_str(), nullptr) != FALSE;
}

// The request header block as add-or-replace resolves it, one line per name;
// nullopt when a line is no header.
std::optional<std::wstring> HeaderLines(const FetchOptions& options) {
  auto lines = ApplyHeaderBlock(BuildRequestHeaderBlock(options.extraHeaders, options.cookies));
  if (!lines)
    return std::nullopt;
  std::string block;
  for (const auto& [name, value] : *lines)
    block += name + ": " + value + "\r\n";
  return Wide(block);
}

// The body's bytes until no more are ready; false when a read failed.
bool ReadBody(HINTERNET request, Bytes& body) {
  while (true) {
    DWORD ready = 0;
    if (!WinHttpQueryDataAvailable(request, &ready) || ready < 1)
      return true;
    std::vector<std::uint8_t> buffer(ready);
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), ready, &got))
      return false;
    body.insert(body.end(), buffer.begin(), buffer.begin() + got);
  }
}

std::optional<std::wstring> QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1);
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  return std::wstring(text.data(), size / sizeof(wchar_t));
}

DWORD StatusCode(HINTERNET request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return code;
}

// A merged path without its "." and ".." segments (its query untouched).
std::wstring WithoutDotSegments(const std::wstring& target) {
  std::size_t end = target.find_first_of(L"?#");
  std::wstring path = target.substr(0, end);
  std::vector<std::wstring> kept;
  std::size_t begin = 1;  // past the leading "/"
  while (begin <= path.size()) {
    std::size_t slash = std::min(path.find(L'/', begin), path.size());
    std::wstring segment = path.substr(begin, slash - begin);
    bool last = slash == path.size();
    if (segment == L"..") {
      if (!kept.empty())
        kept.pop_back();
      if (last)
        kept.emplace_back();
    } else if (segment == L".") {
      if (last)
        kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    begin = slash + 1;
  }
  std::wstring out;
  for (const auto& segment : kept)
    out += L"/" + segment;
  return (out.empty() ? L"/" : out) + (end == std::wstring::npos ? L"" : target.substr(end));
}

// A Location made absolute against the URL it answered.
std::wstring Resolve(const RequestTarget& from, const std::wstring& location) {
  // Absolute when it starts with a scheme: letters, digits, "+", "-", "."
  // before the first ":", and no "/", "?" or "#" ahead of it.
  std::size_t colon = location.find(L':');
  if (colon != std::wstring::npos && colon > 0 && location.find_first_of(L"/?#") > colon &&
      location.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 L"0123456789+-.") == colon) {
    return location;
  }
  if (location.starts_with(L"//"))
    return from.scheme + L":" + location;
  std::wstring origin = from.scheme + L"://" + from.host + L":" + std::to_wstring(from.port);
  if (location.starts_with(L"/"))
    return origin + WithoutDotSegments(location);
  std::wstring path = from.path.substr(0, from.path.find_first_of(L"?#"));
  if (location.starts_with(L"?"))
    return origin + path + location;
  return origin + WithoutDotSegments(path.substr(0, path.rfind(L'/') + 1) + location);
}

bool SameOrigin(const RequestTarget& a, const RequestTarget& b) {
  return a.scheme == b.scheme && a.port == b.port &&
         CompareStringOrdinal(a.host.c_str(), -1, b.host.c_str(), -1, TRUE) == CSTR_EQUAL;
}

class Fetch {
 public:
  Fetch(const std::string& url, const FetchOptions& options)
      : url_(url), options_(options), verb_(options.verb), body_(options.body.c_str()) {}
  std::string Run();

 private:
  std::optional<FetchFailure> Open(const RequestTarget& target);
  std::optional<FetchFailure> Configure(bool sendCredentials);
  std::optional<FetchFailure> SendAndReceive();
  std::optional<RequestTarget> RedirectTarget(const RequestTarget& from);
  void Close();
  std::string Finish();

  const std::string url_;
  const FetchOptions& options_;
  std::int32_t verb_;
  std::string body_;  // a text ends at its first zero byte
  InternetHandle root_;
  InternetHandle connection_;
  InternetHandle request_;
};

// Request, connection and root, in that order.
void Fetch::Close() {
  request_ = nullptr;
  connection_ = nullptr;
  root_ = nullptr;
}

// Root handle, connection and request, in that order.
std::optional<FetchFailure> Fetch::Open(const RequestTarget& target) {
  Close();
  // The proxy alone, for either scheme: each hop opens its own root handle,
  // so naming the scheme ("http=" + proxy for http) would change nothing, and
  // Wine's WinHTTP takes such a list for a host name.
  std::wstring proxy = Wide(options_.proxy);
  root_ = WinHttpOpen(
      nullptr, proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
      proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
  if (!root_)
    return FetchFailure::kSession;
  connection_ = WinHttpConnect(root_.get(), target.host.c_str(), target.port, 0);
  if (!connection_)
    return FetchFailure::kConnection;
  request_ = WinHttpOpenRequest(connection_.get(), MethodName(verb_), target.path.c_str(), nullptr,
                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                target.secure ? WINHTTP_FLAG_SECURE : 0);
  if (!request_)
    return FetchFailure::kRequest;
  return std::nullopt;
}

// The setting steps in order; the first that fails, or nothing.
std::optional<FetchFailure> Fetch::Configure(bool sendCredentials) {
  const int t = FetchTimeoutMs(options_.timeoutSeconds);
  // The wait for the response headers has a limit of its own (90 s unless
  // set): it gets t as well.
  if (!WinHttpSetTimeouts(request_.get(), t, t, t, t) ||
      !SetDword(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(t))) {
    return FetchFailure::kTimeouts;
  }
  if (sendCredentials && !SetCredentials(request_.get(), WINHTTP_AUTH_TARGET_SERVER,
                                         options_.userName, options_.password)) {
    return FetchFailure::kServerCredentials;
  }
  if (!SetCredentials(request_.get(), WINHTTP_AUTH_TARGET_PROXY, options_.proxyUserName,
                      options_.proxyPassword)) {
    return FetchFailure::kProxyCredentials;
  }
  // WinHTTP neither keeps nor sends cookies of its own, supplied ones or not:
  // only the Cookie line of the header block goes out.
  if (!SetDword(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES))
    return FetchFailure::kCookieOption;
  if (!SetDword(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS))
    return FetchFailure::kRedirectOption;
  auto headers = HeaderLines(options_);
  if (!headers || !WinHttpAddRequestHeaders(
                      request_.get(), headers->c_str(), static_cast<DWORD>(headers->size()),
                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return FetchFailure::kHeaders;
  }
  return std::nullopt;
}

std::optional<FetchFailure> Fetch::SendAndReceive() {
  auto length = static_cast<DWORD>(body_.size());
  if (!WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          length ? body_.data() : WINHTTP_NO_REQUEST_DATA, length, length, 0)) {
    return FetchFailure::kSend;
  }
  if (!WinHttpReceiveResponse(request_.get(), nullptr))
    return FetchFailure::kReceive;
  return std::nullopt;
}

// Where the answer sends us, when that redirect is to be followed.
std::optional<RequestTarget> Fetch::RedirectTarget(const RequestTarget& from) {
  DWORD code = StatusCode(request_.get());
  if (options_.noRedirect ||
      (code != 301 && code != 302 && code != 303 && code != 307 && code != 308)) {
    return std::nullopt;
  }
  auto location = QueryText(request_.get(), WINHTTP_QUERY_LOCATION);
  if (!location || location->empty())
    return std::nullopt;
  auto next = CrackUrl(Resolve(from, *location));
  if (!next || (from.secure && !next->secure))
    return std::nullopt;
  if ((code == 303 && verb_ != 2) || ((code == 301 || code == 302) && verb_ == 1)) {
    verb_ = 0;
    body_.clear();
  }
  return next;
}

// Read, headers; then the shared steps.
std::string Fetch::Finish() {
  Bytes received;
  if (!ReadBody(request_.get(), received) && options_.statusText)
    *options_.statusText = FetchErrorText(static_cast<int>(FetchFailure::kRead));
  auto headers = QueryText(request_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF);
  if (!headers) {
    PumpMessages(options_);
    return {};
  }
  return FinishFetch(options_, U16ToGbk(std::u16string(headers->begin(), headers->end())),
                     received);
}

std::string Fetch::Run() {
  if (!WinHttpCheckPlatform())
    return ReportFailure(options_, FetchFailure::kPlatform);
  auto target = CrackUrl(Wide(url_));
  if (!target)
    return ReportFailure(options_, FetchFailure::kUrl);
  const RequestTarget first = *target;
  for (int redirects = 0;; ++redirects) {
    if (auto failed = Open(*target))
      return ReportFailure(options_, *failed);
    if (auto failed = Configure(SameOrigin(*target, first)))
      return ReportFailure(options_, *failed);
    if (auto failed = SendAndReceive())
      return ReportFailure(options_, *failed);
    auto next = redirects < kMaxRedirects ? RedirectTarget(*target) : std::nullopt;
    if (!next)
      return Finish();
    target = std::move(next);
  }
}

}  // namespace

std::string FetchWebPage(const std::string& url, const FetchOptions& options) {
  return Fetch(url, options).Run();
}

}  // namespace kavrin
