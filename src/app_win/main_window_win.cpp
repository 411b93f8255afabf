#include "app_win/main_window_win.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "app_win/folder_picker_win.h"
#include "app_win/message_box_win.h"
#include "app_win/open_folder_win.h"
#include "app_win/period_timer_win.h"
#include "app_win/win_text.h"
#include "app_win/window_layout_win.h"
#include "download/lifecycle.h"
#include "download/progress_monitor.h"
#include "download/start_command.h"

namespace kavrin {
namespace {

constexpr wchar_t kClassName[] = L"KavrinMainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  // A second window of the same process finds the class registered: fine.
  RegisterClassExW(&windowClass);
}

bool IsLabel(int id) {
  return id == kId透明标签1 || id == kId透明标签2 || id == kId透明标签3;
}

std::wstring WindowText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

}  // namespace

LOGFONTW CaptionLogFont() {
  LOGFONTW font{};
  font.lfHeight = -12;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = GB2312_CHARSET;
  font.lfOutPrecision = OUT_STROKE_PRECIS;    // 3
  font.lfClipPrecision = CLIP_STROKE_PRECIS;  // 2
  font.lfQuality = DRAFT_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;  // 0x22
  wcscpy_s(font.lfFaceName, L"微软雅黑");
  return font;
}

MainWindow::MainWindow()
    : messageBox(&ShowTaskModalMessage),
      browseFolder([](ProgramRecords& records) { return BrowseForFolder(records); }),
      openFolder(&OpenFolderInShell) {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass(&MainWindow::Procedure);
  const LOGFONTW caption = CaptionLogFont();
  captionFont_ = CreateFontIndirectW(&caption);
  // Created invisible at the stored place; ShowCentred moves it.
  window_ = CreateWindowExW(0, kClassName, L"Kavrin", kWindowStyle, 50, 50, kOuterWidth,
                            kOuterHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  时钟1_ = std::make_unique<WinPeriodTimer>(window_, kTimer时钟1);
  时钟2_ = std::make_unique<WinPeriodTimer>(window_, kTimer时钟2);
  CreateControls();
  CreateStatusBar();
}

MainWindow::~MainWindow() {
  时钟1_.reset();
  时钟2_.reset();
  if (window_ != nullptr && !destroyed_) {
    // The owner ends the window: no handler runs and no loop is ended.
    ctx_ = nullptr;
    destroyed_ = true;
    DestroyWindow(window_);
  }
  if (captionFont_ != nullptr) {
    DeleteObject(captionFont_);
  }
}

void MainWindow::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const ControlSpec& spec : kControls) {
    // A combo box is created as high as its field and its opened list
    // together, with room for the field as first sized for its font.
    const int height =
        spec.id == kId组合框1 ? spec.place.bottom + kComboListHeight + 40 : spec.place.bottom;
    HWND control =
        CreateWindowExW(spec.exStyle, spec.className, spec.text, WS_CHILD | spec.style,
                        spec.place.left, spec.place.top, spec.place.right, height, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance, nullptr);
    HGDIOBJ font = spec.font == FontKind::kCaption ? static_cast<HGDIOBJ>(captionFont_)
                                                   : GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND mode = ControlHandle(kId组合框1);
  SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"默认"));
  SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"模式一"));
  SendMessageW(mode, CB_SETCURSEL, 0, 0);
  // The closed box is 20 high: the selection field plus its 3D border.
  SendMessageW(mode, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 14);
  HWND progress = ControlHandle(kId进度条1);
  SendMessageW(progress, PBM_SETRANGE32, 0, kProgressMaximum);
  SendMessageW(progress, PBM_SETPOS, 0, 0);
}

void MainWindow::CreateStatusBar() {
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId状态条1)),
                             GetModuleHandleW(nullptr), nullptr);
  SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(captionFont_), FALSE);
  int rightEdges[kStatusParts.size()];
  int edge = 0;
  for (std::size_t i = 0; i < kStatusParts.size(); ++i) {
    edge += kStatusParts[i].width;
    rightEdges[i] = edge;
  }
  SendMessageW(bar, SB_SETPARTS, kStatusParts.size(), reinterpret_cast<LPARAM>(rightEdges));
  for (std::size_t i = 0; i < kStatusParts.size(); ++i) {
    SendMessageW(bar, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(kStatusParts[i].label));
  }
}

void MainWindow::Connect(DownloadContext& ctx) {
  if (ctx_ == nullptr) {
    ctx_ = &ctx;
  }
}

void MainWindow::ShowCentred() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int left = area.left + (area.right - area.left - kOuterWidth) / 2;
  const int top = area.top + (area.bottom - area.top - kOuterHeight) / 2;
  SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(window, message, wp, lp);
  }
  return self->Handle(message, wp, lp);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_TIMER:
      // KillTimer leaves a tick already queued: a stopped timer ticks no more.
      if (ctx_ != nullptr && wp == kTimer时钟1 && 时钟1_->period() != 0) {
        ProgressMonitor(*ctx_);
      } else if (ctx_ != nullptr && wp == kTimer时钟2 && 时钟2_->period() != 0) {
        SuggestFileName(*ctx_);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      // Labels let the window's face show through; the disabled box keeps its look.
      if (IsLabel(GetDlgCtrlID(reinterpret_cast<HWND>(lp)))) {
        const auto dc = reinterpret_cast<HDC>(wp);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE && IsChild(window_, GetFocus())) {
        lastFocus_ = GetFocus();
      }
      break;
    case WM_SETFOCUS:
      // The focus comes back to where it was, the URL box the first time.
      SetFocus(lastFocus_ != nullptr ? lastFocus_ : ControlHandle(kId编辑框1));
      return 0;
    case WM_CLOSE:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      if (!destroyed_) {
        destroyed_ = true;
        if (ctx_ != nullptr) {
          WindowDestroying(*ctx_);
        }
        PostQuitMessage(0);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wp, lp);
}

void MainWindow::OnCommand(int id, int code) {
  if (ctx_ == nullptr) {
    return;
  }
  if (id == kId编辑框3 && code == EN_SETFOCUS) {
    StopSuggestion(*ctx_);
    return;
  }
  if (code != BN_CLICKED) {
    return;
  }
  switch (id) {
    case kId按钮1:
      ChangeFolderCommand(*ctx_, browseFolder);
      break;
    case kId按钮2:
      StartCommand(*ctx_);
      break;
    case kId按钮3:
      PauseCommand(*ctx_);
      break;
    case kId按钮4:
      ResumeCommand(*ctx_);
      break;
    case kId按钮5:
      if (openFolder) {
        openFolder(BoxText(Box::编辑框2));
      }
      break;
    default:
      break;
  }
}

HWND MainWindow::BoxControl(Box box) const {
  switch (box) {
    case Box::编辑框1:
      return ControlHandle(kId编辑框1);
    case Box::编辑框2:
      return ControlHandle(kId编辑框2);
    case Box::编辑框3:
      return ControlHandle(kId编辑框3);
    case Box::编辑框4:
      return ControlHandle(kId编辑框4);
  }
  return ControlHandle(kId编辑框1);
}

WinPeriodTimer& MainWindow::TimerOf(Timer timer) const {
  return timer == Timer::时钟1 ? *时钟1_ : *时钟2_;
}

std::string MainWindow::BoxText(Box box) const {
  return GbkFromWide(WindowText(BoxControl(box)));
}

void MainWindow::SetBoxText(Box box, const std::string& text) {
  HWND edit = BoxControl(box);
  SetWindowTextW(edit, WideFromGbk(text).c_str());
  // A text the program writes is shown from its start.
  SendMessageW(edit, EM_SETSEL, 0, 0);
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

int MainWindow::ModeSelection() const {
  const LRESULT selected = SendMessageW(ControlHandle(kId组合框1), CB_GETCURSEL, 0, 0);
  return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void MainWindow::SetTimerPeriod(Timer timer, int milliseconds) {
  TimerOf(timer).SetPeriod(milliseconds);
}

int MainWindow::TimerPeriod(Timer timer) const {
  return TimerOf(timer).period();
}

void MainWindow::ShowControl(Control control) {
  switch (control) {
    case Control::进度条1:
      ShowWindow(ControlHandle(kId进度条1), SW_SHOWNA);
      break;
  }
}

void MainWindow::SetProgressPosition(int position) {
  SendMessageW(ControlHandle(kId进度条1), PBM_SETPOS,
               static_cast<WPARAM>(std::clamp(position, 0, kProgressMaximum)), 0);
}

void MainWindow::SetStatusPartText(int part, const std::string& text) {
  if (part < 0 || part >= static_cast<int>(kStatusParts.size())) {
    return;
  }
  const std::wstring wide = WideFromGbk(text);
  SendMessageW(ControlHandle(kId状态条1), SB_SETTEXTW, static_cast<WPARAM>(part),
               reinterpret_cast<LPARAM>(wide.c_str()));
}

void MainWindow::ShowMessage(const std::string& text, int flags,
                             const std::optional<std::string>& title) {
  if (messageBox) {
    messageBox(WideFromGbk(text), flags, title ? WideFromGbk(*title) : std::wstring(L"信息："));
  }
}

void MainWindow::EndProgram(int exitCode) {
  if (endProgram) {
    endProgram(exitCode);
  } else {
    PostQuitMessage(exitCode);
  }
}

int RunMessageLoop(const MainWindow& window) {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Enter presses no button and Escape closes nothing.
    const bool dialogKey = (message.message == WM_KEYDOWN || message.message == WM_CHAR) &&
                           (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
    if (dialogKey && IsChild(window.handle(), message.hwnd)) {
      continue;
    }
    if (IsDialogMessageW(window.handle(), &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace kavrin
