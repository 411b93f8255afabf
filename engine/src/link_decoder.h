// "thunder://" links: base64 of "AA" + link + "ZZ". Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::engine {

// Finds "thunder://" in any letter case (anything before it is ignored),
// decodes the base64 after it (padding optional; trailing blanks and "/"
// ignored), removes "AA" and "ZZ" and reads the inner bytes as UTF-8 when
// they are valid UTF-8, else as code page 936. Nothing when input is no such
// link or the inner link is empty or holds a zero byte.
std::optional<std::u16string> DecodeThunderLink(std::u16string_view input);

// The exported call's work: writes the link and its zero unit into out when
// they fit count units; returns false and writes nothing otherwise.
bool DecodeThunderLinkInto(std::u16string_view input, char16_t* out, int count);

}  // namespace kavrin::engine
