// HTTPS with a certificate made for the run, and tinyproxy with Basic
// credentials in front of plain and TLS servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "web/page_fetcher.h"
#include "web/proxy_tls_servers.h"

namespace kavrin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Wine's WinHTTP sends no credentials with a CONNECT and ends the send when
// the proxy refuses the tunnel; Windows' gives the 407 as the answer.
#ifdef _WIN32
#define SKIP_UNDER_WINE_TUNNELS() GTEST_SKIP() << "Wine's WinHTTP fails every refused tunnel"
#else
#define SKIP_UNDER_WINE_TUNNELS() static_cast<void>(0)
#endif

class ProxyAndTls : public ::testing::Test {
 protected:
  std::string PlainUrl(const std::string& path) { return servers_.PlainUrl(path); }
  std::string TlsUrl(const std::string& path) { return servers_.TlsUrl(path); }
  FetchOptions Options() {
    FetchOptions options;
    options.statusText = &status_;
    options.caFile = servers_.CaFile();
    return options;
  }

  test::ProxyTlsServers servers_;
  std::string status_;
};

TEST_F(ProxyAndTls, HttpsGoesToItsPortAndPath) {
  EXPECT_EQ(FetchWebPage(TlsUrl("/a?b=1#c"), Options()), "tls /a?b=1");
  EXPECT_EQ(status_, "200 OK");
}

TEST_F(ProxyAndTls, NoRedirectFromHttpsDownToHttp) {
  // Refused or not asked for, the answer is the server's 302 and its target.
  for (std::int32_t noRedirect : {0, 1}) {
    SCOPED_TRACE(noRedirect);
    std::string location, headers;
    FetchOptions options = Options();
    options.noRedirect = noRedirect;
    options.location = &location;
    options.responseHeaders = &headers;
    // The 302's own body, never "hello" over http.
    EXPECT_EQ(FetchWebPage(TlsUrl("/down"), options), servers_.RedirectBody());
    EXPECT_EQ(status_, servers_.RedirectStatus());
    EXPECT_EQ(location, PlainUrl("/page"));
    EXPECT_THAT(headers, StartsWith("HTTP/1.1 " + servers_.RedirectStatus() + "\r\n"));
  }
}

TEST_F(ProxyAndTls, AnUntrustedCertificateFailsTheSend) {
  FetchOptions options = Options();
  options.caFile = servers_.UntrustedCaFile();  // the system's store does not know it
  EXPECT_EQ(FetchWebPage(servers_.UntrustedTlsUrl("/"), options), "");
  EXPECT_EQ(status_, FetchErrorText(711));
}

TEST_F(ProxyAndTls, HttpThroughTheProxyWithItsCredentials) {
  FetchOptions options = Options();
  options.proxy = servers_.ProxyAddress();
  options.proxyUserName = "puser";
  options.proxyPassword = "ppass";
  EXPECT_EQ(FetchWebPage(PlainUrl("/page"), options), "hello");
  EXPECT_EQ(status_, "200 OK");
  EXPECT_THAT(servers_.ProxyLog(), HasSubstr("GET " + PlainUrl("/page")));
}

struct MissingCredentials {
  std::string user, password;
};

void PrintTo(const MissingCredentials& c, std::ostream* os) {
  *os << "user " << testing::PrintToString(c.user) << " password "
      << testing::PrintToString(c.password);
}

class ProxyWithoutCredentials : public ProxyAndTls,
                                public ::testing::WithParamInterface<MissingCredentials> {};

TEST_P(ProxyWithoutCredentials, TheProxyAnswers407ForHttp) {
  FetchOptions options = Options();
  options.proxy = servers_.ProxyAddress();
  options.proxyUserName = GetParam().user;
  options.proxyPassword = GetParam().password;
  FetchWebPage(PlainUrl("/page"), options);
  EXPECT_THAT(status_, StartsWith("407 "));
}

TEST_P(ProxyWithoutCredentials, TheRefusedTunnelIsTheAnswerForHttps) {
  SKIP_UNDER_WINE_TUNNELS();
  std::string headers;
  FetchOptions options = Options();
  options.proxy = servers_.ProxyAddress();
  options.proxyUserName = GetParam().user;
  options.proxyPassword = GetParam().password;
  options.responseHeaders = &headers;
  EXPECT_EQ(FetchWebPage(TlsUrl("/x"), options), "");
  EXPECT_THAT(status_, StartsWith("407 "));
  EXPECT_THAT(headers, StartsWith("HTTP/1."));
}

INSTANTIATE_TEST_SUITE_P(Pairs, ProxyWithoutCredentials,
                         ::testing::Values(MissingCredentials{"", ""},
                                           MissingCredentials{"puser", ""},
                                           MissingCredentials{"", "ppass"}));

TEST_F(ProxyAndTls, HttpsThroughTheSameProxyTunnels) {
  SKIP_UNDER_WINE_TUNNELS();
  FetchOptions options = Options();
  options.proxy = servers_.ProxyAddress();
  options.proxyUserName = "puser";
  options.proxyPassword = "ppass";
  EXPECT_EQ(FetchWebPage(TlsUrl("/x"), options), "tls /x");
  EXPECT_EQ(status_, "200 OK");
  EXPECT_THAT(servers_.ProxyLog(), HasSubstr("CONNECT " + servers_.TlsAuthority()));
}

TEST_F(ProxyAndTls, WrongProxyPasswordIsRefused) {
  FetchOptions options = Options();
  options.proxy = servers_.ProxyAddress();
  options.proxyUserName = "puser";
  options.proxyPassword = "wrong";
  EXPECT_NE(FetchWebPage(PlainUrl("/page"), options), "hello");
  // tinyproxy answers credentials it does not know with 401, not 407.
  EXPECT_THAT(status_, ::testing::AnyOf(StartsWith("401 "), StartsWith("407 ")));
}

}  // namespace
}  // namespace kavrin
