// What comes back: status text, headers, cookies, redirects, body, charset,
// time-outs and the numbered errors, against an in-process server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_socket.h"
#include "web/gbk.h"
#include "web/page_fetcher.h"
#include "web/raw_http_server.h"

namespace kavrin {
namespace {

using test::G;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string Utf8(std::u8string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// A raw HTTP/1.1 response that closes its connection.
std::string Reply(const std::string& status, const std::string& headers, const std::string& body,
                  bool head = false) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         (head ? "" : body);
}

std::string HeaderValue(const std::string& request, const std::string& name) {
  for (const auto& line : test::RequestHeaderLines(request)) {
    if (line.size() > name.size() + 1 && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      return line.substr(line.find_first_not_of(' ', name.size() + 1));
    }
  }
  return {};
}

class Responses : public ::testing::Test {
 protected:
  Responses() : server_([this](const std::string& request) { return Respond(request); }) {}

  test::RawResponse Respond(const std::string& request) {
    std::string line = test::RequestLine(request);
    bool head = line.starts_with("HEAD ");
    std::string path = line.substr(line.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    const std::string plain = "Content-Type: text/plain\r\n";
    if (path == "/page" || path.starts_with("/page?"))
      return Reply("200 OK", "Content-Type: text/html\r\n", "hello", head);
    if (path == "/missing")
      return Reply("404 Not Found", plain, "gone");
    if (path == "/redirect")
      return Reply("302 Found", "Location: /page\r\n", "");
    if (path.starts_with("/redirect-to/"))  // the rest is the Location, as it stands
      return Reply("302 Found", "Location: " + path.substr(13) + "\r\n", "");
    if (path == "/rel/up")
      return Reply("302 Found", "Location: ../page?a=1\r\n", "");
    if (path == "/rel-here")
      return Reply("302 Found", "Location: page?b=2\r\n", "");
    if (path == "/redirect-ftp")
      return Reply("302 Found", "Location: ftp://127.0.0.1/file\r\n", "");
    if (path == "/cookies") {
      cookieSeen_ = HeaderValue(request, "Cookie");
      return Reply("200 OK", "set-cookie: a=2; path=/\r\nSet-Cookie: b=3\r\n" + plain, "c");
    }
    if (path == "/zero")
      return Reply("200 OK", "Content-Type: application/octet-stream\r\n",
                   std::string("0123456789\0abc", 14));
    if (path == "/auth") {
      if (HeaderValue(request, "Authorization") == "Basic dXNlcjpwdw==")  // user:pw
        return Reply("200 OK", plain, "secret page");
      return Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"t\"\r\n", "");
    }
    if (path.starts_with("/charset/"))
      return Reply("200 OK", "Content-Type: text/html\r\n", Pages().at(path.substr(9)));
    if (path == "/stall-head")
      return test::RawResponse(Reply("200 OK", plain, "late"), 0);
    if (path == "/stall-body") {
      std::string head = "HTTP/1.1 200 OK\r\n" + plain + "Content-Length: 100\r\n\r\n";
      return test::RawResponse(head + "partial-" + std::string(92, 'x'), head.size() + 8);
    }
    return Reply("404 Not Found", plain, "");
  }

  static const std::map<std::string, std::string>& Pages() {
    static const std::map<std::string, std::string> pages = {
        {"utf8", Utf8(u8"<html><head><meta charset=\"utf-8\"></head><body>中文</body></html>")},
        {"gb2312", G(u8"<meta http-equiv=\"Content-Type\" content=\"text/html; "
                     u8"charset=gb2312\">中文")},
        {"gbk", G(u8"<meta charset=gbk>中文")},
        {"GBK", G(u8"<META CONTENT=\"text/html; CHARSET=GBK\">中文")},
        {"big5", "<meta charset=\"big5\">\xa4\xa4\xa4\xe5"},
        {"none", Utf8(u8"<html><body>中文</body></html>")},
        {"late", std::string(1100, ' ') + Utf8(u8"<meta charset=\"utf-8\">中文")},
        {"unknown", Utf8(u8"<meta charset=\"x-no-such\">中文")},
    };
    return pages;
  }

  std::string Url(const std::string& path) { return server_.url(path); }

  std::string cookieSeen_;  // written on the server's thread before its answer
  test::RawHttpServer server_;
};

TEST_F(Responses, PageStatusAndHeaders) {
  std::string status, headers;
  Bytes body;
  FetchOptions options;
  options.statusText = &status;
  options.responseHeaders = &headers;
  options.responseBody = &body;
  EXPECT_EQ(FetchWebPage(Url("/page"), options), "hello");
  EXPECT_EQ(status, "200 OK");
  EXPECT_THAT(headers, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(headers, HasSubstr("\r\nContent-Length: 5\r\n"));
  EXPECT_THAT(headers, ::testing::EndsWith("\r\n\r\n"));
  EXPECT_EQ(body, Bytes({'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(Responses, NotFoundGivesItsStatusTextAndBody) {
  std::string status;
  FetchOptions options;
  options.statusText = &status;
  EXPECT_EQ(FetchWebPage(Url("/missing"), options), "gone");
  EXPECT_EQ(status, "404 Not Found");
}

TEST_F(Responses, RedirectsAreFollowedAndOnlyTheFinalHeadersKept) {
  std::string status, headers, location = "untouched";
  FetchOptions options;
  options.statusText = &status;
  options.responseHeaders = &headers;
  options.location = &location;
  EXPECT_EQ(FetchWebPage(Url("/redirect"), options), "hello");
  EXPECT_EQ(status, "200 OK");
  EXPECT_THAT(headers, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(headers, Not(HasSubstr("302")));
  EXPECT_EQ(location, "untouched");  // the final response names no target
}

// Where relative and absolute targets lead; each ends at "/page" with a query.
TEST_F(Responses, RedirectTargetsResolveAgainstTheLinkTheyAnswer) {
  const std::string host = Url("").substr(7);  // 127.0.0.1:port
  for (const std::string& path :
       {std::string("/redirect-to//page?u=http://elsewhere/x"), std::string("/rel/up"),
        std::string("/rel-here"), "/redirect-to///" + host + "/page?c=3",
        "/redirect-to/http://" + host + "/page?d=4"}) {
    SCOPED_TRACE(path);
    std::string status;
    FetchOptions options;
    options.statusText = &status;
    EXPECT_EQ(FetchWebPage(Url(path), options), "hello");
    EXPECT_EQ(status, "200 OK");
  }
}

TEST_F(Responses, NoRedirectDeliversThe302AndItsLocation) {
  std::string status, location;
  FetchOptions options;
  options.noRedirect = 1;
  options.statusText = &status;
  options.location = &location;
  EXPECT_EQ(FetchWebPage(Url("/redirect"), options), "");
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(location, "/page");
}

TEST_F(Responses, RedirectsLeadOnlyToHttpAndHttps) {
  // The redirect is refused; the server's answer is the 302 and its target.
  std::string status, location;
  FetchOptions options;
  options.statusText = &status;
  options.location = &location;
  EXPECT_EQ(FetchWebPage(Url("/redirect-ftp"), options), "");
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(location, "ftp://127.0.0.1/file");
}

TEST_F(Responses, SuppliedCookiesAreSentAndMerged) {
  std::string cookies = "a=1", newCookies, headers;
  FetchOptions options;
  options.cookies = &cookies;
  options.newCookies = &newCookies;
  options.responseHeaders = &headers;
  EXPECT_EQ(FetchWebPage(Url("/cookies"), options), "c");
  EXPECT_EQ(cookieSeen_, "a=1");
  EXPECT_EQ(cookies, "a=2;b=3;");
  EXPECT_EQ(newCookies, "a=2;b=3");  // the merge took its blanks
  EXPECT_THAT(headers, HasSubstr("\r\nSet-Cookie: a=2; path=/\r\n"));
  EXPECT_THAT(headers, Not(HasSubstr("set-cookie")));
}

TEST_F(Responses, NewCookiesWithoutSuppliedCookies) {
  std::string newCookies = "stale=1";
  FetchOptions options;
  options.newCookies = &newCookies;
  FetchWebPage(Url("/cookies"), options);
  EXPECT_EQ(newCookies, "a=2; b=3");
  EXPECT_EQ(cookieSeen_, "");
}

TEST_F(Responses, PageTextStopsAtTheFirstZeroByteButTheBodyDoesNot) {
  Bytes body;
  FetchOptions options;
  options.responseBody = &body;
  EXPECT_EQ(FetchWebPage(Url("/zero"), options), "0123456789");
  EXPECT_EQ(body.size(), 14u);
  EXPECT_EQ(body[10], 0);
}

TEST_F(Responses, HeadGivesHeadersButNoBody) {
  std::string status, headers;
  Bytes body = {1, 2, 3};
  FetchOptions options;
  options.verb = 2;
  options.statusText = &status;
  options.responseHeaders = &headers;
  options.responseBody = &body;
  EXPECT_EQ(FetchWebPage(Url("/page"), options), "");
  EXPECT_EQ(status, "200 OK");
  EXPECT_THAT(headers, HasSubstr("Content-Length: 5"));
  EXPECT_TRUE(body.empty());
}

struct CredentialCase {
  std::string user, password, status;
};

void PrintTo(const CredentialCase& c, std::ostream* os) {
  *os << "user " << testing::PrintToString(c.user) << " password "
      << testing::PrintToString(c.password);
}

class ServerCredentials : public Responses, public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(ServerCredentials, BasicOnlyWithBothHalves) {
  std::string status;
  FetchOptions options;
  options.userName = GetParam().user;
  options.password = GetParam().password;
  options.statusText = &status;
  FetchWebPage(Url("/auth"), options);
  EXPECT_EQ(status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ServerCredentials,
                         ::testing::Values(CredentialCase{"user", "pw", "200 OK"},
                                           CredentialCase{"user", "", "401 Unauthorized"},
                                           CredentialCase{"", "pw", "401 Unauthorized"},
                                           CredentialCase{"user", "bad", "401 Unauthorized"}));

struct CharsetCase {
  std::string page;
  std::string text;
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
  *os << c.page;
}

class Charsets : public Responses, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(Charsets, PageTextInProgramCodePage) {
  Bytes body;
  FetchOptions options;
  options.responseBody = &body;
  EXPECT_EQ(FetchWebPage(Url("/charset/" + GetParam().page), options), GetParam().text);
  const std::string& served = Pages().at(GetParam().page);
  EXPECT_EQ(body, Bytes(served.begin(), served.end()));  // the body stays as received
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Charsets,
    ::testing::Values(
        CharsetCase{"utf8",
                    G(u8"<html><head><meta charset=\"utf-8\"></head><body>中文</body></html>")},
        CharsetCase{
            "gb2312",
            G(u8"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">中文")},
        CharsetCase{"gbk", G(u8"<meta charset=gbk>中文")},
        CharsetCase{"GBK", G(u8"<META CONTENT=\"text/html; CHARSET=GBK\">中文")},
        CharsetCase{"big5", G(u8"<meta charset=\"big5\">中文")},
        // No tag, or one past the first 1,024 bytes, or one ICU does not
        // know: the page stays as received.
        CharsetCase{"none", Utf8(u8"<html><body>中文</body></html>")},
        CharsetCase{"late", std::string(1100, ' ') + Utf8(u8"<meta charset=\"utf-8\">中文")},
        CharsetCase{"unknown", Utf8(u8"<meta charset=\"x-no-such\">中文")}),
    [](const auto& info) { return info.param.page; });

TEST_F(Responses, MessagesRunAfterEachHeaderLineTheCharsetStepAndTheEnd) {
  std::string headers;
  int pumps = 0;
  FetchOptions options;
  options.responseHeaders = &headers;
  options.pumpMessages = [&] { ++pumps; };
  FetchWebPage(Url("/page"), options);
  int lines = 0;
  for (std::size_t p = headers.find("\r\n"); p != std::string::npos;
       p = headers.find("\r\n", p + 2)) {
    ++lines;
  }
  EXPECT_GT(lines, 2);
  EXPECT_EQ(pumps, lines + 2);
}

TEST_F(Responses, NoHeadersInTimeGives712) {
  std::string status;
  FetchOptions options;
  options.timeoutSeconds = 1;
  options.statusText = &status;
  EXPECT_EQ(FetchWebPage(Url("/stall-head"), options), "");
  EXPECT_EQ(status, FetchErrorText(712));
}

TEST_F(Responses, ABodyThatStallsGivesWhatCameWithTheResponseStatus) {
  std::string status;
  Bytes body;
  FetchOptions options;
  options.timeoutSeconds = 1;
  options.statusText = &status;
  options.responseBody = &body;
  EXPECT_EQ(FetchWebPage(Url("/stall-body"), options), "partial-");
  EXPECT_EQ(status, "200 OK");  // the read failure's 713 is replaced
  EXPECT_EQ(body.size(), 8u);
}

TEST_F(Responses, HugeTimeoutIsHeldAtTheLargest) {
  FetchOptions options;
  options.timeoutSeconds = INT32_MAX;
  EXPECT_EQ(FetchWebPage(Url("/page"), options), "hello");
  options.timeoutSeconds = -3;
  EXPECT_EQ(FetchWebPage(Url("/page"), options), "hello");
}

struct BadUrl {
  std::string url;
};

void PrintTo(const BadUrl& c, std::ostream* os) {
  *os << testing::PrintToString(c.url);
}

class BadUrls : public ::testing::TestWithParam<BadUrl> {};

TEST_P(BadUrls, Fail701AndLeaveTheOutputsAlone) {
  std::string status = "x", headers = "h", location = "l", cookies = "c=1", newCookies = "n";
  Bytes body = {7};
  int pumps = 0;
  FetchOptions options;
  options.statusText = &status;
  options.responseHeaders = &headers;
  options.location = &location;
  options.cookies = &cookies;
  options.newCookies = &newCookies;
  options.responseBody = &body;
  options.pumpMessages = [&] { ++pumps; };
  EXPECT_EQ(FetchWebPage(GetParam().url, options), "");
  EXPECT_EQ(status, FetchErrorText(701));
  EXPECT_EQ(headers, "h");
  EXPECT_EQ(location, "l");
  EXPECT_EQ(cookies, "c=1");
  EXPECT_EQ(newCookies, "n");
  EXPECT_EQ(body, Bytes{7});
  EXPECT_EQ(pumps, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BadUrls,
                         ::testing::Values(BadUrl{""}, BadUrl{"ftp://127.0.0.1/x"},
                                           BadUrl{"127.0.0.1/page"}, BadUrl{"http://"},
                                           BadUrl{"file:///etc/passwd"},
                                           BadUrl{"http://127.0.0.1:99999/"}));

TEST(FetchFailures, NobodyListeningGives711WithoutCredentialsInTheText) {
  int port = test::FreePort();
  std::string status, headers = "h";
  FetchOptions options;
  options.statusText = &status;
  options.responseHeaders = &headers;
  options.userName = "user";
  options.password = "secret-one";
  options.proxyUserName = "puser";
  options.proxyPassword = "secret-two";
  EXPECT_EQ(FetchWebPage("http://127.0.0.1:" + std::to_string(port) + "/", options), "");
  EXPECT_EQ(status, FetchErrorText(711));
  EXPECT_EQ(headers, "h");
  options.proxy = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(FetchWebPage("http://127.0.0.1:1/", options), "");
  EXPECT_EQ(status, FetchErrorText(711));
}

TEST(FetchFailures, AServerThatClosesWithoutAnswerGives712) {
  test::RawHttpServer server([](const std::string&) { return std::string(); });
  std::string status;
  FetchOptions options;
  options.statusText = &status;
  EXPECT_EQ(FetchWebPage(server.url("/"), options), "");
  EXPECT_EQ(status, FetchErrorText(712));
}

TEST(FetchFailures, RawSetCookieAndLocationLines) {
  test::RawHttpServer server([](const std::string&) {
    return std::string(
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/next?a=1\r\n"
        "set-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n");
  });
  std::string status, location, newCookies, headers;
  FetchOptions options;
  options.noRedirect = 1;
  options.statusText = &status;
  options.location = &location;
  options.newCookies = &newCookies;
  options.responseHeaders = &headers;
  FetchWebPage(server.url("/"), options);
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(location, "http://127.0.0.1:1/next?a=1");
  EXPECT_EQ(newCookies, "a=1; b=2");
  EXPECT_THAT(headers, HasSubstr("\r\nSet-Cookie: a=1; path=/\r\n"));
}

TEST(FetchTimeoutMs, SecondsToMillisecondsWithDefaultAndClamp) {
  EXPECT_EQ(FetchTimeoutMs(5), 5000);
  EXPECT_EQ(FetchTimeoutMs(1), 1000);
  EXPECT_EQ(FetchTimeoutMs(0), 30000);
  EXPECT_EQ(FetchTimeoutMs(-3), 30000);
  EXPECT_EQ(FetchTimeoutMs(2147483), 2147483000);
  EXPECT_EQ(FetchTimeoutMs(2147484), INT32_MAX);
  EXPECT_EQ(FetchTimeoutMs(INT32_MAX), INT32_MAX);
}

TEST(FetchErrorTexts, AreTheNumberedTextsInCodePage936) {
  EXPECT_EQ(FetchErrorText(700), G(u8"700 当前系统不支持WinHttp服务!"));
  EXPECT_EQ(FetchErrorText(701), "701 \xbd\xe2\xce\xf6URL\xb5\xd8\xd6\xb7\xca\xa7\xb0\xdc!");
  EXPECT_EQ(FetchErrorText(702), G(u8"702 创建WinHttp会话失败!"));
  EXPECT_EQ(FetchErrorText(703), G(u8"703 创建WinHttp连接失败!"));
  EXPECT_EQ(FetchErrorText(704), G(u8"704 创建WinHttp请求失败!"));
  EXPECT_EQ(FetchErrorText(705), G(u8"705 设置超时时间失败!"));
  EXPECT_EQ(FetchErrorText(706), G(u8"706 设置服务器凭证失败!"));
  EXPECT_EQ(FetchErrorText(707), G(u8"707 设置代理凭证失败!"));
  EXPECT_EQ(FetchErrorText(708), G(u8"708 禁止自动设置Cookies失败!"));
  EXPECT_EQ(FetchErrorText(709), G(u8"709 重定向设置失败!"));
  EXPECT_EQ(FetchErrorText(710), G(u8"710 设置协议头失败!"));
  EXPECT_EQ(FetchErrorText(711), "711 \xb7\xa2\xcb\xcd\xc7\xeb\xc7\xf3\xca\xa7\xb0\xdc!");
  EXPECT_EQ(FetchErrorText(712), G(u8"712 服务器未响应!"));
  EXPECT_EQ(FetchErrorText(713), G(u8"713 读取数据失败!"));
  EXPECT_EQ(FetchErrorText(699), "");
  EXPECT_EQ(FetchErrorText(714), "");
}

// Which failures close the handles at once, without letting window messages
// run while finishing: the platform test and the four setting steps.
TEST(FetchFailures, OnlyThePlatformAndTheSettingStepsAbandonWithoutPausing) {
  const std::vector<std::pair<FetchFailure, bool>> rows = {
      {FetchFailure::kPlatform, true},          {FetchFailure::kUrl, false},
      {FetchFailure::kSession, false},          {FetchFailure::kConnection, false},
      {FetchFailure::kRequest, false},          {FetchFailure::kTimeouts, false},
      {FetchFailure::kServerCredentials, true}, {FetchFailure::kProxyCredentials, true},
      {FetchFailure::kCookieOption, true},      {FetchFailure::kRedirectOption, true},
      {FetchFailure::kHeaders, false},          {FetchFailure::kSend, false},
      {FetchFailure::kReceive, false},          {FetchFailure::kRead, false},
  };
  int number = 700;
  for (const auto& [failure, abandons] : rows) {
    EXPECT_EQ(static_cast<int>(failure), number);  // every text, in order
    EXPECT_EQ(AbandonsWithoutPausing(failure), abandons) << number;
    ++number;
  }
  EXPECT_EQ(number, 714);
}

}  // namespace
}  // namespace kavrin
