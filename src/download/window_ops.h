// What the download logic does to the window, as an interface: MainWindow
// implements it, tests use a recording fake. Texts are code page 936.
#pragma once

#include <optional>
#include <string>

namespace kavrin {

// 编辑框1 URL box, 编辑框2 save-folder box, 编辑框3 file-name box,
// 编辑框4 hidden resolved-link box.
enum class Box { 编辑框1, 编辑框2, 编辑框3, 编辑框4 };
// 时钟1 monitor timer, 时钟2 suggestion timer.
enum class Timer { 时钟1, 时钟2 };
enum class Control { 进度条1 };

inline constexpr int kMessageNoIcon = 0;
inline constexpr int kMessageInformation = 64;

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual std::string BoxText(Box box) const = 0;
  virtual void SetBoxText(Box box, const std::string& text) = 0;
  // 0-based index of the mode box's selection, -1 when none.
  virtual int ModeSelection() const = 0;
  // Milliseconds; negative counts as 0, 0 stops, the current period changes
  // nothing, another positive period (re)starts the timer.
  virtual void SetTimerPeriod(Timer timer, int milliseconds) = 0;
  virtual void ShowControl(Control control) = 0;
  // Clamped to 0..1000.
  virtual void SetProgressPosition(int position) = 0;
  // Parts 0..7; any other number changes nothing.
  virtual void SetStatusPartText(int part, const std::string& text) = 0;
  // Modal; returns when closed. flags: kMessageNoIcon or kMessageInformation;
  // no title means "信息：".
  virtual void ShowMessage(const std::string& text, int flags,
                           const std::optional<std::string>& title = std::nullopt) = 0;
  // Ends the program with exitCode after the exit cleanup.
  virtual void EndProgram(int exitCode) = 0;
};

}  // namespace kavrin
