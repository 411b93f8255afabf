// The five conversions, on the platform's converter (code_page_converter.h).
#include "text/code_page.h"

#include "text/code_page_converter.h"
#include "text/utf16_text.h"

namespace kavrin {

Bytes GbkToUtf16(std::string_view text, bool dropTerminator) {
  Bytes out = MultiByteToUtf16(text, kCodePageGbk);
  if (dropTerminator && !out.empty())
    out.resize(out.size() - 2);
  return out;
}

std::string Utf16ToGbk(std::span<const std::uint8_t> bytes) {
  const std::u16string units = Utf16Units(bytes);
  return units.empty() ? std::string() : EncodeCodePage(units, kCodePageGbk, true);
}

Bytes MultiByteToUtf16(std::string_view text, int codePage) {
  // A text ends at its first zero byte.
  text = text.substr(0, text.find('\0'));
  if (text.empty())
    return {};
  // Nothing when the platform cannot convert from the page.
  const std::u16string units = DecodeCodePage(text, codePage);
  return units.empty() ? Bytes{} : Utf16Bytes(units, true);
}

std::string Utf16ToMultiByte(std::span<const std::uint8_t> bytes, int codePage) {
  const std::u16string units = Utf16Units(bytes);
  return units.empty() ? std::string() : EncodeCodePage(units, codePage, false);
}

std::string Utf8ToGbk(std::string_view text) {
  return Utf16ToMultiByte(MultiByteToUtf16(text), kCodePageGbk);
}

}  // namespace kavrin
