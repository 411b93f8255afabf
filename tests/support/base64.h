// Standard base64 of bytes, for building "thunder://" links in tests and
// fuzz targets. Header-only: the fuzz build has no test support library.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::test {

inline std::string Base64(std::string_view bytes, bool pad = true) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6)
      out += kAlphabet[(v >> k) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0)
    return out;
  unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
  if (rest == 2)
    v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
  out += kAlphabet[(v >> 18) & 63];
  out += kAlphabet[(v >> 12) & 63];
  if (rest == 2)
    out += kAlphabet[(v >> 6) & 63];
  if (pad)
    out.append(3 - rest, '=');
  return out;
}

}  // namespace kavrin::test
