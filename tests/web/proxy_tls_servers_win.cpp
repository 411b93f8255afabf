#include "web/proxy_tls_servers.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"
#include "support/trusted_root.h"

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

}  // namespace

struct ProxyTlsServers::State {
  std::map<std::string, std::string> servers;
  std::size_t logStart = 0;
};

ProxyTlsServers::ProxyTlsServers() : state_(std::make_unique<State>()) {
  state_->servers = ReadServers();
  static const bool trusted = (TrustInCurrentUserRoot(WinePath(state_->servers["cert"])), true);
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
