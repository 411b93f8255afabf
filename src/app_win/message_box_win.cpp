#include "app_win/message_box_win.h"

#include <windows.h>

namespace kavrin {

unsigned MessageBoxStyle(int flags) {
  // MB_TASKMODAL disables every top-level window of the thread without an owner.
  return MB_OK | MB_TASKMODAL | (flags == 64 ? MB_ICONINFORMATION : 0u);
}

void ShowTaskModalMessage(const std::wstring& text, int flags, const std::wstring& title) {
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MessageBoxStyle(flags));
}

}  // namespace kavrin
