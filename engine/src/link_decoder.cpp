#include "link_decoder.h"

#include <algorithm>
#include <cstdint>

#include "cp936.h"
#include "utf.h"

namespace kavrin::engine {

namespace {

int Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z')
    return c - u'A';
  if (c >= u'a' && c <= u'z')
    return c - u'a' + 26;
  if (c >= u'0' && c <= u'9')
    return c - u'0' + 52;
  if (c == u'+' || c == u'-')
    return 62;
  if (c == u'/' || c == u'_')
    return 63;
  return -1;
}

std::optional<std::string> DecodeBase64(std::u16string_view s) {
  size_t pad = 0;
  while (!s.empty() && s.back() == u'=') {
    s.remove_suffix(1);
    ++pad;
  }
  // One digit left over after groups of four carries 6 bits, too few for a byte; two or three left
  // over give one or two bytes.
  if (pad > 2 || s.size() % 4 == 1)
    return std::nullopt;
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char16_t c : s) {
    int v = Base64Value(c);
    if (v < 0)
      return std::nullopt;
    // acc is never cleared: old bits shift out at the top, and bits counts the low ones not yet
    // written. "QUE" is 16, 20, 4: the second digit completes one 'A', the third another, and the
    // 2 bits left are dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::optional<std::u16string> DecodeThunderLink(std::u16string_view input) {
  static constexpr std::u16string_view kScheme = u"thunder://";
  size_t at = std::u16string_view::npos;
  for (size_t i = 0; i + kScheme.size() <= input.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < kScheme.size() && match; ++k) {
      char16_t c = input[i + k];
      if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c - u'A' + u'a');
      match = c == kScheme[k];
    }
    if (match) {
      at = i;
      break;
    }
  }
  if (at == std::u16string_view::npos)
    return std::nullopt;
  std::u16string_view payload = input.substr(at + kScheme.size());
  while (!payload.empty() &&
         (payload.back() == u'/' || payload.back() == u' ' || payload.back() == u'\t' ||
          payload.back() == u'\r' || payload.back() == u'\n')) {
    payload.remove_suffix(1);
  }
  auto bytes = DecodeBase64(payload);
  if (!bytes || bytes->size() < 4 || bytes->substr(0, 2) != "AA" ||
      bytes->substr(bytes->size() - 2) != "ZZ") {
    return std::nullopt;
  }
  std::string_view inner(bytes->data() + 2, bytes->size() - 4);
  if (inner.empty() || inner.find('\0') != std::string_view::npos)
    return std::nullopt;
  if (auto utf8 = Utf8ToUtf16(inner))
    return utf8;
  return Cp936ToUtf16(inner);
}

bool DecodeThunderLinkInto(std::u16string_view input, char16_t* out, int count) {
  if (out == nullptr || count <= 0)
    return false;
  auto link = DecodeThunderLink(input);
  if (!link || link->size() + 1 > static_cast<size_t>(count))
    return false;
  std::copy(link->begin(), link->end(), out);
  out[link->size()] = u'\0';
  return true;
}

}  // namespace kavrin::engine
