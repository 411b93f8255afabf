// The program's code page 936 texts and the window's UTF-16 meet here. Code
// page 936 is named explicitly, so a Windows whose own code page is another
// still shows and accepts Chinese.
#pragma once

#include <string>
#include <string_view>

#include "text/wide_text.h"

namespace kavrin {

// Both stop at the first zero; characters code page 936 lacks become "?".
inline std::wstring WideFromGbk(std::string_view text) {
  return WideFromText(text, kCodePageGbk);
}
inline std::string GbkFromWide(std::wstring_view text) {
  return TextFromWide(text, kCodePageGbk);
}

}  // namespace kavrin
