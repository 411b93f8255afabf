#include "web/proxy_tls_servers.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

// A Linux path as this Wine prefix sees it (the root is drive Z:).
std::string WinePath(const std::string& path) {
  return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

// name=value lines of the servers.env that wine_servers.sh wrote.
std::map<std::string, std::string> ReadServers() {
  const char* file = std::getenv("KAVRIN_WEB_SERVERS");
  if (!file)
    throw std::runtime_error("KAVRIN_WEB_SERVERS names no servers.env");
  std::ifstream in(WinePath(file));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  for (const char* key :
       {"plain", "tls", "untrusted", "proxy", "cert", "proxylog", "redirectbody"}) {
    if (values[key].empty())
      throw std::runtime_error(std::string("servers.env lacks ") + key);
  }
  return values;
}

// The PEM certificate into the current user's Root store, as a user who
// trusts it would put it there.
void Trust(const std::string& certFile) {
  std::string pem = ReadFile(certFile);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    throw std::runtime_error("test certificate unreadable: " + certFile);
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store)
    throw std::runtime_error("no CurrentUser\\Root store");
  BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                reinterpret_cast<const BYTE*>(der.data()), size,
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  if (!added)
    throw std::runtime_error("test certificate not added to CurrentUser\\Root");
}

}  // namespace

struct ProxyTlsServers::State {
  std::map<std::string, std::string> servers;
  std::size_t logStart = 0;
};

ProxyTlsServers::ProxyTlsServers() : state_(std::make_unique<State>()) {
  state_->servers = ReadServers();
  static const bool trusted = (Trust(WinePath(state_->servers["cert"])), true);
  static_cast<void>(trusted);
  state_->logStart = ReadFile(WinePath(state_->servers["proxylog"])).size();
}

ProxyTlsServers::~ProxyTlsServers() = default;

// By name: Wine's WinHTTP asks a proxy for a URL on the proxy's own host
// (127.0.0.1) in the path-only form, which the proxy refuses.
std::string ProxyTlsServers::PlainUrl(const std::string& path) const {
  return "http://localhost:" + state_->servers.at("plain") + path;
}

// By name: Wine matches a certificate against host names, not addresses.
std::string ProxyTlsServers::TlsUrl(const std::string& path) const {
  return "https://" + TlsAuthority() + path;
}

std::string ProxyTlsServers::TlsAuthority() const {
  return "localhost:" + state_->servers.at("tls");
}

std::string ProxyTlsServers::CaFile() const {
  return {};
}

std::string ProxyTlsServers::UntrustedTlsUrl(const std::string& path) const {
  return "https://localhost:" + state_->servers.at("untrusted") + path;
}

std::string ProxyTlsServers::UntrustedCaFile() const {
  return {};
}

// nginx's words for a 302.
std::string ProxyTlsServers::RedirectStatus() const {
  return "302 Moved Temporarily";
}

std::string ProxyTlsServers::RedirectBody() const {
  return ReadFile(WinePath(state_->servers.at("redirectbody")));
}

std::string ProxyTlsServers::ProxyAddress() const {
  return "127.0.0.1:" + state_->servers.at("proxy");
}

std::string ProxyTlsServers::ProxyLog() const {
  std::string log = ReadFile(WinePath(state_->servers.at("proxylog")));
  return log.size() > state_->logStart ? log.substr(state_->logStart) : std::string();
}

}  // namespace kavrin::test
