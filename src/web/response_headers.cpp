/*
 * Splits raw response headers at CR LF and picks out the status text, the cookies and the redirect
 * target. The spelling of Set-Cookie is first made uniform in a copy; the line loop then works on
 * that copy and calls back after each line.
 */
#include "web/response_headers.h"

#include "text/text_cuts.h"
#include "text/text_rules.h"

namespace kavrin {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie";

// Every occurrence of what in any letter case replaced by with (same length
// or not), walking character by character.
std::string ReplaceIgnoringCase(std::string text, std::string_view what, std::string_view with) {
  int start = 1;
  while (true) {
    int p = FindText(text, what, start, true);
    if (p == -1)
      break;
    text.replace(static_cast<std::size_t>(p - 1), what.size(), with);
    // Resuming after the inserted text lets a word be replaced by itself without looping:
    // "set-cookie" found at position 1 continues from 11.
    start = p + static_cast<int>(with.size());
  }
  return text;
}

bool StartsWithIgnoringCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         FindText(line.substr(0, prefix.size()), prefix, 1, true) == 1;
}

}  // namespace

ResponseHeaderInfo ReadResponseHeaders(const std::string& raw,
                                       const std::function<void()>& afterEachLine) {
  ResponseHeaderInfo info;
  if (raw.size() >= 10) {
    // "HTTP/1.1 " is nine characters, so "HTTP/1.1 200 OK" gives "200 OK".
    std::size_t end = raw.find("\r\n", 9);
    if (end != std::string::npos)
      info.statusText = raw.substr(9, end - 9);
  }
  info.headers = ReplaceIgnoringCase(raw, kSetCookie, kSetCookie);

  const std::string& text = info.headers;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find("\r\n", begin);
    std::string line =
        text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    begin = end == std::string::npos ? text.size() : end + 2;

    if (FindText(line, kSetCookie) != -1) {
      std::string cookie = line.find(';') == std::string::npos
                               ? ReplaceIgnoringCase(line, "Set-Cookie:", "")
                               : TextBetween(line, "Set-Cookie:", ";");
      info.newCookies += TrimBlanks(cookie) + "; ";
    }
    if (StartsWithIgnoringCase(line, "Location: "))
      info.location = line.substr(10);
    if (afterEachLine)
      afterEachLine();
  }
  // Each cookie was added with "; " behind it, so the last two characters are a spare separator;
  // without cookies the text is empty and stays so.
  if (info.newCookies.size() >= 2)
    info.newCookies.resize(info.newCookies.size() - 2);
  return info;
}

}  // namespace kavrin
