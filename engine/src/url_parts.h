// What the engine needs to know about a link: its bytes made safe to send,
// its scheme, and its origin (scheme, host, port), which decides where the
// caller's Referer and Cookie may go. Pure and platform-free: both transports
// get their URLs from here, so both platforms agree on every link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::engine {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 in brackets
  long port = 0;       // the scheme's default when none is written
  bool operator==(const Origin&) const = default;
};

// Blanks around the link are dropped; control bytes, blanks and non-ASCII
// bytes are percent-encoded, since transports send bytes as they are.
std::string EncodeUrl(std::string_view url);

// reference (a Location header) made absolute against base; empty when it
// cannot be.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// The scheme in lower case; nothing when url is not an absolute URL.
std::optional<std::string> SchemeOf(std::string_view url);

// Nothing when url has no host or a scheme other than http, https, ftp and
// ftps (no default port known).
std::optional<Origin> OriginOf(std::string_view url);

// False when either cannot be parsed: an unknown origin gets no secrets.
bool SameOrigin(std::string_view a, std::string_view b);

// "host:port" for per-server limits; empty when url cannot be parsed.
std::string HostKey(std::string_view url);

// https and ftps: a download that starts on one never continues without TLS.
bool IsSecureScheme(std::string_view scheme);

}  // namespace kavrin::engine
