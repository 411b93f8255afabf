/*
 * Converts between UTF-16 and UTF-8 one code point at a time. NextUtf8 does the checking for both
 * readers of UTF-8: the strict one gives up at its first refusal, the lossy one substitutes and
 * goes on. The Append helpers check nothing and rely on being handed valid code points.
 */
#include "utf.h"

#include <cstdint>

namespace kavrin::engine {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes 0xC3 0xA9: the top five bits, then the low six.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Nothing when malformed.
std::optional<char32_t> NextUtf8(std::string_view s, size_t& i) {
  auto b = static_cast<std::uint8_t>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int n = 0;
  char32_t c = 0;
  // The smallest value that needs this length; 0xC0 0x80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t min = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 1, c = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2, c = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3, c = b & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // i + n is the index of the last continuation byte, so a sequence cut off by the end is refused
  // before it is read.
  if (i + static_cast<size_t>(n) >= s.size())
    return std::nullopt;
  for (int k = 1; k <= n; ++k) {
    auto t = static_cast<std::uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((t & 0xC0) != 0x80)
      return std::nullopt;
    c = (c << 6) | (t & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  // i moves only on success; after a refusal the caller must step on itself.
  i += static_cast<size_t>(n) + 1;
  return c;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    auto c = NextUtf8(text, i);
    if (!c)
      return std::nullopt;
    AppendUtf16(out, *c);
  }
  return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    auto c = NextUtf8(text, i);
    if (!c) {
      out += u'\uFFFD';
      // One byte at a time, so a cut-off 0xE2 0x82 yields two U+FFFD, and a valid character right
      // after a bad byte is kept.
      ++i;
      continue;
    }
    AppendUtf16(out, *c);
  }
  return out;
}

}  // namespace kavrin::engine
