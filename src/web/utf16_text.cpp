/*
 * Converts between code page 936 text and UTF-16 code units through a byte array that holds each
 * unit low byte first; shifts and masks keep the result independent of the machine's byte order.
 */
#include "web/utf16_text.h"

#include "text/code_page.h"

namespace kavrin {

std::u16string GbkToU16(std::string_view text) {
  Bytes bytes = GbkToUtf16(text, true);
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return units;
}

std::string U16ToGbk(std::u16string_view units) {
  Bytes bytes(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  return Utf16ToMultiByte(bytes, kCodePageGbk);
}

}  // namespace kavrin
