// MainWindow: Kavrin's one window.
//
// The controls sit at fixed pixel places in a fixed-size client area and
// carry their names as member names and objectNames (编辑框1 URL box, 编辑框2
// save folder, 编辑框3 file name, 编辑框4 hidden resolved link, 组合框1 mode,
// 按钮1..5, 进度条1, 状态条1, 时钟1 monitor, 时钟2 suggestion). The window
// holds no download logic: Connect() sends each event to its handler in
// download/ (or the folder commands here), and the handlers act on the window
// through WindowOps only. Message boxes, the end of the program, the folder
// chooser and the URL opener are replaceable seams so tests never block on a
// modal box or leave the process.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/folder_picker.h"
#include "app/open_folder.h"
#include "download/program_records.h"
#include "download/window_ops.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace kavrin {

class PeriodTimer;

// The window's outer size is 570 x 241 with its frame. The frame belongs to
// the window manager and is unknown until the window is mapped, so the
// client area is that size less a typical fixed frame: 3 px at the sides and
// bottom, 26 px at the top (caption and border).
inline constexpr int kClientWidth = 564;
inline constexpr int kClientHeight = 212;
inline constexpr int kStatusBarHeight = 22;
inline constexpr int kProgressMaximum = 1000;

// Shows a message box: text, flag value (0 no icon, 64 information), title.
using MessageBoxHook = std::function<void(const QString& text, int flags, const QString& title)>;

// No Q_OBJECT: moc cannot read the window operations' Chinese enumerators,
// and the window declares no signals or slots of its own.
class MainWindow final : public QWidget, public WindowOps {
 public:
  MainWindow();
  ~MainWindow() override;

  // Sends the events of the window and its controls to the handlers.
  // ctx must outlive the window's events.
  void Connect(DownloadContext& ctx);
  // First show: centred on the screen's available area, frame included.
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

  // QMessageBox without parent, application-modal (the default hook).
  static void ShowMessageBox(const QString& text, int flags, const QString& title);

  // Seams, each with the real behaviour as default. endProgram must run the
  // exit cleanup and end the program with the code; by default it only asks
  // the event loop to end.
  MessageBoxHook messageHook = &MainWindow::ShowMessageBox;
  std::function<void(int exitCode)> endProgram;
  FolderDialog folderDialog = &RunFolderDialog;
  UrlOpener urlOpener = &OpenUrlOnDesktop;

  QLabel* const 透明标签1;
  QLineEdit* const 编辑框1;
  QComboBox* const 组合框1;
  QLabel* const 透明标签2;
  QLineEdit* const 编辑框2;
  QPushButton* const 按钮1;
  QLabel* const 透明标签3;
  QLineEdit* const 编辑框3;
  QPushButton* const 按钮2;
  QPushButton* const 按钮3;
  QPushButton* const 按钮4;
  QPushButton* const 按钮5;
  QProgressBar* const 进度条1;
  QStatusBar* const 状态条1;
  QLineEdit* const 编辑框4;
  PeriodTimer* const 时钟1;
  PeriodTimer* const 时钟2;
  std::array<QLabel*, 8> statusParts{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildStatusBar();
  QLineEdit* BoxControl(Box box) const;
  PeriodTimer* TimerControl(Timer timer) const;

  DownloadContext* ctx_ = nullptr;
  bool destroying_ = false;
};

// The caption font: 微软雅黑 12 px where installed, else Noto Sans CJK SC.
QFont CaptionFont();

}  // namespace kavrin
