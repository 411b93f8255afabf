// Program texts (code page 936) to UTF-16 code units and back, for the
// engines that work in UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

std::u16string GbkToU16(std::string_view text);
std::string U16ToGbk(std::u16string_view units);  // up to the first zero unit

}  // namespace kavrin
