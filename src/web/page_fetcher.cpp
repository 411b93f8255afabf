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
#include "web/charset_decoder.h"
#include "web/cookie_merge.h"
#include "web/regex_object.h"
#include "web/request_headers.h"
#include "web/response_headers.h"

namespace kavrin {
namespace {

using Clock = std::chrono::steady_clock;

// Code page 936 bytes; split where a hex escape would run into the next text.
constexpr const char* kErrorTexts[] = {
    "700 \xb5\xb1\xc7\xb0\xcf\xb5\xcd\xb3\xb2\xbb\xd6\xa7\xb3\xd6"
    "WinHttp\xb7\xfe\xce\xf1!",  // 700 当前系统不支持WinHttp服务!
    "701 \xbd\xe2\xce\xf6"
    "URL\xb5\xd8\xd6\xb7\xca\xa7\xb0\xdc!",  // 701 解析URL地址失败!
    "702 \xb4\xb4\xbd\xa8"
    "WinHttp\xbb\xe1\xbb\xb0\xca\xa7\xb0\xdc!",  // 702 创建WinHttp会话失败!
    "703 \xb4\xb4\xbd\xa8"
    "WinHttp\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc!",  // 703 创建WinHttp连接失败!
    "704 \xb4\xb4\xbd\xa8"
    "WinHttp\xc7\xeb\xc7\xf3\xca\xa7\xb0\xdc!",  // 704 创建WinHttp请求失败!
    "705 \xc9\xe8\xd6\xc3\xb3\xac\xca\xb1\xca\xb1\xbc\xe4\xca\xa7\xb0\xdc!",  // 705
                                                                              // 设置超时时间失败!
    "706 \xc9\xe8\xd6\xc3\xb7\xfe\xce\xf1\xc6\xf7\xc6\xbe\xd6\xa4\xca\xa7\xb0\xdc!",  // 706
                                                                                      // 设置服务器凭证失败!
    "707 \xc9\xe8\xd6\xc3\xb4\xfa\xc0\xed\xc6\xbe\xd6\xa4\xca\xa7\xb0\xdc!",  // 707
                                                                              // 设置代理凭证失败!
    "708 \xbd\xfb\xd6\xb9\xd7\xd4\xb6\xaf\xc9\xe8\xd6\xc3"
    "Cookies\xca\xa7\xb0\xdc!",  // 708 禁止自动设置Cookies失败!
    "709 \xd6\xd8\xb6\xa8\xcf\xf2\xc9\xe8\xd6\xc3\xca\xa7\xb0\xdc!",  // 709 重定向设置失败!
    "710 \xc9\xe8\xd6\xc3\xd0\xad\xd2\xe9\xcd\xb7\xca\xa7\xb0\xdc!",  // 710 设置协议头失败!
    "711 \xb7\xa2\xcb\xcd\xc7\xeb\xc7\xf3\xca\xa7\xb0\xdc!",          // 711 发送请求失败!
    "712 \xb7\xfe\xce\xf1\xc6\xf7\xce\xb4\xcf\xec\xd3\xa6!",          // 712 服务器未响应!
    "713 \xb6\xc1\xc8\xa1\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc!",          // 713 读取数据失败!
};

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
  void Pump() {
    if (options_.pumpMessages)
      options_.pumpMessages();
  }
  std::string Fail(FetchFailure step) {
    SetStatus(step);
    if (!AbandonsWithoutPausing(step))
      Pump();
    return {};
  }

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

  ResponseHeaderInfo info =
      ReadResponseHeaders(std::string(transfer.headers.c_str()), [this] { Pump(); });
  if (options_.responseHeaders)
    *options_.responseHeaders = info.headers;
  if (options_.statusText)
    *options_.statusText = info.statusText;
  if (options_.location && info.location)
    *options_.location = *info.location;
  std::string newCookies = info.newCookies;
  if (options_.cookies)
    MergeCookies(*options_.cookies, newCookies);
  if (options_.newCookies)
    *options_.newCookies = newCookies;

  if (options_.responseBody)
    *options_.responseBody = transfer.body;
  const auto* bytes = reinterpret_cast<const char*>(transfer.body.data());
  std::string page(bytes, std::find(bytes, bytes + transfer.body.size(), '\0'));

  // A page that declares another charset near its start is read again in it.
  RegexObject regex;
  if (regex.Search("<meta.+?charset=[^\\w]?([-\\w]+)", page.substr(0, 1024))) {
    std::string charset = regex.SubMatchText(1, 1);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
      // A charset ICU does not know leaves the page as it came.
      if (auto decoded = DecodeCharset(transfer.body, charset))
        page = U16ToGbk(*decoded);
    }
    Pump();
  }
  Pump();
  return page;
}

}  // namespace

std::int32_t FetchTimeoutMs(std::int32_t timeoutSeconds) {
  if (timeoutSeconds <= 0)
    return 30000;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(timeoutSeconds) * 1000, INT32_MAX));
}

std::string FetchErrorText(int number) {
  if (number < 700 || number > 713)
    return {};
  return kErrorTexts[number - 700];
}

std::string FetchWebPage(const std::string& url, const FetchOptions& options) {
  return Fetch(url, options).Run();
}

}  // namespace kavrin
