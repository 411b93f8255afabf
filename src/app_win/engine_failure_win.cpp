#include "app_win/engine_failure_win.h"

#include <windows.h>

#include <cstdlib>

#include "app_common/engine_failure_text.h"

namespace kavrin {
namespace {

std::u16string FromUtf8(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  }
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace

void EngineLoadFailed(const std::string& library, const std::string& function) {
  const std::u16string text = EngineLoadFailedText(FromUtf8(library), FromUtf8(function));
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), L"Kavrin",
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
  std::_Exit(-1);
}

}  // namespace kavrin
