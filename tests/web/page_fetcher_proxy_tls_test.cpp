// HTTPS with a certificate made for the run, and tinyproxy with Basic
// credentials in front of plain and TLS servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_cert.h"
#include "support/tinyproxy_server.h"
#include "web/http_test_server.h"
#include "web/page_fetcher.h"

namespace kavrin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ProxyAndTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    cert_ = new test::TestCertificate(test::MakeTestCertificate(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete cert_;
    delete dir_;
  }

  ProxyAndTls() : tls_(cert_->certFile.c_str(), cert_->keyFile.c_str()), proxy_("puser", "ppass") {
    plain_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    tls_.Get("/down", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(PlainUrl("/page"));
    });
    tls_.Get("/.*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("tls " + req.target, "text/plain");
    });
    plainThread_ = std::make_unique<test::ServerThread>(plain_);
    tlsThread_ = std::make_unique<test::ServerThread>(tls_);
  }

  std::string PlainUrl(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(plainThread_->port()) + path;
  }
  std::string TlsUrl(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(tlsThread_->port()) + path;
  }
  FetchOptions Options() {
    FetchOptions options;
    options.statusText = &status_;
    options.caFile = cert_->certFile.string();
    return options;
  }

  static test::TempDir* dir_;
  static test::TestCertificate* cert_;
  httplib::Server plain_;
  httplib::SSLServer tls_;
  std::unique_ptr<test::ServerThread> plainThread_;
  std::unique_ptr<test::ServerThread> tlsThread_;
  test::TinyproxyServer proxy_;
  std::string status_;
};

test::TempDir* ProxyAndTls::dir_ = nullptr;
test::TestCertificate* ProxyAndTls::cert_ = nullptr;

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
    EXPECT_EQ(FetchWebPage(TlsUrl("/down"), options), "");  // never "hello" over http
    EXPECT_EQ(status_, "302 Found");
    EXPECT_EQ(location, PlainUrl("/page"));
    EXPECT_THAT(headers, StartsWith("HTTP/1.1 302 Found\r\n"));
  }
}

TEST_F(ProxyAndTls, AnUntrustedCertificateFailsTheSend) {
  FetchOptions options = Options();
  options.caFile.clear();  // the system's store does not know the test certificate
  EXPECT_EQ(FetchWebPage(TlsUrl("/"), options), "");
  EXPECT_EQ(status_, FetchErrorText(711));
}

TEST_F(ProxyAndTls, HttpThroughTheProxyWithItsCredentials) {
  FetchOptions options = Options();
  options.proxy = proxy_.address();
  options.proxyUserName = "puser";
  options.proxyPassword = "ppass";
  EXPECT_EQ(FetchWebPage(PlainUrl("/page"), options), "hello");
  EXPECT_EQ(status_, "200 OK");
  EXPECT_THAT(proxy_.Log(), HasSubstr("GET " + PlainUrl("/page")));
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
  options.proxy = proxy_.address();
  options.proxyUserName = GetParam().user;
  options.proxyPassword = GetParam().password;
  FetchWebPage(PlainUrl("/page"), options);
  EXPECT_THAT(status_, StartsWith("407 "));
}

TEST_P(ProxyWithoutCredentials, TheRefusedTunnelIsTheAnswerForHttps) {
  std::string headers;
  FetchOptions options = Options();
  options.proxy = proxy_.address();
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
  FetchOptions options = Options();
  options.proxy = proxy_.address();
  options.proxyUserName = "puser";
  options.proxyPassword = "ppass";
  EXPECT_EQ(FetchWebPage(TlsUrl("/x"), options), "tls /x");
  EXPECT_EQ(status_, "200 OK");
  EXPECT_THAT(proxy_.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(tlsThread_->port())));
}

TEST_F(ProxyAndTls, WrongProxyPasswordIsRefused) {
  FetchOptions options = Options();
  options.proxy = proxy_.address();
  options.proxyUserName = "puser";
  options.proxyPassword = "wrong";
  EXPECT_NE(FetchWebPage(PlainUrl("/page"), options), "hello");
  // tinyproxy answers credentials it does not know with 401, not 407.
  EXPECT_THAT(status_, ::testing::AnyOf(StartsWith("401 "), StartsWith("407 ")));
}

}  // namespace
}  // namespace kavrin
