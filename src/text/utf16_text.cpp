/*
 * Converts between code units and their low-byte-first form, and uses that byte form as the bridge
 * to the code page converters.
 */
#include "text/utf16_text.h"

namespace kavrin {

std::u16string Utf16Units(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0)
      break;
    units.push_back(unit);
  }
  return units;
}

Bytes Utf16Bytes(std::u16string_view units, bool withTerminator) {
  Bytes out;
  out.reserve(units.size() * 2 + 2);
  for (char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (withTerminator)
    out.insert(out.end(), {0, 0});
  return out;
}

std::u16string GbkToU16(std::string_view text) {
  // The terminator GbkToUtf16 appends is where Utf16Units stops, so it never reaches the result.
  return Utf16Units(GbkToUtf16(text));
}

std::string U16ToGbk(std::u16string_view units) {
  // Unlike Utf16ToGbk, this route composes no combining marks.
  return Utf16ToMultiByte(Utf16Bytes(units, false), kCodePageGbk);
}

}  // namespace kavrin
