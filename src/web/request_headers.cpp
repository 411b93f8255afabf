/*
 * Builds the header block of a page request as text, and turns such a block into a list of name
 * and value pairs. The caller's lines go in first, so a default is added only where its search
 * text is still missing. Reading a block keeps one entry per name: later lines replace or remove
 * earlier ones, and one bad line rejects the whole block.
 */
#include "web/request_headers.h"

#include <string_view>

#include "text/text_rules.h"

namespace kavrin {
namespace {

struct DefaultLine {
  const char* searched;
  bool ignoreCase;
  const char* line;
};

// Searched and appended in this order.
constexpr DefaultLine kDefaultLines[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
    // Names character sets, not content codings: nothing decompresses bodies.
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", true, "Cache-Control: no-cache"},
};

// The unsigned cast matters: as a signed char, a byte from 0x80 up would be negative and fail the
// 0x20 test. Such bytes pass here.
bool IsHeaderName(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F)
      return false;
  }
  return true;
}

}  // namespace

std::string BuildRequestHeaderBlock(const std::string& extraHeaders, const std::string* cookies) {
  std::string block;
  if (!extraHeaders.empty())
    block = extraHeaders + "\r\n";
  for (const auto& line : kDefaultLines) {
    // The search covers values as well as names, and also the defaults appended so far.
    if (FindText(block, line.searched, 1, line.ignoreCase) == -1) {
      block += line.line;
      block += "\r\n";
    }
  }
  if (cookies && !cookies->empty() && FindText(block, "Cookie: ", 1, true) == -1) {
    block += "Cookie: " + *cookies + "\r\n";
  }
  return block;
}

std::optional<std::vector<HeaderLine>> ApplyHeaderBlock(const std::string& block) {
  std::vector<HeaderLine> lines;
  std::size_t begin = 0;
  while (begin < block.size()) {
    // A bare LF ends a line as well: no line may smuggle another one in.
    std::size_t end = block.find('\n', begin);
    if (end == std::string::npos)
      end = block.size();
    std::string line = block.substr(begin, end - begin);
    // Without a final LF, end is block.size(), so begin lands one past it and the loop ends.
    begin = end + 1;
    std::erase(line, '\r');
    if (line.empty())
      continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      return std::nullopt;
    std::string name = TrimBlanks(line.substr(0, colon));
    if (!IsHeaderName(name))
      return std::nullopt;
    std::string value = line.substr(colon + 1);
    std::size_t first = value.find_first_not_of(" \t");
    std::size_t last = value.find_last_not_of(" \t");
    // A value of blanks alone becomes empty and so counts as a removal below.
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);

    auto found = lines.end();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      if (SameText(it->first, name, true)) {
        found = it;
        break;
      }
    }
    if (value.empty()) {
      if (found != lines.end())
        lines.erase(found);
    } else if (found != lines.end()) {
      // The first line keeps its place and its spelling: "A: 1", "B: 2", "a: 3" gives A = 3, B =
      // 2.
      found->second = value;
    } else {
      lines.emplace_back(name, value);
    }
  }
  return lines;
}

}  // namespace kavrin
