// FetchWebPage on libcurl: one easy handle per call, synchronous.
#include "web/page_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "text/code_page.h"
#include "text/text_rules.h"
#include "text/utf16_text.h"
#include "web/c_handle.h"
#include "web/fetch_finish.h"
#include "web/request_headers.h"
#include "web/response_headers.h"

namespace kavrin {
namespace {

using Clock = std::chrono::steady_clock;

bool PlatformUsable() {
  static std::once_flag once;
  static bool usable = false;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    bool http = false;
    bool https = false;
    for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p) {
      http = http || std::string_view(*p) == "http";
      https = https || std::string_view(*p) == "https";
    }
    usable = http && https;
  });
  return usable;
}

std::string ToUtf8(std::string_view text) {
  return Utf16ToMultiByte(GbkToUtf16(text), kCodePageUtf8);
}

struct RequestUrl {
  std::string url;  // UTF-8, what libcurl requests
  bool secure = false;
};

// An absolute http or https URL with a host. A URL without a path asks for
// "/" and sends no query; user and password inside the URL play no part.
std::optional<RequestUrl> SplitUrl(std::string_view text) {
  std::string utf8 = ToUtf8(text);
  std::size_t schemeEnd = utf8.find("://");
  if (schemeEnd == std::string::npos)
    return std::nullopt;
  std::string_view scheme = std::string_view(utf8).substr(0, schemeEnd);
  RequestUrl result;
  if (SameText(scheme, "https", true)) {
    result.secure = true;
  } else if (!SameText(scheme, "http", true)) {
    return std::nullopt;
  }
  std::size_t authorityEnd = utf8.find_first_of("/?#", schemeEnd + 3);
  bool pathEmpty = authorityEnd == std::string::npos || utf8[authorityEnd] != '/';
  if (authorityEnd != std::string::npos) {
    // Blanks and non-ASCII bytes behind the host go out percent-encoded.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded = utf8.substr(0, authorityEnd);
    for (std::size_t i = authorityEnd; i < utf8.size(); ++i) {
      auto byte = static_cast<unsigned char>(utf8[i]);
      if (byte >= 0x80 || byte == ' ') {
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0x0F];
      } else {
        encoded += static_cast<char>(byte);
      }
    }
    utf8 = std::move(encoded);
  }

  CHandle<CURLU, curl_url_cleanup> parts(curl_url());
  if (!parts)
    return std::nullopt;
  if (curl_url_set(parts.get(), CURLUPART_URL, utf8.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  char* host = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    return std::nullopt;
  CHandle<char, curl_free> hostOwner(host);
  if (!host || !*host)
    return std::nullopt;
  curl_url_set(parts.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parts.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parts.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(parts.get(), CURLUPART_FRAGMENT, nullptr, 0);
  if (pathEmpty) {
    curl_url_set(parts.get(), CURLUPART_PATH, "/", 0);
    curl_url_set(parts.get(), CURLUPART_QUERY, nullptr, 0);
  }
  char* full = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_URL, &full, 0) != CURLUE_OK || !full) {
    return std::nullopt;
  }
  CHandle<char, curl_free> fullOwner(full);
  result.url = full;
  return result;
}

// What libcurl's callbacks see of one transfer. A transfer may hold several
// responses (proxy tunnels, 1xx, followed redirects); only the latest counts.
struct Transfer {
  std::string headers;  // raw lines of the latest response, each ended by CR LF
  Bytes body;
  int status = 0;
  bool headersComplete = false;
  bool tunnelResponse = false;  // the latest block answered a proxy CONNECT
  bool awaitingResponse = false;
  int requestsSent = 0;
  std::int64_t idleLimitMs = 30000;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t uploaded = 0;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  transfer->lastActivity = Clock::now();
  if (line.starts_with("HTTP/")) {
    transfer->headers.clear();
    transfer->body.clear();
    transfer->headersComplete = false;
    transfer->tunnelResponse = !transfer->awaitingResponse;
    transfer->status = 0;
    std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      int code = 0;
      for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
      }
      transfer->status = code;
    }
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  transfer->headers.append(line);
  transfer->headers += "\r\n";
  if (line.empty()) {
    transfer->headersComplete = true;
    if (!transfer->tunnelResponse && transfer->status >= 200)
      transfer->awaitingResponse = false;
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->lastActivity = Clock::now();
  transfer->body.insert(transfer->body.end(), reinterpret_cast<std::uint8_t*>(data),
                        reinterpret_cast<std::uint8_t*>(data) + size * count);
  return size * count;
}

int OnRequestReady(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->awaitingResponse = true;
  ++transfer->requestsSent;
  transfer->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// The "no data for t ms" limit, counted from the moment a request is ready
// to go; connecting has its own limit.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(user);
  auto now = Clock::now();
  if (uploaded != transfer->uploaded) {
    transfer->uploaded = uploaded;
    transfer->lastActivity = now;
  }
  if (transfer->requestsSent == 0)
    return 0;
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer->lastActivity);
  return idle.count() > transfer->idleLimitMs ? 1 : 0;
}

bool IsFollowedRedirect(const Transfer& transfer, bool follow) {
  static constexpr int kFollowed[] = {300, 301, 302, 303, 307, 308};
  if (!follow || std::find(std::begin(kFollowed), std::end(kFollowed), transfer.status) ==
                     std::end(kFollowed)) {
    return false;
  }
  return ReadResponseHeaders(transfer.headers).location.has_value();
}

// Which step a transfer that libcurl gave up on failed in.
enum class Outcome { kResponse, kBodyCut, kSendFailed, kNoResponse };

Outcome ClassifyFailure(const Transfer& transfer, CURLcode code, bool follow) {
  if (transfer.headersComplete) {
    if (transfer.tunnelResponse) {
      // The proxy refused the tunnel (407 and the like): that is the answer.
      if (transfer.status >= 300)
        return Outcome::kResponse;
    } else if (transfer.status >= 200 && !IsFollowedRedirect(transfer, follow)) {
      return Outcome::kBodyCut;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && transfer.status >= 300) {
      // A redirect we will not follow (https down to http, another scheme):
      // the server did answer, with the 3xx and its Location.
      return Outcome::kResponse;
    }
  }
  if (transfer.requestsSent == 0)
    return Outcome::kSendFailed;
  if (transfer.requestsSent == 1 && code == CURLE_SEND_ERROR && transfer.headers.empty()) {
    return Outcome::kSendFailed;
  }
  return Outcome::kNoResponse;
}

bool AllTook(std::initializer_list<CURLcode> codes) {
  return std::all_of(codes.begin(), codes.end(), [](CURLcode c) { return c == CURLE_OK; });
}

class Fetch {
 public:
  Fetch(const std::string& url, const FetchOptions& options) : url_(url), options_(options) {}

  std::string Run();

 private:
  void SetStatus(FetchFailure step) {
    if (options_.statusText)
      *options_.statusText = FetchErrorText(static_cast<int>(step));
  }
  std::string Fail(FetchFailure step) { return ReportFailure(options_, step); }

  // The settings of the request, one function per step, in the order of
  // the steps; false when libcurl refused a setting of that step.
  bool OpenSession(CURL* easy);
  bool AimAtHost(CURL* easy, const RequestUrl& request);
  bool PrepareRequest(CURL* easy, Transfer& transfer);
  bool SetTimeouts(CURL* easy, Transfer& transfer);
  bool SetServerCredentials(CURL* easy);
  bool SetProxyCredentials(CURL* easy);
  bool SetRedirects(CURL* easy, const RequestUrl& request);
  bool AddHeaderLines(CURL* easy);
  std::optional<FetchFailure> Configure(CURL* easy, const RequestUrl& request, Transfer& transfer);
  std::string Finish(const Transfer& transfer, bool bodyCut);

  const std::string url_;
  const FetchOptions& options_;
  std::string body_;
  CHandle<curl_slist, curl_slist_free_all> headerList_;
};

// A named proxy or none. An empty proxy string keeps libcurl from taking one
// from the environment; no host bypasses a named proxy.
bool Fetch::OpenSession(CURL* easy) {
  std::string proxy;
  if (!options_.proxy.empty()) {
    proxy = ToUtf8(options_.proxy);
    if (proxy.find("://") == std::string::npos)
      proxy = "http://" + proxy;
  }
  return AllTook({curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str()),
                  curl_easy_setopt(easy, CURLOPT_NOPROXY, ""),
                  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L)});
}

// Host and port from the URL, http and https only.
bool Fetch::AimAtHost(CURL* easy, const RequestUrl& request) {
  return AllTook({curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()),
                  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https")});
}

// Method, body, HTTP/1.1, the path as given, certificate trust, and the
// callbacks that record the transfer.
bool Fetch::PrepareRequest(CURL* easy, Transfer& transfer) {
  body_ = std::string(options_.body.c_str());
  auto sendBody = [&](const char* method) {
    return AllTook(
        {curl_easy_setopt(easy, CURLOPT_POST, 1L),
         curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size())),
         curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.c_str()),
         curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method)});
  };
  bool methodSet = false;
  switch (options_.verb) {
    case 1:
      methodSet = sendBody(nullptr);
      break;
    case 2:
      methodSet = curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
      break;
    case 3:
      methodSet = sendBody("PUT");
      break;
    default:
      methodSet =
          body_.empty() ? curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK : sendBody("GET");
      break;
  }
  if (!methodSet || !AllTook({curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                                               static_cast<long>(CURL_HTTP_VERSION_1_1)),
                              curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L),
                              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
                              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
                              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader),
                              curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer),
                              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody),
                              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer),
                              curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnRequestReady),
                              curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer)})) {
    return false;
  }
  return options_.caFile.empty() ||
         curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caFile.c_str()) == CURLE_OK;
}

// One limit t for resolving plus connecting and for any wait for data.
bool Fetch::SetTimeouts(CURL* easy, Transfer& transfer) {
  const std::int32_t t = FetchTimeoutMs(options_.timeoutSeconds);
  transfer.idleLimitMs = t;
  return AllTook({curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t)),
                  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress),
                  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer),
                  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L)});
}

// Basic, only when both halves are given; for the server or for the proxy.
bool SetBasicCredentials(CURL* easy, const std::string& userName, const std::string& password,
                         CURLoption userOption, CURLoption passwordOption, CURLoption authOption) {
  if (userName.empty() || password.empty())
    return true;
  const std::string user = ToUtf8(userName);
  const std::string secret = ToUtf8(password);
  return AllTook({curl_easy_setopt(easy, userOption, user.c_str()),
                  curl_easy_setopt(easy, passwordOption, secret.c_str()),
                  curl_easy_setopt(easy, authOption, static_cast<long>(CURLAUTH_BASIC))});
}

bool Fetch::SetServerCredentials(CURL* easy) {
  return SetBasicCredentials(easy, options_.userName, options_.password, CURLOPT_USERNAME,
                             CURLOPT_PASSWORD, CURLOPT_HTTPAUTH);
}

bool Fetch::SetProxyCredentials(CURL* easy) {
  return SetBasicCredentials(easy, options_.proxyUserName, options_.proxyPassword,
                             CURLOPT_PROXYUSERNAME, CURLOPT_PROXYPASSWORD, CURLOPT_PROXYAUTH);
}

// Followed unless turned off, at most 10, to http and https only, and never
// from https down to plain http.
bool Fetch::SetRedirects(CURL* easy, const RequestUrl& request) {
  return AllTook({curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options_.noRedirect ? 0L : 1L),
                  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L),
                  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                                   request.secure ? "https" : "http,https")});
}

// Ours, and none of libcurl's besides Host and Content-Length (an empty
// "Name:" line withdraws one of libcurl's).
bool Fetch::AddHeaderLines(CURL* easy) {
  auto lines = ApplyHeaderBlock(BuildRequestHeaderBlock(options_.extraHeaders, options_.cookies));
  if (!lines)
    return false;
  auto has = [&](std::string_view name) {
    return std::any_of(lines->begin(), lines->end(),
                       [&](const HeaderLine& l) { return SameText(l.first, name, true); });
  };
  std::vector<std::string> wire;
  for (const auto& [name, value] : *lines)
    wire.push_back(name + ": " + value);
  if (!has("Accept"))
    wire.emplace_back("Accept:");
  if (!has("Content-Type"))
    wire.emplace_back("Content-Type:");
  if (!has("Expect"))
    wire.emplace_back("Expect:");
  for (const auto& line : wire) {
    curl_slist* next = curl_slist_append(headerList_.get(), line.c_str());
    if (!next)
      return false;
    headerList_.release();
    headerList_.reset(next);
  }
  return curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_.get()) == CURLE_OK;
}

// The setting steps in order; the first that fails, or nothing.
std::optional<FetchFailure> Fetch::Configure(CURL* easy, const RequestUrl& request,
                                             Transfer& transfer) {
  if (!OpenSession(easy))
    return FetchFailure::kSession;
  if (!AimAtHost(easy, request))
    return FetchFailure::kConnection;
  if (!PrepareRequest(easy, transfer))
    return FetchFailure::kRequest;
  if (!SetTimeouts(easy, transfer))
    return FetchFailure::kTimeouts;
  if (!SetServerCredentials(easy))
    return FetchFailure::kServerCredentials;
  if (!SetProxyCredentials(easy))
    return FetchFailure::kProxyCredentials;
  // Cookies: libcurl's own cookie engine stays off (no cookie file is ever
  // named), so only the Cookie line built below is sent and nothing is kept.
  if (!SetRedirects(easy, request))
    return FetchFailure::kRedirectOption;
  if (!AddHeaderLines(easy))
    return FetchFailure::kHeaders;
  return std::nullopt;
}

std::string Fetch::Run() {
  if (!PlatformUsable())
    return Fail(FetchFailure::kPlatform);
  auto request = SplitUrl(std::string_view(url_.c_str()));
  if (!request)
    return Fail(FetchFailure::kUrl);
  CHandle<CURL, curl_easy_cleanup> easy(curl_easy_init());
  if (!easy)
    return Fail(FetchFailure::kSession);
  Transfer transfer;
  if (auto failed = Configure(easy.get(), *request, transfer))
    return Fail(*failed);

  CURLcode code = curl_easy_perform(easy.get());
  bool bodyCut = false;
  if (code != CURLE_OK) {
    switch (ClassifyFailure(transfer, code, options_.noRedirect == 0)) {
      case Outcome::kSendFailed:
        return Fail(FetchFailure::kSend);
      case Outcome::kNoResponse:
        return Fail(FetchFailure::kReceive);
      case Outcome::kBodyCut:
        bodyCut = true;
        break;
      case Outcome::kResponse:
        break;
    }
  } else if (!transfer.headersComplete) {
    return Fail(FetchFailure::kReceive);
  }
  return Finish(transfer, bodyCut);
}

std::string Fetch::Finish(const Transfer& transfer, bool bodyCut) {
  if (bodyCut)
    SetStatus(FetchFailure::kRead);
  return FinishFetch(options_, std::string(transfer.headers.c_str()), transfer.body);
}

}  // namespace

std::string FetchWebPage(const std::string& url, const FetchOptions& options) {
  return Fetch(url, options).Run();
}

}  // namespace kavrin
