// UTF-16 <-> UTF-8 for the engine's edges (block texts, file names, links).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::engine {

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Nothing when text is not well-formed UTF-8 (overlongs and surrogates included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

}  // namespace kavrin::engine
