// What goes on the wire: request line, header lines in order, body.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "web/gbk.h"
#include "web/page_fetcher.h"
#include "web/raw_http_server.h"

namespace kavrin {
namespace {

using test::RawHttpServer;
using test::RequestHeaderLines;
using test::RequestLine;
using ::testing::ElementsAre;

const char* const kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const char* const kAccept = "Accept: text/html, application/xhtml+xml, */*";
const char* const kEncoding = "Accept-Encoding: gbk, GB2312";
const char* const kLanguage = "Accept-Language: zh-cn";
const char* const kType = "Content-Type: application/x-www-form-urlencoded";
const char* const kCache = "Cache-Control: no-cache";

// Lines whose name equals name, any case.
std::vector<std::string> LinesNamed(const std::string& request, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& line : RequestHeaderLines(request)) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// The caller's lines with those the HTTP client adds of its own, where it
// puts them: libcurl sends Host first; WinHTTP sends Host after the caller's
// lines, then its own "Connection: Keep-Alive".
std::vector<std::string> OnTheWire(const std::string& host, std::vector<std::string> lines) {
#ifdef _WIN32
  lines.push_back(host);
  lines.emplace_back("Connection: Keep-Alive");
#else
  lines.insert(lines.begin(), host);
#endif
  return lines;
}

class RequestShape : public ::testing::Test {
 protected:
  std::string LastRequest() {
    auto all = server_.requests();
    return all.empty() ? std::string() : all.back();
  }
  std::string host() { return "Host: 127.0.0.1:" + std::to_string(server_.port()); }

  RawHttpServer server_;
};

TEST_F(RequestShape, DefaultRequestIsAGetWithTheSixDefaultLinesInOrder) {
  std::string status;
  FetchOptions options;
  options.statusText = &status;
  std::string page = FetchWebPage(server_.url("/page"), options);
  EXPECT_EQ(status, "200 OK");
  std::string request = LastRequest();
  EXPECT_EQ(page, request);  // the echo
  EXPECT_EQ(RequestLine(request), "GET /page HTTP/1.1");
  EXPECT_EQ(RequestHeaderLines(request),
            OnTheWire(host(), {kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}));
}

struct VerbCase {
  int verb;
  const char* method;
};

void PrintTo(const VerbCase& c, std::ostream* os) {
  *os << "verb " << c.verb;
}

class Verbs : public RequestShape, public ::testing::WithParamInterface<VerbCase> {};

TEST_P(Verbs, MethodFromTheTable) {
  FetchOptions options;
  options.verb = GetParam().verb;
  FetchWebPage(server_.url("/v"), options);
  EXPECT_EQ(RequestLine(LastRequest()), std::string(GetParam().method) + " /v HTTP/1.1");
}

INSTANTIATE_TEST_SUITE_P(Table, Verbs,
                         ::testing::Values(VerbCase{0, "GET"}, VerbCase{1, "POST"},
                                           VerbCase{2, "HEAD"}, VerbCase{3, "PUT"},
                                           VerbCase{5, "GET"}, VerbCase{-1, "GET"}));

struct BodyCase {
  int verb;
  const char* method;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << "verb " << c.verb;
}

class Bodies : public RequestShape, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(Bodies, BodyGoesOutAsItsBytesWhateverTheMethod) {
  FetchOptions options;
  options.verb = GetParam().verb;
  options.body = "a=1&b=" + test::G(u8"中");
  FetchWebPage(server_.url("/b"), options);
  std::string request = LastRequest();
  EXPECT_EQ(RequestLine(request), std::string(GetParam().method) + " /b HTTP/1.1");
  EXPECT_THAT(LinesNamed(request, "Content-Length"), ElementsAre("Content-Length: 8"));
  EXPECT_THAT(LinesNamed(request, "Content-Type"), ElementsAre(kType));
  EXPECT_TRUE(LinesNamed(request, "Expect").empty());
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "a=1&b=\xd6\xd0");
}

INSTANTIATE_TEST_SUITE_P(Table, Bodies,
                         ::testing::Values(BodyCase{0, "GET"}, BodyCase{1, "POST"},
                                           BodyCase{3, "PUT"}));

TEST_F(RequestShape, EmptyPostSendsAZeroLength) {
  FetchOptions options;
  options.verb = 1;
  FetchWebPage(server_.url("/b"), options);
  EXPECT_THAT(LinesNamed(LastRequest(), "Content-Length"), ElementsAre("Content-Length: 0"));
}

struct PathCase {
  std::string suffix;
  std::string target;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.suffix);
}

class Paths : public RequestShape, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Paths, RequestTarget) {
  std::string status;
  FetchOptions options;
  options.statusText = &status;
  FetchWebPage("http://127.0.0.1:" + std::to_string(server_.port()) + GetParam().suffix, options);
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(RequestLine(LastRequest()), "GET " + GetParam().target + " HTTP/1.1");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Paths,
    ::testing::Values(PathCase{"", "/"},      // no path: "/"
                      PathCase{"?x=1", "/"},  // no path: the query stays behind
                      PathCase{"#top", "/"}, PathCase{"/", "/"}, PathCase{"/?x=1", "/?x=1"},
                      PathCase{"/a?b=1#c", "/a?b=1"},  // a fragment is never sent
                      PathCase{"/a/../b", "/a/../b"},  // the path as given
                      PathCase{"/%E4%B8%AD", "/%E4%B8%AD"},
                      PathCase{"/" + test::G(u8"中"), "/%E4%B8%AD"}, PathCase{"/a b", "/a%20b"}));

TEST_F(RequestShape, UrlCredentialsAreNotUsed) {
  FetchWebPage("http://who:secret@127.0.0.1:" + std::to_string(server_.port()) + "/p");
  EXPECT_TRUE(LinesNamed(LastRequest(), "Authorization").empty());
}

struct SuppressionCase {
  const char* name;
  std::string extraHeaders;
  std::optional<std::string> cookies;
  std::string headerName;
  std::vector<std::string> expected;  // lines of that name on the wire
};

void PrintTo(const SuppressionCase& c, std::ostream* os) {
  *os << c.name;
}

class Suppression : public RequestShape, public ::testing::WithParamInterface<SuppressionCase> {};

TEST_P(Suppression, LinesOfTheName) {
  const SuppressionCase& c = GetParam();
  std::string cookies = c.cookies.value_or("");
  FetchOptions options;
  options.extraHeaders = c.extraHeaders;
  if (c.cookies)
    options.cookies = &cookies;
  FetchWebPage(server_.url("/h"), options);
  EXPECT_EQ(LinesNamed(LastRequest(), c.headerName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Suppression,
    ::testing::Values(
        SuppressionCase{
            "OwnUserAgent", "user-agent: X", std::nullopt, "User-Agent", {"user-agent: X"}},
        // Found only with exact case: the default is appended and replaces it.
        SuppressionCase{"LowerCaseContentType",
                        "content-type: text/plain",
                        std::nullopt,
                        "Content-Type",
                        {"content-type: application/x-www-form-urlencoded"}},
        SuppressionCase{"ExactContentType",
                        "Content-Type: text/plain",
                        std::nullopt,
                        "Content-Type",
                        {"Content-Type: text/plain"}},
        // "Accept: " is found inside "X-Accept: y", so no Accept line at all.
        SuppressionCase{"AcceptFoundAnywhere", "X-Accept: y", std::nullopt, "Accept", {}},
        SuppressionCase{"OwnAcceptEncoding",
                        "Accept-Encoding: identity",
                        std::nullopt,
                        "Accept-Encoding",
                        {"Accept-Encoding: identity"}},
        SuppressionCase{"NotSuppliedCookies", "", std::nullopt, "Cookie", {}},
        SuppressionCase{"SuppliedEmptyCookies", "", std::string(), "Cookie", {}},
        SuppressionCase{
            "SuppliedCookies", "", std::string("a=1; b=2"), "Cookie", {"Cookie: a=1; b=2"}},
        SuppressionCase{"OwnCookieLineKeepsCookiesBack",
                        "Cookie: a=1",
                        std::string("b=2"),
                        "Cookie",
                        {"Cookie: a=1"}},
        SuppressionCase{
            "ExtraLinesGoOut", "X-One: 1\r\nX-Two: 2", std::nullopt, "X-Two", {"X-Two: 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestShape, ExtraLinesComeBeforeTheDefaults) {
  FetchOptions options;
  options.extraHeaders = "Referer: http://x/";
  FetchWebPage(server_.url("/h"), options);
  EXPECT_EQ(RequestHeaderLines(LastRequest()),
            OnTheWire(host(), {"Referer: http://x/", kUserAgent, kAccept, kEncoding, kLanguage,
                               kType, kCache}));
}

TEST_F(RequestShape, ALineThatIsNoHeaderFailsWith710AndSendsNothing) {
  std::string status;
  int pumps = 0;
  FetchOptions options;
  options.extraHeaders = "not a header";
  options.statusText = &status;
  options.pumpMessages = [&] { ++pumps; };
  EXPECT_EQ(FetchWebPage(server_.url("/h"), options), "");
  EXPECT_EQ(status, FetchErrorText(710));
  EXPECT_EQ(pumps, 1);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RequestShape, ServerCredentialsOnlyWithBothHalves) {
  struct Pair {
    std::string user, password;
    bool sent;
  };
  for (const Pair& p : {Pair{"user", "pw", true}, Pair{"user", "", false}, Pair{"", "pw", false}}) {
    FetchOptions options;
    options.userName = p.user;
    options.password = p.password;
    FetchWebPage(server_.url("/c"), options);
    auto lines = LinesNamed(LastRequest(), "Authorization");
    if (p.sent) {
      EXPECT_THAT(lines, ElementsAre("Authorization: Basic dXNlcjpwdw=="));  // user:pw
    } else {
      EXPECT_TRUE(lines.empty()) << p.user << "/" << p.password;
    }
  }
}

}  // namespace
}  // namespace kavrin
