// Conversions between the program's code page 936 texts and UTF-16LE / UTF-8.
//
// Texts are std::string holding code page 936 bytes and end at their first
// zero byte; UTF-16LE data is Bytes, two bytes a code unit, low byte first.
// None of these fails: invalid input becomes the replacement character,
// unmappable characters the code page's default character.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;

// Code page 936 text to UTF-16LE, with a terminating zero code unit unless
// dropTerminator. The empty text gives empty Bytes.
Bytes GbkToUtf16(std::string_view text, bool dropTerminator = false);

// UTF-16LE up to its first zero code unit (an odd final byte is ignored) to
// code page 936. No whole-text NFC: only a base character followed by
// combining marks is composed, and only when code page 936 holds the composed
// form; everything else converts as it stands.
std::string Utf16ToGbk(std::span<const std::uint8_t> bytes);

// Text in codePage (936 or 65001) to UTF-16LE with a terminator.
Bytes MultiByteToUtf16(std::string_view text, int codePage = kCodePageUtf8);

// UTF-16LE up to its first zero code unit to codePage; no composition.
// There is no system code page here: the default is 936, every text's page.
std::string Utf16ToMultiByte(std::span<const std::uint8_t> bytes, int codePage = kCodePageGbk);

// UTF-8 bytes to code page 936.
std::string Utf8ToGbk(std::string_view text);

}  // namespace kavrin
