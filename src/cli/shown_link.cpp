#include "cli/shown_link.h"

namespace kavrin::cli {

std::string ShownLink(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos)
    return std::string(url);
  // The authority ends at the path, query or fragment; its last '@' ends
  // the credentials (a password may hold an '@' of its own).
  const std::size_t host = scheme + 3;
  const std::string_view authority = url.substr(host, url.find_first_of("/?#", host) - host);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos)
    return std::string(url);
  std::string shown(url.substr(0, host));
  shown += url.substr(host + at + 1);
  return shown;
}

}  // namespace kavrin::cli
