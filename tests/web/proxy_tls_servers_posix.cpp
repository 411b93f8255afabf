#include "web/proxy_tls_servers.h"

#include "support/temp_dir.h"
#include "support/test_cert.h"
#include "support/tinyproxy_server.h"
#include "web/http_test_server.h"

namespace kavrin::test {
namespace {

// One certificate for the whole run.
const TestCertificate& Certificate() {
  static TempDir dir;
  static const TestCertificate cert = MakeTestCertificate(dir.path());
  return cert;
}

}  // namespace

struct ProxyTlsServers::State {
  State()
      : tls(Certificate().certFile.c_str(), Certificate().keyFile.c_str()),
        proxy("puser", "ppass") {}

  httplib::Server plain;
  httplib::SSLServer tls;
  std::unique_ptr<ServerThread> plainThread;
  std::unique_ptr<ServerThread> tlsThread;
  TinyproxyServer proxy;
};

ProxyTlsServers::ProxyTlsServers() : state_(std::make_unique<State>()) {
  state_->plain.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  state_->tls.Get("/down", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(PlainUrl("/page"));
  });
  state_->tls.Get("/.*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("tls " + req.target, "text/plain");
  });
  state_->plainThread = std::make_unique<ServerThread>(state_->plain);
  state_->tlsThread = std::make_unique<ServerThread>(state_->tls);
}

ProxyTlsServers::~ProxyTlsServers() = default;

std::string ProxyTlsServers::PlainUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(state_->plainThread->port()) + path;
}

std::string ProxyTlsServers::TlsUrl(const std::string& path) const {
  return "https://" + TlsAuthority() + path;
}

std::string ProxyTlsServers::TlsAuthority() const {
  return "127.0.0.1:" + std::to_string(state_->tlsThread->port());
}

std::string ProxyTlsServers::CaFile() const {
  return Certificate().certFile.string();
}

// The same server, with the system's store, which does not know it.
std::string ProxyTlsServers::UntrustedTlsUrl(const std::string& path) const {
  return TlsUrl(path);
}

std::string ProxyTlsServers::UntrustedCaFile() const {
  return {};
}

std::string ProxyTlsServers::RedirectStatus() const {
  return "302 Found";
}

std::string ProxyTlsServers::RedirectBody() const {
  return {};
}

std::string ProxyTlsServers::ProxyAddress() const {
  return state_->proxy.address();
}

std::string ProxyTlsServers::ProxyLog() const {
  return state_->proxy.Log();
}

}  // namespace kavrin::test
