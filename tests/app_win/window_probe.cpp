// window_probe: looks at a running kavrin.exe from beside it, as a desktop
// test needs: waits for the window, tells where a control is on the screen
// and what it reads, and waits for a message box with a given text.
//   window_probe wait-window MS          the window is visible
//   window_probe rect ID                 "left top right bottom" on the screen
//   window_probe text ID                 the control's text (UTF-8)
//   window_probe wait-text ID TEXT MS    the control reads TEXT
//   window_probe wait-message TEXT MS    a box shows TEXT; prints its title, closes it
//   window_probe window-rect             the window's "left top right bottom"
//   window_probe close MS                closes the window, waits for its end
// Exit status 0 on success, 1 when the time ran out, 2 for a bad line.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "text/wide_text.h"

namespace {

constexpr wchar_t kWindowClass[] = L"KavrinMainWindow";

void Print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

std::wstring TextOf(HWND window) {
  wchar_t buffer[2048] = {};
  // WM_GETTEXT reaches into another process, unlike GetWindowTextW.
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return buffer;
}

HWND MainWindow() {
  return FindWindowW(kWindowClass, nullptr);
}

template <typename Done>
bool WaitFor(DWORD milliseconds, Done done) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!done()) {
    if (GetTickCount64() > end) {
      return false;
    }
    Sleep(50);
  }
  return true;
}

struct BoxSearch {
  std::wstring text;
  HWND found = nullptr;
};

// A message box of the program: a dialog whose static text is the text.
BOOL CALLBACK FindBox(HWND window, LPARAM lp) {
  auto* search = reinterpret_cast<BoxSearch*>(lp);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) {
    return TRUE;
  }
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (TextOf(child) == search->text) {
      search->found = window;
      return FALSE;
    }
  }
  return TRUE;
}

int PrintRect(HWND window) {
  RECT r{};
  if (window == nullptr || !GetWindowRect(window, &r)) {
    return 1;
  }
  Print(std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
        std::to_string(r.bottom));
  return 0;
}

int WaitForMessage(const std::wstring& text, DWORD milliseconds) {
  BoxSearch search{text};
  if (!WaitFor(milliseconds, [&] {
        EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      })) {
    return 1;
  }
  Print(kavrin::Utf8FromWide(TextOf(search.found)));
  PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  return 0;
}

int Run(const std::vector<std::wstring>& args) {
  if (args.size() == 2 && args[0] == L"wait-window") {
    const DWORD ms = std::wcstoul(args[1].c_str(), nullptr, 10);
    return WaitFor(ms, [] { return MainWindow() != nullptr && IsWindowVisible(MainWindow()); }) ? 0
                                                                                                : 1;
  }
  if (args.size() == 2 && (args[0] == L"rect" || args[0] == L"text")) {
    HWND control = GetDlgItem(MainWindow(), std::wcstol(args[1].c_str(), nullptr, 10));
    if (control == nullptr) {
      return 1;
    }
    if (args[0] == L"text") {
      Print(kavrin::Utf8FromWide(TextOf(control)));
      return 0;
    }
    return PrintRect(control);
  }
  if (args.size() == 4 && args[0] == L"wait-text") {
    const int id = std::wcstol(args[1].c_str(), nullptr, 10);
    const std::wstring wanted = args[2];
    return WaitFor(std::wcstoul(args[3].c_str(), nullptr, 10),
                   [&] { return TextOf(GetDlgItem(MainWindow(), id)) == wanted; })
               ? 0
               : 1;
  }
  if (args.size() == 3 && args[0] == L"wait-message") {
    return WaitForMessage(args[1], std::wcstoul(args[2].c_str(), nullptr, 10));
  }
  if (args.size() == 1 && args[0] == L"window-rect") {
    return PrintRect(MainWindow());
  }
  if (args.size() == 2 && args[0] == L"close") {
    PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
    return WaitFor(std::wcstoul(args[1].c_str(), nullptr, 10),
                   [] { return MainWindow() == nullptr; })
               ? 0
               : 1;
  }
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
