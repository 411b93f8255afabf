// Searches and cuts over code page 936 texts, walking them character by
// character so that no match starts on the second byte of a double-byte
// character.
#include "text/text_rules.h"

#include <algorithm>
#include <cstdint>

namespace kavrin {
namespace {

// A text ends at its first zero byte.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

bool IsLeadByte(char byte) {
  return static_cast<unsigned char>(byte) >= 0x80;
}

// Bytes of the character that starts at `at`: two for a lead byte with a
// byte behind it, else one. Texts hold no zero byte here, so the byte behind
// a lead byte is never zero.
std::size_t CharWidth(std::string_view text, std::size_t at) {
  return IsLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

char FoldAsciiLetter(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Position of the next character after the one at `at`, or npos when a lead
// byte is the last byte of the text (the walk ends there).
std::size_t NextChar(std::string_view text, std::size_t at) {
  if (IsLeadByte(text[at]))
    return at + 1 < text.size() ? at + 2 : std::string_view::npos;
  return at + 1;
}

bool IsBlank(std::string_view character) {
  return character == " " || character == "\xa1\xa1";  // full-width space U+3000
}

constexpr std::string_view kQuoteMark = "#\xd2\xfd\xba\xc5";  // "#引号"

}  // namespace

bool SameText(std::string_view a, std::string_view b, bool ignoreCase) {
  if (!ignoreCase)
    return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAsciiLetter(x) == FoldAsciiLetter(y); });
}

int FindText(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  text = UpToNul(text);
  sought = UpToNul(sought);
  const std::int64_t first = std::max<std::int64_t>(std::int64_t{start} - 1, 0);
  if (first >= static_cast<std::int64_t>(text.size()))
    return -1;
  if (sought.empty())
    return 1;
  // The first candidate is `first` itself, even on the second byte of a
  // double-byte character.
  for (std::size_t at = static_cast<std::size_t>(first);
       at != std::string_view::npos && at + sought.size() <= text.size(); at = NextChar(text, at)) {
    if (SameText(text.substr(at, sought.size()), sought, ignoreCase)) {
      return static_cast<int>(at + 1);
    }
  }
  return -1;
}

int FindLastText(std::string_view text, std::string_view sought, std::optional<int> start,
                 bool ignoreCase) {
  text = UpToNul(text);
  sought = UpToNul(sought);
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t limit = std::min(start ? std::int64_t{*start} - 1 : length, length);
  if (limit <= 0)
    return -1;
  if (sought.empty())
    return 1;
  int found = -1;
  for (std::size_t at = 0;
       at != std::string_view::npos && static_cast<std::int64_t>(at + sought.size()) <= limit;
       at = NextChar(text, at)) {
    if (SameText(text.substr(at, sought.size()), sought, ignoreCase)) {
      found = static_cast<int>(at + 1);
    }
  }
  return found;
}

std::string MidText(std::string_view text, int start, int count) {
  text = UpToNul(text);
  if (start < 1 || static_cast<std::size_t>(start) > text.size() || count <= 0)
    return {};
  return std::string(
      text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count)));
}

std::string RightText(std::string_view text, int count) {
  text = UpToNul(text);
  if (count <= 0)
    return {};
  if (static_cast<std::size_t>(count) >= text.size())
    return std::string(text);
  return std::string(text.substr(text.size() - static_cast<std::size_t>(count)));
}

std::string ReplaceQuoteMarks(std::string_view text) {
  text = UpToNul(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.substr(at, kQuoteMark.size()) == kQuoteMark) {
      out.push_back('"');
      at += kQuoteMark.size();
      continue;
    }
    const std::size_t width = CharWidth(text, at);
    out.append(text.substr(at, width));
    at += width;
  }
  return out;
}

std::string RemoveBlanks(std::string_view text) {
  text = UpToNul(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view character = text.substr(at, CharWidth(text, at));
    if (!IsBlank(character))
      out.append(character);
    at += character.size();
  }
  return out;
}

std::string TrimBlanks(std::string_view text) {
  text = UpToNul(text);
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view character = text.substr(at, CharWidth(text, at));
    if (!IsBlank(character)) {
      if (begin == std::string_view::npos)
        begin = at;
      end = at + character.size();
    }
    at += character.size();
  }
  if (begin == std::string_view::npos)
    return {};
  return std::string(text.substr(begin, end - begin));
}

}  // namespace kavrin
