// window_probe: what installed_check.sh cannot see from the X side of Wine.
// It reads the installed program's window (control texts by their ids, the
// screen point of a control for xdotool to click) and the message boxes on
// screen, and closes them. Arguments are ASCII and texts come out as UTF-8,
// so the script's locale does not matter.
//   window_probe text CONTROL   text of a control of the window "Kavrin"
//   window_probe point CONTROL  screen x y of the middle of that control
// where CONTROL is url (编辑框1), folder (编辑框2), name (编辑框3) or start
// (按钮2), found by the ids the window gives them.
//   window_probe boxes        one line per message box: title, tab, text
//   window_probe close-boxes  closes every message box
//   window_probe close        closes the window "Kavrin"
// Exit 0 on success, 1 when the window or control is not there (yet) or the
// control name is unknown, 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_win/window_layout_win.h"

namespace {

constexpr wchar_t kWindowTitle[] = L"Kavrin";
constexpr wchar_t kDialogClass[] = L"#32770";

std::string Utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// WM_GETTEXT, which Wine carries across processes.
std::wstring TextOf(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

HWND MainWindow() {
  HWND window = FindWindowW(nullptr, kWindowTitle);
  return window && IsWindowVisible(window) ? window : nullptr;
}

std::vector<HWND> MessageBoxes() {
  std::vector<HWND> boxes;
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        if (IsWindowVisible(window) && ClassOf(window) == kDialogClass)
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

// A message box's text is its static control with text; the icon's static has none.
std::wstring MessageText(HWND box) {
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM found) -> BOOL {
        auto* out = reinterpret_cast<std::wstring*>(found);
        if (ClassOf(child) == L"Static" && out->empty())
          *out = TextOf(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

struct NamedControl {
  const char* name;
  int id;
};
constexpr NamedControl kControlNames[] = {
    {"url", kavrin::kId编辑框1},
    {"folder", kavrin::kId编辑框2},
    {"name", kavrin::kId编辑框3},
    {"start", kavrin::kId按钮2},
};

HWND Control(const std::string& name) {
  HWND window = MainWindow();
  if (!window)
    return nullptr;
  for (const NamedControl& control : kControlNames) {
    if (name == control.name)
      return GetDlgItem(window, control.id);
  }
  return nullptr;
}

int Run(const std::string& command, const char* argument) {
  if (command == "text" && argument) {
    HWND control = Control(argument);
    if (!control)
      return 1;
    Print(Utf8(TextOf(control)));
  } else if (command == "point" && argument) {
    HWND control = Control(argument);
    RECT r{};
    if (!control || !GetWindowRect(control, &r))
      return 1;
    Print(std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
  } else if (command == "boxes") {
    for (HWND box : MessageBoxes())
      Print(Utf8(TextOf(box)) + "\t" + Utf8(MessageText(box)));
  } else if (command == "close-boxes") {
    for (HWND box : MessageBoxes())
      PostMessageW(box, WM_COMMAND, IDOK, 0);
  } else if (command == "close") {
    HWND window = MainWindow();
    if (!window)
      return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    std::fputs("usage: window_probe text CONTROL | point CONTROL | boxes | close-boxes | close\n", stderr);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Run("", nullptr);
  return Run(argv[1], argc > 2 ? argv[2] : nullptr);
}
