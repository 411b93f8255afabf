// The program's code page 936 texts and the window's UTF-16 meet here. Code
// page 936 is named explicitly, so a Windows whose own code page is another
// still shows and accepts Chinese.
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

// Invalid bytes become U+FFFD.
std::wstring WideFromGbk(std::string_view text);
// Characters code page 936 lacks become its default character "?".
std::string GbkFromWide(std::wstring_view text);

}  // namespace kavrin
