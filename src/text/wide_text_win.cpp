#include "text/wide_text.h"

#include <windows.h>
#include <shellapi.h>

#include "text/utf16_text.h"

namespace kavrin {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16");

std::wstring WideFromText(std::string_view text, int codePage) {
  const std::u16string units = Utf16Units(MultiByteToUtf16(text, codePage));
  return std::wstring(units.begin(), units.end());
}

std::string TextFromWide(std::wstring_view wide, int codePage) {
  const std::u16string units(wide.begin(), wide.end());
  return Utf16ToMultiByte(Utf16Bytes(units, false), codePage);
}

std::vector<std::string> Utf8CommandLine() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; arguments != nullptr && i < count; ++i)
    result.push_back(Utf8FromWide(arguments[i]));
  LocalFree(arguments);
  return result;
}

bool IsAbsoluteWindowsPath(std::wstring_view path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool drive =
      path.size() >= 3 &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':' && separator(path[2]);
  const bool share =
      path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
  return drive || share;
}

}  // namespace kavrin
