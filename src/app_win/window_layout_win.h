// Every control of the window as it stands at start: its name, its id (how
// the window, its tests and the desktop test find it), its class, place,
// size, text, styles and font. Created in this order, which is also the
// order Tab walks through the tab stops.
#pragma once

#include <windows.h>

#include <array>
#include <span>

namespace kavrin {

enum ControlId : int {
  // From 100: the dialog keys' IDOK (1) and IDCANCEL (2) must reach no control.
  kId编辑框1 = 101,
  kId按钮1,
  kId编辑框3,
  kId按钮2,
  kId按钮3,
  kId按钮4,
  kId组合框1,
  kId按钮5,
  kId透明标签1,
  kId透明标签2,
  kId透明标签3,
  kId编辑框2,
  kId编辑框4,
  kId进度条1,
  kId状态条1,
};

// 时钟1 monitor, 时钟2 suggestion.
inline constexpr UINT_PTR kTimer时钟1 = 1;
inline constexpr UINT_PTR kTimer时钟2 = 2;

enum class FontKind { kCaption, kDefaultGui };

struct ControlSpec {
  const wchar_t* name;
  int id;
  const wchar_t* className;
  RECT place;  // left, top, width, height in client pixels
  const wchar_t* text;
  DWORD style;  // besides WS_CHILD
  DWORD exStyle;
  FontKind font;
};

inline constexpr DWORD kEditStyle = WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL;
inline constexpr DWORD kButtonStyle =
    WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
inline constexpr DWORD kLabelStyle = WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
// The opened list of the mode box is at least this high.
inline constexpr int kComboListHeight = 160;

// A control an entry, kept as written.
// clang-format off
inline constexpr std::array<ControlSpec, 14> kControls{{
    {L"编辑框1", kId编辑框1, L"EDIT", {144, 18, 240, 20}, L"", kEditStyle | WS_TABSTOP,
     WS_EX_CLIENTEDGE, FontKind::kDefaultGui},
    {L"按钮1", kId按钮1, L"BUTTON", {392, 51, 56, 22}, L"更换", kButtonStyle, 0,
     FontKind::kCaption},
    {L"编辑框3", kId编辑框3, L"EDIT", {144, 87, 240, 20}, L"", kEditStyle | WS_TABSTOP,
     WS_EX_CLIENTEDGE, FontKind::kDefaultGui},
    {L"按钮2", kId按钮2, L"BUTTON", {104, 123, 72, 24}, L"开始下载", kButtonStyle, 0,
     FontKind::kCaption},
    {L"按钮3", kId按钮3, L"BUTTON", {184, 123, 72, 24}, L"暂停下载", kButtonStyle, 0,
     FontKind::kCaption},
    {L"按钮4", kId按钮4, L"BUTTON", {264, 123, 72, 24}, L"继续下载", kButtonStyle, 0,
     FontKind::kCaption},
    {L"组合框1", kId组合框1, L"COMBOBOX", {392, 18, 56, 20}, L"",
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, FontKind::kDefaultGui},
    {L"按钮5", kId按钮5, L"BUTTON", {345, 123, 87, 24}, L"打开下载目录", kButtonStyle, 0,
     FontKind::kCaption},
    {L"透明标签1", kId透明标签1, L"STATIC", {104, 18, 32, 24}, L"URL：", kLabelStyle, 0,
     FontKind::kCaption},
    {L"透明标签2", kId透明标签2, L"STATIC", {91, 51, 48, 24}, L"另存为：", kLabelStyle, 0,
     FontKind::kCaption},
    {L"透明标签3", kId透明标签3, L"STATIC", {103, 87, 40, 24}, L"名称：", kLabelStyle, 0,
     FontKind::kCaption},
    {L"编辑框2", kId编辑框2, L"EDIT", {144, 52, 240, 20}, L"", kEditStyle | WS_DISABLED,
     WS_EX_CLIENTEDGE, FontKind::kDefaultGui},
    {L"编辑框4", kId编辑框4, L"EDIT", {8, 24, 80, 16}, L"", ES_LEFT | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, FontKind::kDefaultGui},
    // Blocks (no PBS_SMOOTH), no border of its own, hidden until a task starts.
    {L"进度条1", kId进度条1, L"msctls_progress32", {28, 164, 500, 10}, L"", 0, 0,
     FontKind::kDefaultGui},
}};
// clang-format on

// The status bar docks itself along the bottom edge at its own height.
struct StatusPartSpec {
  int width;
  const wchar_t* label;  // empty: written by the progress monitor
};
inline constexpr std::array<StatusPartSpec, 8> kStatusParts{{
    {51, L" 总速度："},
    {80, L""},
    {65, L"下载进度："},
    {80, L""},
    {65, L"需要时间："},
    {80, L""},
    {65, L"文件体积："},
    {80, L""},
}};

inline constexpr int kOuterWidth = 570;
inline constexpr int kOuterHeight = 241;
inline constexpr int kProgressMaximum = 1000;

}  // namespace kavrin
