/*
 * Cleans links and takes them apart with libcurl's URL parser. OriginOf lower-cases scheme and
 * host and fills in the default port, and SameOrigin and HostKey build on it, so spelling
 * differences there do not matter. A link that cannot be parsed gives an empty result or false.
 */
#include "url_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kavrin::engine {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string Lower(std::string s) {
  // Taking unsigned char matters: tolower is undefined for negative values, which bytes from 0x80
  // up can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// One part of a parsed URL; nothing when it is absent.
std::optional<std::string> Part(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, what, &text, flags) != CURLUE_OK || text == nullptr)
    return std::nullopt;
  // libcurl allocated the text, so it is copied and then released with curl_free.
  std::string out = text;
  curl_free(text);
  return out;
}

UrlHandle Parse(std::string_view url) {
  UrlHandle u(curl_url());
  if (!u)
    return u;
  std::string text(url);
  // The flag admits schemes this libcurl cannot transfer, so SchemeOf can still name them. The
  // copy above supplies the terminating zero a string_view may lack.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    u.reset();
  return u;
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
  UrlHandle u = Parse(base);
  std::string ref = EncodeUrl(reference);
  // Setting a URL on a handle that already holds one resolves it against that one: path /a/b with
  // reference "c" gives /a/c.
  if (!u || ref.empty() ||
      curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  return Part(u.get(), CURLUPART_URL).value_or("");
}

std::optional<std::string> SchemeOf(std::string_view url) {
  UrlHandle u = Parse(url);
  if (!u)
    return std::nullopt;
  auto scheme = Part(u.get(), CURLUPART_SCHEME);
  if (!scheme)
    return std::nullopt;
  return Lower(*scheme);
}

std::optional<Origin> OriginOf(std::string_view url) {
  UrlHandle u = Parse(url);
  if (!u)
    return std::nullopt;
  auto scheme = Part(u.get(), CURLUPART_SCHEME);
  auto host = Part(u.get(), CURLUPART_HOST);
  // With the default filled in, an https link without a port equals one that writes 443.
  auto port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || host->empty() || !port)
    return std::nullopt;
  Origin o;
  o.scheme = Lower(*scheme);
  o.host = Lower(*host);
  o.port = std::strtol(port->c_str(), nullptr, 10);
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
