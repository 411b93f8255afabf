// Windows' wide strings (UTF-16 in wchar_t) and the program's byte texts,
// for the Windows twins at the platform's edge. Windows builds only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace kavrin {

// Both stop at the first zero; invalid input converts as code_page.h says.
std::wstring WideFromText(std::string_view text, int codePage);
std::string TextFromWide(std::wstring_view wide, int codePage);

inline std::wstring WideFromUtf8(std::string_view text) {
  return WideFromText(text, kCodePageUtf8);
}
inline std::string Utf8FromWide(std::wstring_view wide) {
  return TextFromWide(wide, kCodePageUtf8);
}

// The program's arguments without its name, as UTF-8, from the UTF-16
// command line (argv holds them in the system's code page, which may lack
// characters of a link or a folder).
std::vector<std::string> Utf8CommandLine();

// "C:\..." or "C:/...", or a UNC or device path ("\\server\share", "\\?\").
// A path that is not absolute would be looked up along a search path or
// taken relative to the current folder or drive.
bool IsAbsoluteWindowsPath(std::wstring_view path);

}  // namespace kavrin
