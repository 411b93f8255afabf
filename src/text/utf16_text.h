// UTF-16 code units and their little-endian bytes, and program texts (code
// page 936) as code units, for the parts that work in UTF-16: the engine's
// calls, the regular expressions and the page charsets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace kavrin {

// Code units of UTF-16LE data up to its first zero unit; an odd final byte
// is ignored.
std::u16string Utf16Units(std::span<const std::uint8_t> bytes);
// Code units as UTF-16LE, with a zero unit after them when withTerminator.
Bytes Utf16Bytes(std::u16string_view units, bool withTerminator);

std::u16string GbkToU16(std::string_view text);
std::string U16ToGbk(std::u16string_view units);  // up to the first zero unit

}  // namespace kavrin
