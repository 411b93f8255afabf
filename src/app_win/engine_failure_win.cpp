#include "app_win/engine_failure_win.h"

#include <windows.h>

#include <cstdlib>

#include "app_common/engine_failure_text.h"
#include "text/wide_text.h"

namespace kavrin {
namespace {

std::u16string FromUtf8(const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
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
