/*
 * Builds the window with fixed pixel geometry and turns its events into calls on the download
 * handlers. The constructor creates the controls and lays them out, but they stay inert until
 * Connect stores the context and joins clicks and timer ticks to their handlers. The handlers
 * answer through the WindowOps overrides, which map enum values to controls and convert between
 * QString and code page 936 text. The same stored context gates the focus filter and the close
 * handler, so neither calls into the download code before Connect.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>

#include "app/period_timer.h"
#include "app/qt_text.h"
#include "download/lifecycle.h"
#include "download/progress_monitor.h"
#include "download/start_command.h"

namespace kavrin {
namespace {

// Outer size used for centring only. The client area is this less the assumed frame: 570 - 2 * 3 =
// 564 wide and 241 - 26 - 3 = 212 high.
constexpr int kOuterWidth = 570;
constexpr int kOuterHeight = 241;

// One cell of the status bar, at its width in pixels.
struct StatusPart {
  int width;
  const char16_t* label;  // nullptr: written by the progress monitor
};
// Captions sit at even indices and their values at the odd index after them, so SetStatusPartText
// is meant for parts 1, 3, 5 and 7. The count must match MainWindow::statusParts, which
// BuildStatusBar fills index by index.
constexpr std::array<StatusPart, 8> kStatusParts{{
    {51, u" 总速度："},
    {80, nullptr},
    {65, u"下载进度："},
    {80, nullptr},
    {65, u"需要时间："},
    {80, nullptr},
    {65, u"文件体积："},
    {80, nullptr},
}};

// Blocks rather than a smooth bar, and no border of its own.
constexpr char kBlockProgressStyle[] =
    "QProgressBar { border: none; background-color: palette(base); }"
    "QProgressBar::chunk { background-color: palette(highlight); width: 8px; margin-right: 2px; }";

// The parent owns the returned control and deletes it; the same holds for MakeBox and MakeButton.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(CaptionFont());
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setGeometry(place);
  return label;
}

QLineEdit* MakeBox(QWidget* parent, const QString& name, QRect place) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setGeometry(place);
  return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, QRect place) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setFont(CaptionFont());
  // Enter must press nothing.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setGeometry(place);
  return button;
}

}  // namespace

// Sized in pixels rather than points, because the controls have fixed pixel rectangles and a size
// that grew with the screen's DPI would be cut off. The families are tried in the order given.
QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

// The control pointers are const members, so each must be created here in the initialiser list, in
// the order the header declares them. What needs more than a name, a text and a place is set
// afterwards in BuildControls.
MainWindow::MainWindow()
    : QWidget(nullptr),
      透明标签1(
          MakeLabel(this, QStringLiteral("透明标签1"), QStringLiteral("URL："), {104, 18, 32, 24})),
      编辑框1(MakeBox(this, QStringLiteral("编辑框1"), {144, 18, 240, 20})),
      组合框1(new QComboBox(this)),
      透明标签2(MakeLabel(this, QStringLiteral("透明标签2"), QStringLiteral("另存为："),
                          {91, 51, 48, 24})),
      编辑框2(MakeBox(this, QStringLiteral("编辑框2"), {144, 52, 240, 20})),
      按钮1(MakeButton(this, QStringLiteral("按钮1"), QStringLiteral("更换"), {392, 51, 56, 22})),
      透明标签3(MakeLabel(this, QStringLiteral("透明标签3"), QStringLiteral("名称："),
                          {103, 87, 40, 24})),
      编辑框3(MakeBox(this, QStringLiteral("编辑框3"), {144, 87, 240, 20})),
      按钮2(MakeButton(this, QStringLiteral("按钮2"), QStringLiteral("开始下载"),
                       {104, 123, 72, 24})),
      按钮3(MakeButton(this, QStringLiteral("按钮3"), QStringLiteral("暂停下载"),
                       {184, 123, 72, 24})),
      按钮4(MakeButton(this, QStringLiteral("按钮4"), QStringLiteral("继续下载"),
                       {264, 123, 72, 24})),
      按钮5(MakeButton(this, QStringLiteral("按钮5"), QStringLiteral("打开下载目录"),
                       {345, 123, 87, 24})),
      进度条1(new QProgressBar(this)),
      状态条1(new QStatusBar(this)),
      编辑框4(MakeBox(this, QStringLiteral("编辑框4"), {8, 24, 80, 16})),
      时钟1(new PeriodTimer(QStringLiteral("时钟1"), this)),
      时钟2(new PeriodTimer(QStringLiteral("时钟2"), this)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Kavrin"));
  // Caption, system menu, minimise and close; no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Sets the client area without the frame; equal minimum and maximum sizes keep the user from
  // resizing the window.
  setFixedSize(kClientWidth, kClientHeight);
  QPalette face = palette();
  // Paints the client area in the palette's button colour instead of its window colour.
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  BuildControls();
  BuildStatusBar();
}

// Every control is a child of the window or of 状态条1, so the QWidget base destructor deletes them
// all and no pointer is deleted here.
MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  组合框1->setObjectName(QStringLiteral("组合框1"));
  组合框1->setEditable(false);
  // ModeSelection returns the index in this list, 0 for 默认 and 1 for 模式一, so reordering the items
  // changes what the handlers read.
  组合框1->addItems({QStringLiteral("默认"), QStringLiteral("模式一")});
  组合框1->setCurrentIndex(0);
  组合框1->setGeometry(392, 18, 56, 20);

  // The user cannot type a save folder; the text changes only through code such as SetBoxText.
  编辑框2->setEnabled(false);
  编辑框4->hide();

  进度条1->setObjectName(QStringLiteral("进度条1"));
  进度条1->setOrientation(Qt::Horizontal);
  进度条1->setRange(0, kProgressMaximum);
  进度条1->setValue(0);
  进度条1->setTextVisible(false);
  进度条1->setStyleSheet(QString::fromLatin1(kBlockProgressStyle));
  进度条1->setGeometry(28, 164, 500, 10);
  // Stays hidden until a handler calls ShowControl.
  进度条1->hide();

  // Tab stops in the order of the window; disabled and hidden boxes and the
  // bars take no focus from Tab.
  for (QWidget* w : {static_cast<QWidget*>(进度条1), static_cast<QWidget*>(状态条1)}) {
    w->setFocusPolicy(Qt::NoFocus);
  }
  // Each neighbouring pair is linked, so eight widgets take seven calls. The loop stops at i + 1
  // to keep order[i + 1] inside the array.
  QWidget* const order[] = {编辑框1, 按钮1, 编辑框3, 按钮2, 按钮3, 按钮4, 组合框1, 按钮5};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }
  setTabOrder(按钮5, 编辑框2);
  setTabOrder(编辑框2, 编辑框4);
  编辑框1->setFocus();

  // Lets eventFilter see the moment the name box gains focus without subclassing QLineEdit.
  编辑框3->installEventFilter(this);
}

// Places the labels by hand as children of the bar instead of using addWidget, so QStatusBar's own
// layout does not move them.
void MainWindow::BuildStatusBar() {
  状态条1->setObjectName(QStringLiteral("状态条1"));
  状态条1->setSizeGripEnabled(false);
  状态条1->setFont(CaptionFont());
  状态条1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
  // Running left edge: the first four cells start at 0, 51, 131 and 196.
  int left = 0;
  for (std::size_t i = 0; i < kStatusParts.size(); ++i) {
    const StatusPart& part = kStatusParts[i];
    auto* label = new QLabel(状态条1);
    label->setObjectName(QStringLiteral("状态条1_%1").arg(i));
    label->setFont(CaptionFont());
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setIndent(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Value cells start out empty and wait for SetStatusPartText.
    if (part.label != nullptr) {
      label->setText(QString::fromUtf16(part.label));
    }
    label->setGeometry(left, 2, part.width, kStatusBarHeight - 2);
    left += part.width;
    statusParts[i] = label;
  }
}

void MainWindow::Connect(DownloadContext& ctx) {
  // A second call is ignored. Connecting twice would run each handler twice per click or tick.
  if (ctx_ != nullptr) {
    return;
  }
  ctx_ = &ctx;
  // The lambdas read folderDialog and urlOpener at click time, so a seam replaced after Connect
  // still takes effect.
  connect(按钮1, &QPushButton::clicked, this, [this] { ChangeFolderCommand(*ctx_, folderDialog); });
  connect(按钮2, &QPushButton::clicked, this, [this] { StartCommand(*ctx_); });
  connect(按钮3, &QPushButton::clicked, this, [this] { PauseCommand(*ctx_); });
  connect(按钮4, &QPushButton::clicked, this, [this] { ResumeCommand(*ctx_); });
  connect(按钮5, &QPushButton::clicked, this, [this] { OpenFolderCommand(*this, urlOpener); });
  connect(时钟1, &PeriodTimer::tick, this, [this] { ProgressMonitor(*ctx_); });
  connect(时钟2, &PeriodTimer::tick, this, [this] { SuggestFileName(*ctx_); });
}

// Uses the outer size because move() places the frame, not the client area. On an available area
// of 1920 x 1040 at the origin the window goes to x = (1920 - 570) / 2 = 675 and y = (1040 - 241)
// / 2 = 399. Adding the area's origin keeps this right beside panels and on a second screen.
void MainWindow::ShowCentred() {
  if (const QScreen* s = screen(); s != nullptr) {
    const QRect area = s->availableGeometry();
    move(area.x() + (area.width() - kOuterWidth) / 2,
         area.y() + (area.height() - kOuterHeight) / 2);
  }
  show();
}

// Entering the name box by mouse, Tab or code ends the name suggestion, so it does not write over
// what the user types. The base call returns false, so the box still receives the event.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == 编辑框3 && event->type() == QEvent::FocusIn && ctx_ != nullptr) {
    StopSuggestion(*ctx_);
  }
  return QWidget::eventFilter(watched, event);
}

// Runs the shutdown at most once, and only after Connect: a close during start-up finds ctx_ null
// and just closes.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!destroying_ && ctx_ != nullptr) {
    // Set before the call, so a close event arriving while WindowDestroying is still at work does
    // not enter it again.
    destroying_ = true;
    WindowDestroying(*ctx_);
  }
  event->accept();
}

QLineEdit* MainWindow::BoxControl(Box box) const {
  switch (box) {
    case Box::编辑框1:
      return 编辑框1;
    case Box::编辑框2:
      return 编辑框2;
    case Box::编辑框3:
      return 编辑框3;
    case Box::编辑框4:
      return 编辑框4;
  }
  // Reached only by a value outside the cases above; callers use the pointer unchecked, so it must
  // not be null.
  return 编辑框1;
}

PeriodTimer* MainWindow::TimerControl(Timer timer) const {
  return timer == Timer::时钟1 ? 时钟1 : 时钟2;
}

// The result can differ from what the box shows: it ends at the first zero unit, and characters
// code page 936 lacks become its default character.
std::string MainWindow::BoxText(Box box) const {
  return ToGbk(BoxControl(box)->text());
}

void MainWindow::SetBoxText(Box box, const std::string& text) {
  QLineEdit* const edit = BoxControl(box);
  edit->setText(FromGbk(text));
  // A text the program writes is shown from its start, like a replaced one.
  edit->setCursorPosition(0);
}

int MainWindow::ModeSelection() const {
  return 组合框1->currentIndex();
}

void MainWindow::SetTimerPeriod(Timer timer, int milliseconds) {
  TimerControl(timer)->SetPeriod(milliseconds);
}

void MainWindow::ShowControl(Control control) {
  switch (control) {
    case Control::进度条1:
      进度条1->show();
      break;
  }
}

// QProgressBar ignores a value outside its range and would keep the old position, so the value is
// clamped first: 1003 shows as 1000 and -5 as 0.
void MainWindow::SetProgressPosition(int position) {
  进度条1->setValue(std::clamp(position, 0, kProgressMaximum));
}

void MainWindow::SetStatusPartText(int part, const std::string& text) {
  // An index outside 0 to 7 is ignored. The sign is tested before the cast, which would turn -1
  // into a huge index.
  if (part < 0 || part >= static_cast<int>(statusParts.size())) {
    return;
  }
  statusParts[static_cast<std::size_t>(part)]->setText(FromGbk(text));
}

// Only a title left out becomes 信息：; an empty one stays empty. With an empty hook the message is
// dropped.
void MainWindow::ShowMessage(const std::string& text, int flags,
                             const std::optional<std::string>& title) {
  if (messageHook) {
    messageHook(FromGbk(text), flags, title ? FromGbk(*title) : QStringLiteral("信息："));
  }
}

void MainWindow::EndProgram(int exitCode) {
  if (endProgram) {
    endProgram(exitCode);
  } else {
    // Has no effect while no event loop runs; the endProgram that main installs also stores the
    // code, so an end during start-up is not lost.
    QCoreApplication::exit(exitCode);
  }
}

void MainWindow::ShowMessageBox(const QString& text, int flags, const QString& title) {
  const auto icon = flags == kMessageInformation ? QMessageBox::Information : QMessageBox::NoIcon;
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // Blocks the caller but runs a nested event loop, so timer ticks still reach their handlers
  // while the box is open.
  box.exec();
}

}  // namespace kavrin
