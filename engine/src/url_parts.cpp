#include "url_parts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kavrin::engine {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An absolute URL with an authority, in the parts a request and an origin
// are made of. Both platforms parse here, so both answer alike.
struct Parsed {
  std::string scheme;  // lower case
  std::string userInfo;
  bool hasUserInfo = false;
  std::string host;  // as written, IPv6 with its brackets
  std::string port;  // digits as written; empty: the scheme's default
  std::string path;
  std::string rest;  // "?query#fragment" as written
};

bool SchemeChar(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) || (!first && (std::isdigit(u) || c == '+' || c == '-' || c == '.'));
}

// The length of a scheme followed by "://", 0 when there is none.
std::size_t SchemeLength(std::string_view url) {
  std::size_t i = 0;
  while (i < url.size() && SchemeChar(url[i], i == 0))
    ++i;
  return i > 0 && url.substr(i).starts_with("://") ? i : 0;
}

bool HostChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool ParseHostPort(std::string_view hp, Parsed& p) {
  std::size_t end = 0;
  if (hp.starts_with('[')) {
    end = hp.find(']');
    if (end == std::string_view::npos)
      return false;
    const std::string_view inside = hp.substr(1, end - 1);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      return false;
    }
    ++end;
  } else {
    end = std::min(hp.find(':'), hp.size());
    if (!std::all_of(hp.begin(), hp.begin() + static_cast<std::ptrdiff_t>(end), HostChar))
      return false;
  }
  p.host = std::string(hp.substr(0, end));
  std::string_view port = hp.substr(end);
  if (port.empty())
    return true;
  if (port.front() != ':')
    return false;
  port.remove_prefix(1);
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    return false;
  }
  if (!port.empty() && (std::strtol(std::string(port).c_str(), nullptr, 10) > 65535))
    return false;
  p.port = std::string(port);
  return true;
}

std::optional<Parsed> Parse(std::string_view url) {
  const std::size_t schemeLength = SchemeLength(url);
  if (schemeLength == 0)
    return std::nullopt;
  Parsed p;
  p.scheme = Lower(url.substr(0, schemeLength));
  url.remove_prefix(schemeLength + 3);
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#"), url.size());
  std::string_view authority = url.substr(0, authorityEnd);
  url.remove_prefix(authorityEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    p.userInfo = std::string(authority.substr(0, at));
    p.hasUserInfo = true;
    authority.remove_prefix(at + 1);
  }
  if (!ParseHostPort(authority, p) || (p.host.empty() && p.scheme != "file"))
    return std::nullopt;
  const std::size_t pathEnd = std::min(url.find_first_of("?#"), url.size());
  p.path = std::string(url.substr(0, pathEnd));
  p.rest = std::string(url.substr(pathEnd));
  return p;
}

// "." and ".." segments removed (RFC 3986, 5.2.4), as a request line must
// not carry them.
std::string RemoveDotSegments(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./") || in == "/.") {
      in.replace(0, in.size() == 2 ? 2 : 3, "/");
    } else if (in.starts_with("/../") || in == "/..") {
      in.replace(0, in.size() == 3 ? 3 : 4, "/");
      out.resize(std::min(out.rfind('/'), out.size()));
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      const std::size_t n = std::min(in.find('/', 1), in.size());
      out.append(in, 0, n);
      in.erase(0, n);
    }
  }
  return out;
}

std::string Compose(const Parsed& p) {
  std::string out = p.scheme + "://";
  if (p.hasUserInfo)
    out += p.userInfo + "@";
  out += p.host;
  if (!p.port.empty())
    out += ":" + p.port;
  out += p.path.empty() ? std::string("/") : RemoveDotSegments(p.path);
  return out + p.rest;
}

long DefaultPort(std::string_view scheme) {
  static constexpr std::pair<std::string_view, long> kPorts[] = {
      {"http", 80}, {"https", 443}, {"ftp", 21}, {"ftps", 990}};
  for (const auto& [name, port] : kPorts) {
    if (name == scheme)
      return port;
  }
  return 0;
}

// A reference without a scheme, against a parsed base.
std::string ResolveRelative(Parsed base, std::string_view ref) {
  if (ref.starts_with("//")) {
    auto p = Parse(base.scheme + ":" + std::string(ref));
    return p ? Compose(*p) : std::string();
  }
  const std::size_t pathEnd = std::min(ref.find_first_of("?#"), ref.size());
  const std::string_view path = ref.substr(0, pathEnd);
  const std::string_view rest = ref.substr(pathEnd);
  if (path.empty()) {
    // Only a query or a fragment: the base's path stays; a fragment alone
    // keeps the base's query too.
    if (rest.starts_with('#'))
      base.rest = base.rest.substr(0, std::min(base.rest.find('#'), base.rest.size()));
    else
      base.rest.clear();
    base.rest += std::string(rest);
    return Compose(base);
  }
  if (path.starts_with('/')) {
    base.path = std::string(path);
  } else {
    const std::size_t slash = base.path.rfind('/');
    base.path = (slash == std::string::npos ? std::string("/") : base.path.substr(0, slash + 1)) +
                std::string(path);
  }
  base.rest = std::string(rest);
  return Compose(base);
}

}  // namespace

std::string EncodeUrl(std::string_view url) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!url.empty() && blank(url.front()))
    url.remove_prefix(1);
  while (!url.empty() && blank(url.back()))
    url.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    // '%' itself passes through, so a link already encoded is not encoded twice: "a b" becomes
    // "a%20b", and "a%20b" stays as it is.
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ResolveUrl(std::string_view base, std::string_view reference) {
  auto b = Parse(base);
  const std::string ref = EncodeUrl(reference);
  if (!b || ref.empty())
    return {};
  if (SchemeLength(ref) > 0) {
    auto p = Parse(ref);
    return p ? Compose(*p) : std::string();
  }
  return ResolveRelative(std::move(*b), ref);
}

std::optional<std::string> SchemeOf(std::string_view url) {
  auto p = Parse(url);
  if (!p)
    return std::nullopt;
  return p->scheme;
}

std::optional<Origin> OriginOf(std::string_view url) {
  auto p = Parse(url);
  if (!p || p->host.empty())
    return std::nullopt;
  Origin o;
  o.scheme = p->scheme;
  o.host = Lower(p->host);
  o.port = p->port.empty() ? DefaultPort(o.scheme) : std::strtol(p->port.c_str(), nullptr, 10);
  if (o.port == 0)
    return std::nullopt;
  return o;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  auto x = OriginOf(a);
  auto y = OriginOf(b);
  // Both must have parsed: two empty optionals would otherwise compare equal.
  return x && y && *x == *y;
}

std::string HostKey(std::string_view url) {
  auto o = OriginOf(url);
  return o ? o->host + ":" + std::to_string(o->port) : std::string();
}

bool IsSecureScheme(std::string_view scheme) {
  return scheme == "https" || scheme == "ftps";
}

}  // namespace kavrin::engine
