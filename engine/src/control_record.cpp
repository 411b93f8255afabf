/*
 * Turns a download's record into text and back. Writing escapes the free-form values so each field
 * stays on one line; reading splits the text at line breaks, checks the frame of eight lines, then
 * takes each value by its position and key, so the order of the lines is part of the format. Each
 * parse helper answers nullopt on bad input, and one nullopt discards the whole record. The
 * functions share no state.
 */
#include "control_record.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kavrin::engine {

namespace {

// Backslash must be escaped too: otherwise a value holding a real backslash followed by n would
// come back as a line break.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash at the very end has no partner, so the value counts as malformed.
    if (++i == s.size())
      return std::nullopt;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::optional<std::int64_t> ParseInt(std::string_view s) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it can't use, so p must have reached the end: 12x is
  // refused rather than read as 12.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty())
    return std::nullopt;
  return v;
}

std::optional<RangeSet> ParseRanges(std::string_view s) {
  RangeSet set;
  while (!s.empty()) {
    size_t comma = s.find(',');
    std::string_view item = s.substr(0, comma);
    size_t dash = item.find('-');
    if (dash == std::string_view::npos)
      return std::nullopt;
    auto a = ParseInt(item.substr(0, dash));
    auto b = ParseInt(item.substr(dash + 1));
    // Ranges are half-open, so 0-100 is bytes 0 to 99, and 100-100, being empty, is refused. A
    // negative start can't slip in: -5-9 splits at its first dash and leaves an empty start.
    if (!a || !b || *a < 0 || *b <= *a)
      return std::nullopt;
    set.Add({*a, *b});
    if (comma == std::string_view::npos)
      break;
    s.remove_prefix(comma + 1);
  }
  return set;
}

}  // namespace

std::string WithoutCredentials(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos)
    return std::string(url);
  const size_t start = scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  // The last @ inside the authority ends the credentials, so a password that holds one is removed
  // whole. An @ in the path lies past end and is left alone.
  const size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos)
    return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

std::string SerializeControlRecord(const ControlRecord& r) {
  std::string out = "kavrin-control " + std::to_string(ControlRecord::kVersion) + "\n";
  out += "link " + Escape(r.link) + "\n";
  out += "final " + Escape(r.finalLink) + "\n";
  out += "size " + std::to_string(r.size) + "\n";
  out += "etag " + Escape(r.etag) + "\n";
  out += "modified " + Escape(r.lastModified) + "\n";
  out += "ranges ";
  bool first = true;
  for (const auto& x : r.finished.ranges()) {
    if (!first)
      out += ',';
    first = false;
    out += std::to_string(x.begin) + "-" + std::to_string(x.end);
  }
  out += "\nend\n";
  return out;
}

std::optional<ControlRecord> ParseControlRecord(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos)
      return std::nullopt;  // torn: every line ends
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  const std::string header = "kavrin-control " + std::to_string(ControlRecord::kVersion);
  if (lines.size() != 8 || lines[0] != header || lines[7] != "end")
    return std::nullopt;

  // Every line is "key value"; the value may be empty.
  auto value = [&](size_t i, std::string_view key) -> std::optional<std::string_view> {
    std::string_view line = lines[i];
    if (line.size() < key.size() + 1 || line.substr(0, key.size()) != key ||
        line[key.size()] != ' ') {
      return std::nullopt;
    }
    return line.substr(key.size() + 1);
  };
  ControlRecord r;
  auto link = value(1, "link");
  auto fin = value(2, "final");
  auto size = value(3, "size");
  auto etag = value(4, "etag");
  auto mod = value(5, "modified");
  auto ranges = value(6, "ranges");
  if (!link || !fin || !size || !etag || !mod || !ranges)
    return std::nullopt;
  auto l = Unescape(*link), f = Unescape(*fin), e = Unescape(*etag), m = Unescape(*mod);
  auto n = ParseInt(*size);
  auto set = ParseRanges(*ranges);
  if (!l || !f || !e || !m || !n || !set || *n < -1)
    return std::nullopt;
  r.link = *l;
  r.finalLink = *f;
  r.size = *n;
  r.etag = *e;
  r.lastModified = *m;
  r.finished = *set;
  // A size of -1 means unknown and skips this check. With size 100, a last range of 0-100 fits and
  // 0-101 is refused, since it claims a byte past the file's end.
  if (r.size >= 0 && !r.finished.ranges().empty() && r.finished.ranges().back().end > r.size) {
    return std::nullopt;
  }
  return r;
}

}  // namespace kavrin::engine
