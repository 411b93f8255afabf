// The servers of the proxy and TLS tests, one twin per platform: on Linux
// they run in the test (cpp-httplib, plain and TLS with a certificate made for
// the run) beside a tinyproxy of their own; on Windows they run on Linux
// loopback, started around the tests by wine_servers.sh, and the test
// certificate is trusted in the prefix's CurrentUser\Root store.
//
// Every server answers: plain "/page" "hello"; TLS "/down" a 302 to the plain
// "/page", any other target "tls " and the target. The proxy demands Basic
// credentials puser:ppass.
#pragma once

#include <memory>
#include <string>

namespace kavrin::test {

class ProxyTlsServers {
 public:
  ProxyTlsServers();  // throws std::runtime_error when a server cannot start
  ~ProxyTlsServers();
  ProxyTlsServers(const ProxyTlsServers&) = delete;
  ProxyTlsServers& operator=(const ProxyTlsServers&) = delete;

  std::string PlainUrl(const std::string& path) const;
  std::string TlsUrl(const std::string& path) const;
  std::string TlsAuthority() const;  // host:port, as a CONNECT names it
  // The certificate file to trust in a fetch's caFile; empty where the
  // system's store trusts it.
  std::string CaFile() const;
  // A TLS server the client does not trust, and the caFile to use for it.
  std::string UntrustedTlsUrl(const std::string& path) const;
  std::string UntrustedCaFile() const;
  // The status text and the body of the TLS server's redirect.
  std::string RedirectStatus() const;
  std::string RedirectBody() const;

  std::string ProxyAddress() const;  // host:port
  std::string ProxyLog() const;      // what the proxy logged since construction

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kavrin::test
