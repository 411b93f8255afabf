// Decoding a page body from the character set it names, through ICU's
// converter alias table (so "utf-8", "UTF8", "big5", "iso-8859-1", ...).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavrin {

// The body decoded from charsetName, as UTF-16 code units. A leading byte
// order mark is dropped; invalid sequences become the replacement character.
// Names of code page 936 ("gb2312", "gbk" in any case) take the Windows
// 936 table, as Windows' own charset names do. nullopt when ICU knows no
// such charset.
std::optional<std::u16string> DecodeCharset(std::span<const std::uint8_t> body,
                                            std::string_view charsetName);

}  // namespace kavrin
