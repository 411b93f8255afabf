// The platform's converter under the conversions of code_page.h: ICU on
// Linux (code_page_icu.cpp), MultiByteToWideChar and WideCharToMultiByte on
// Windows (code_page_win.cpp). Neither fails; what stands in for invalid
// input and for characters the target page lacks is the platform's own.
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

// Every byte of `bytes`, zero bytes included, decoded from codePage.
std::u16string DecodeCodePage(std::string_view bytes, int codePage);

// Every unit encoded to codePage. composeMarks: a base character followed by
// combining marks goes out as its precomposed form where the page holds one.
std::string EncodeCodePage(std::u16string_view units, int codePage, bool composeMarks);

}  // namespace kavrin
