// MainWindow: Kavrin's one window on Win32.
//
// The controls of window_layout_win.h at their fixed pixel places inside a
// window of fixed outer size (570 x 241, frame included). The window holds
// no download logic: Connect() sends each event to its handler in download/
// (or the folder commands of this folder), and the handlers act on the
// window through WindowOps only. Texts cross between the program's code page
// 936 and the window's UTF-16 in win_text.h. Message boxes, the end of the
// program, the folder browser and the folder opener are replaceable seams,
// so tests never block on a modal box or leave the process.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "download/program_records.h"
#include "download/window_ops.h"

namespace kavrin {

class WinPeriodTimer;

// Text, flag value (0 no icon, 64 information), title; all UTF-16.
using MessageBoxCall =
    std::function<void(const std::wstring& text, int flags, const std::wstring& title)>;
// The folder browser: the chosen folder as a code page 936 text, "" on cancel.
using FolderBrowse = std::function<std::string(ProgramRecords& records)>;
// Opens a folder (code page 936 path) with the shell.
using FolderOpen = std::function<void(const std::string& folder)>;

class MainWindow final : public WindowOps {
 public:
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  HWND ControlHandle(int id) const { return GetDlgItem(window_, id); }
  // Sends the events of the window and its controls to the handlers; ctx
  // must outlive the window's events.
  void Connect(DownloadContext& ctx);
  // First show: the outer rectangle centred on the work area.
  void ShowCentred();

  // WindowOps.
  std::string BoxText(Box box) const override;
  void SetBoxText(Box box, const std::string& text) override;
  int ModeSelection() const override;
  void SetTimerPeriod(Timer timer, int milliseconds) override;
  void ShowControl(Control control) override;
  void SetProgressPosition(int position) override;
  void SetStatusPartText(int part, const std::string& text) override;
  void ShowMessage(const std::string& text, int flags,
                   const std::optional<std::string>& title = std::nullopt) override;
  void EndProgram(int exitCode) override;

  int TimerPeriod(Timer timer) const;

  // Seams, each with the real behaviour as default. endProgram must run the
  // exit cleanup and end the program with the code; by default it ends the
  // message loop with the code.
  MessageBoxCall messageBox;
  std::function<void(int exitCode)> endProgram;
  FolderBrowse browseFolder;
  FolderOpen openFolder;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
  void OnCommand(int id, int code);
  void CreateControls();
  void CreateStatusBar();
  HWND BoxControl(Box box) const;
  WinPeriodTimer& TimerOf(Timer timer) const;

  HWND window_ = nullptr;
  HFONT captionFont_ = nullptr;
  HWND lastFocus_ = nullptr;
  std::unique_ptr<WinPeriodTimer> 时钟1_;
  std::unique_ptr<WinPeriodTimer> 时钟2_;
  DownloadContext* ctx_ = nullptr;
  bool destroyed_ = false;
};

// Runs the window's messages until it is destroyed; returns the exit code
// PostQuitMessage gave. Tab walks the tab stops; Enter and Escape do nothing.
int RunMessageLoop(const MainWindow& window);

// The caption font: 微软雅黑, height -12, weight 400, GB2312, output precision
// 3, clip precision 2, draft quality, variable pitch sans-serif.
LOGFONTW CaptionLogFont();

}  // namespace kavrin
