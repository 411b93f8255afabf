/*
 * Drives the main window through a real Qt event loop and checks its layout, texts, focus order,
 * timers and button commands. The fixture connects the window to a fake engine, plain records and
 * settings, while a recorder takes message boxes, folder dialogs, opened URLs and end codes, so
 * that a test can read what was asked for instead of facing a modal box. Tests act through clicks,
 * keys or emitted ticks and then compare the controls, the records and the engine's call list.
 * Those that need focus or on-screen state show the window first. The last test opens the real
 * message box and closes it from a timer.
 */
#include "app/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/period_timer.h"
#include "download/fake_engine.h"
#include "download/lifecycle.h"

namespace kavrin::test {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so ctx and recorder can be handed over here
  // although they are declared after the window. From Connect on, button clicks and timer ticks
  // act on ctx.
  WindowTest() {
    recorder.Attach(window);
    window.Connect(ctx);
  }

  // The assertion returns from this helper only. If the window is not active within five seconds
  // the failure is recorded, but the calling test carries on.
  void ShowActive() {
    window.ShowCentred();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
  }

  // Boxes filled so that a start passes its checks.
  void FillBoxes(const std::string& url) {
    window.SetBoxText(Box::编辑框1, url);
    window.SetBoxText(Box::编辑框2, "/tmp/kavrin-downloads");
    window.SetBoxText(Box::编辑框3, "file.bin");
  }

  FakeEngine engine;
  ProgramRecords records;
  Settings settings{.shareHostMarker = "pan.example.com",
                    .modeOneResolverPrefix = "http://127.0.0.1:9/wangpan/baidu/baidu.php?url=",
                    .defaultResolverPrefix = "http://127.0.0.1:9/baidu.php?url="};
  std::vector<std::string> fetched;
  std::string page;
  MainWindow window;
  WindowRecorder recorder;
  // Declared after the members it refers to, so they are already built. The page source notes each
  // URL and returns the prepared page, so no HTTP request is made through it.
  DownloadContext ctx{window, engine, records, settings, [this](const std::string& url) {
                        fetched.push_back(url);
                        return page;
                      }};
};

TEST_F(WindowTest, WindowIsFixedWithMinimiseButNoMaximiseBox) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kavrin"));
  // 570 x 241 outer less the typical frame: 3 px sides and bottom, 26 px top.
  EXPECT_EQ(window.size(), QSize(564, 212));
  EXPECT_EQ(window.minimumSize(), QSize(564, 212));
  EXPECT_EQ(window.maximumSize(), QSize(564, 212));
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window.parentWidget(), nullptr);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, FirstShowIsCentredOnTheScreen) {
  ShowActive();
  // pos() includes the window frame, which is why the outer size is used below. On a 1920 x 1080
  // area at the origin, x is (1920 - 570) / 2 = 675 and y is (1080 - 241) / 2 = 419, rounded down.
  const QRect area = window.screen()->availableGeometry();
  // The outer 570 x 241 rectangle is what gets centred.
  EXPECT_EQ(window.pos().x(), area.x() + (area.width() - 570) / 2);
  EXPECT_EQ(window.pos().y(), area.y() + (area.height() - 241) / 2);
}

struct ControlCase {
  const char16_t* name;
  QRect place;
  const char16_t* text;
  bool visible;
  bool enabled;
};

// QWidget has no common text getter, so each kind is tried in turn. Other widgets, such as the
// progress bar, give a null QString, which compares equal to the empty text in the table.
QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    return label->text();
  }
  if (auto* box = qobject_cast<QLineEdit*>(w)) {
    return box->text();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    return button->text();
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    return combo->currentText();
  }
  return {};
}

TEST_F(WindowTest, EveryControlAtItsPlaceWithItsTextAndState) {
  const ControlCase cases[] = {
      {u"透明标签1", {104, 18, 32, 24}, u"URL：", true, true},
      {u"编辑框1", {144, 18, 240, 20}, u"", true, true},
      {u"组合框1", {392, 18, 56, 20}, u"默认", true, true},
      {u"透明标签2", {91, 51, 48, 24}, u"另存为：", true, true},
      {u"编辑框2", {144, 52, 240, 20}, u"", true, false},
      {u"按钮1", {392, 51, 56, 22}, u"更换", true, true},
      {u"透明标签3", {103, 87, 40, 24}, u"名称：", true, true},
      {u"编辑框3", {144, 87, 240, 20}, u"", true, true},
      {u"按钮2", {104, 123, 72, 24}, u"开始下载", true, true},
      {u"按钮3", {184, 123, 72, 24}, u"暂停下载", true, true},
      {u"按钮4", {264, 123, 72, 24}, u"继续下载", true, true},
      {u"按钮5", {345, 123, 87, 24}, u"打开下载目录", true, true},
      {u"进度条1", {28, 164, 500, 10}, u"", false, true},
      {u"编辑框4", {8, 24, 80, 16}, u"", false, true},
  };
  // isVisible() is false for every child of a hidden window, so the window must be shown before
  // the visible column means anything. Only 进度条1 and 编辑框4 are then still hidden, and only 编辑框2 is
  // disabled.
  ShowActive();
  for (const ControlCase& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    SCOPED_TRACE(name.toStdString());
    auto* w = window.findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.place);
    EXPECT_EQ(TextOf(w), QString::fromUtf16(c.text));
    EXPECT_EQ(w->isVisible(), c.visible);
    EXPECT_EQ(w->isEnabled(), c.enabled);
  }
}

TEST_F(WindowTest, MembersAreTheNamedControls) {
  const std::pair<QObject*, const char16_t*> members[] = {
      {window.透明标签1, u"透明标签1"}, {window.编辑框1, u"编辑框1"}, {window.组合框1, u"组合框1"},
      {window.透明标签2, u"透明标签2"}, {window.编辑框2, u"编辑框2"}, {window.按钮1, u"按钮1"},
      {window.透明标签3, u"透明标签3"}, {window.编辑框3, u"编辑框3"}, {window.按钮2, u"按钮2"},
      {window.按钮3, u"按钮3"},         {window.按钮4, u"按钮4"},     {window.按钮5, u"按钮5"},
      {window.进度条1, u"进度条1"},     {window.状态条1, u"状态条1"}, {window.编辑框4, u"编辑框4"},
      {window.时钟1, u"时钟1"},         {window.时钟2, u"时钟2"},
  };
  // Checks both directions: the member carries the name, and a lookup by that name finds the same
  // object. The lookup goes through QObject because the two timers are not widgets.
  for (const auto& [member, name] : members) {
    EXPECT_EQ(member->objectName(), QString::fromUtf16(name));
    EXPECT_EQ(window.findChild<QObject*>(QString::fromUtf16(name)), member);
  }
}

TEST_F(WindowTest, CaptionFontOnButtonsLabelsAndStatusBarDefaultFontOnBoxes) {
  std::vector<QWidget*> captioned = {window.透明标签1, window.透明标签2, window.透明标签3,
                                     window.按钮1,     window.按钮2,     window.按钮3,
                                     window.按钮4,     window.按钮5,     window.状态条1};
  captioned.insert(captioned.end(), window.statusParts.begin(), window.statusParts.end());
  for (QWidget* w : captioned) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_EQ(w->font().pixelSize(), 12);
    EXPECT_EQ(w->font().weight(), QFont::Normal);
    EXPECT_FALSE(w->font().italic());
    EXPECT_FALSE(w->font().underline());
    EXPECT_FALSE(w->font().strikeOut());
    // 微软雅黑 is not installed here: Noto Sans CJK SC stands in.
    EXPECT_TRUE(w->font().families().contains(QStringLiteral("Noto Sans CJK SC")));
    // families() holds what was asked for, while QFontInfo tells which font was actually matched,
    // so the two checks together prove that the fallback is in use.
    EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("Noto Sans CJK SC"));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{window.编辑框1, window.编辑框2, window.编辑框3,
                                                    window.编辑框4, window.组合框1}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_EQ(w->font(), QApplication::font(w));
    // A font sized in points reports a pixel size of -1, so this holds even if the default font
    // happens to be drawn 12 pixels high.
    EXPECT_NE(w->font().pixelSize(), 12);
  }
}

TEST_F(WindowTest, ModeBoxListsBothModesUnsortedAndTakesNoTyping) {
  ASSERT_EQ(window.组合框1->count(), 2);
  EXPECT_EQ(window.组合框1->itemText(0), QStringLiteral("默认"));
  EXPECT_EQ(window.组合框1->itemText(1), QStringLiteral("模式一"));
  EXPECT_EQ(window.组合框1->currentIndex(), 0);
  EXPECT_FALSE(window.组合框1->isEditable());
  EXPECT_EQ(window.ModeSelection(), 0);
  window.组合框1->setCurrentIndex(1);
  EXPECT_EQ(window.ModeSelection(), 1);
  // Index -1 clears the selection, and ModeSelection passes it on rather than falling back to mode
  // 0.
  window.组合框1->setCurrentIndex(-1);
  EXPECT_EQ(window.ModeSelection(), -1);
}

TEST_F(WindowTest, StatusBarHasEightSunkenPartsWithTheirLabels) {
  ShowActive();
  EXPECT_FALSE(window.状态条1->isSizeGripEnabled());
  EXPECT_TRUE(window.状态条1->isVisible());
  // Docked along the bottom edge, full width.
  EXPECT_EQ(window.状态条1->geometry().bottom(), window.rect().bottom());
  EXPECT_EQ(window.状态条1->geometry().left(), 0);
  EXPECT_EQ(window.状态条1->width(), window.width());
  const int widths[] = {51, 80, 65, 80, 65, 80, 65, 80};
  // The edges are the running sums of the widths: 51, 51 + 80 = 131, 131 + 65 = 196 and so on. A
  // gap between two parts would therefore fail the check. The last edge, 566, lies two pixels
  // beyond the 564 pixel window.
  const int rightEdges[] = {51, 131, 196, 276, 341, 421, 486, 566};
  const char16_t* texts[] = {u" 总速度：",  u"", u"下载进度：", u"",
                             u"需要时间：", u"", u"文件体积：", u""};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    QLabel* part = window.statusParts[static_cast<std::size_t>(i)];
    EXPECT_EQ(part->parentWidget(), window.状态条1);
    EXPECT_EQ(part->width(), widths[i]);
    EXPECT_EQ(part->x() + part->width(), rightEdges[i]);
    EXPECT_EQ(part->text(), QString::fromUtf16(texts[i]));
    EXPECT_EQ(part->frameShape(), QFrame::Panel);
    EXPECT_EQ(part->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(part->toolTip().isEmpty());
    EXPECT_TRUE(part->pixmap().isNull());
  }
}

TEST_F(WindowTest, StatusPartsOutsideZeroToSevenChangeNothing) {
  for (int part = 0; part < 8; ++part) {
    // Appended, not "p" + std::string: GCC 12 at -O3 reports a false
    // -Wrestrict inside std::string for the latter.
    std::string text = "p";
    text += std::to_string(part);
    window.SetStatusPartText(part, text);
  }
  // The parts now hold p0 to p7, all different, so a write with a bad index that landed on any
  // part would show when the texts are read again.
  window.SetStatusPartText(8, "eight");
  window.SetStatusPartText(-1, "minus");
  window.SetStatusPartText(1000, "far");
  for (int part = 0; part < 8; ++part) {
    EXPECT_EQ(window.statusParts[static_cast<std::size_t>(part)]->text(),
              QStringLiteral("p%1").arg(part));
  }
  window.SetStatusPartText(1, Gbk(u8"1024KB/s"));
  window.SetStatusPartText(4, Gbk(u8"需要时间："));
  EXPECT_EQ(window.statusParts[1]->text(), QStringLiteral("1024KB/s"));
  EXPECT_EQ(window.statusParts[4]->text(), QStringLiteral("需要时间："));
}

TEST_F(WindowTest, ProgressBarRangeClampingAndShow) {
  EXPECT_EQ(window.进度条1->minimum(), 0);
  EXPECT_EQ(window.进度条1->maximum(), 1000);
  EXPECT_EQ(window.进度条1->value(), 0);
  EXPECT_EQ(window.进度条1->orientation(), Qt::Horizontal);
  const std::pair<int, int> cases[] = {{500, 500}, {-5, 0},    {1000, 1000}, {1001, 1000},
                                       {0, 0},     {999, 999}, {INT_MIN, 0}, {INT_MAX, 1000}};
  for (const auto& [given, shown] : cases) {
    // QProgressBar ignores a value outside its range and keeps the old one. So -5 straight after
    // 500 shows 0 only because the value is clamped before it reaches the bar.
    window.SetProgressPosition(given);
    EXPECT_EQ(window.进度条1->value(), shown) << given;
  }
  ShowActive();
  EXPECT_FALSE(window.进度条1->isVisible());
  window.ShowControl(Control::进度条1);
  EXPECT_TRUE(window.进度条1->isVisible());
}

TEST_F(WindowTest, ProgressBarIsDrawnInBlocks) {
  window.SetProgressPosition(600);
  window.ShowControl(Control::进度条1);
  ShowActive();
  const QImage image = window.进度条1->grab().toImage();
  const int y = image.height() / 2;
  const QRgb background = image.pixel(image.width() - 2, y);  // the empty end
  // Along the filled part, runs of chunk colour alternate with gaps.
  int switches = 0;
  bool inChunk = image.pixel(0, y) != background;
  int filledEnd = 0;
  // Scans one row at mid-height and counts each change between background and another colour. A
  // block contributes at most two changes, so more than 20 changes need more than ten separate
  // blocks.
  for (int x = 1; x < image.width(); ++x) {
    const bool chunk = image.pixel(x, y) != background;
    if (chunk) {
      filledEnd = x;
    }
    if (chunk != inChunk) {
      ++switches;
      inChunk = chunk;
    }
  }
  EXPECT_GT(switches, 20) << "a smooth bar has one edge";
  // 600 of 1000 on a bar 500 pixels wide fills about 300 pixels. The bounds of 250 and 320 leave
  // room for whole blocks and the border.
  EXPECT_GT(filledEnd, 250);
  EXPECT_LT(filledEnd, 320);
}

TEST_F(WindowTest, BoxesReadAndWriteCodePage936Texts) {
  const std::string text = Gbk(u8"http://例子.cn/下载/文件 名.zip");
  // The disabled 编辑框2 and the hidden 编辑框4 are included, since neither state may keep the program
  // from setting or reading a box.
  for (Box box : {Box::编辑框1, Box::编辑框2, Box::编辑框3, Box::编辑框4}) {
    window.SetBoxText(box, text);
    EXPECT_EQ(window.BoxText(box), text);
  }
  EXPECT_EQ(window.编辑框2->cursorPosition(), 0);  // shown from its start
  EXPECT_EQ(window.编辑框2->text(), QStringLiteral("http://例子.cn/下载/文件 名.zip"));
  window.SetBoxText(Box::编辑框4, "");
  EXPECT_EQ(window.BoxText(Box::编辑框4), "");
  EXPECT_EQ(window.BoxText(Box::编辑框1), text);
}

TEST_F(WindowTest, TabVisitsTheControlsInOrderAndWraps) {
  ShowActive();
  window.编辑框1->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return window.编辑框1->hasFocus(); }, 2000));
  // 编辑框2 is skipped because it is disabled and 编辑框4 because it is hidden. 组合框1 comes between 按钮4
  // and 按钮5, not where its place in the window would suggest. The final entry is the starting box
  // again, which proves the wrap.
  const QWidget* expected[] = {window.按钮1, window.编辑框3, window.按钮2, window.按钮3,
                               window.按钮4, window.组合框1, window.按钮5, window.编辑框1};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next)
        << "expected " << next->objectName().toStdString() << ", got "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "none");
  }
}

TEST_F(WindowTest, EnterEscapeAndF1DoNothing) {
  ShowActive();
  int clicks = 0;
  for (QPushButton* b : {window.按钮1, window.按钮2, window.按钮3, window.按钮4, window.按钮5}) {
    EXPECT_FALSE(b->isDefault());
    EXPECT_FALSE(b->autoDefault());
    QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
  }
  // Taken before any key is sent, so that a help or message window opened by one of them shows up
  // as a changed count.
  const auto topLevels = QApplication::topLevelWidgets().size();
  window.按钮3->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return window.按钮3->hasFocus(); }, 2000));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}) {
    QTest::keyClick(window.按钮3, key);
  }
  // The same keys are sent again with a line edit focused, because a button and a line edit handle
  // Enter and Escape on their own and could pass them on differently.
  window.编辑框1->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return window.编辑框1->hasFocus(); }, 2000));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}) {
    QTest::keyClick(window.编辑框1, key);
  }
  // Lets queued events run, so that a delayed click or close would be noticed by the checks that
  // follow.
  QTest::qWait(50);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.编辑框1->hasFocus());
  EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevels);
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(WindowTest, WindowCreatedNamesTheFolderAndStartsTheSuggestion) {
  ASSERT_TRUE(WindowCreated(ctx, Gbk(u8"/opt/kavrin/下载目录")));
  EXPECT_EQ(window.编辑框2->text(), QStringLiteral("/opt/kavrin/下载目录"));
  // A period of 0 means that a timer is stopped. At this point only the name suggestion on 时钟2
  // runs, once a second; the monitor on 时钟1 waits until a task is started.
  EXPECT_EQ(window.时钟2->period(), 1000);
  EXPECT_TRUE(window.时钟2->running());
  EXPECT_EQ(window.时钟1->period(), 0);
  EXPECT_FALSE(window.时钟1->running());
  EXPECT_EQ(engine.calls, std::vector<std::string>{"Init"});
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(WindowTest, EngineStartFailureSaysSoAndEndsWithZero) {
  // A result of 0 means that the engine did not start. WindowCreated then shows the message, asks
  // for the program to end with code 0 and returns false, without filling the folder box or
  // starting 时钟2.
  engine.initResult = 0;
  EXPECT_FALSE(WindowCreated(ctx, "/x"));
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, QStringLiteral("引擎初始化失败"));
  EXPECT_EQ(recorder.messages[0].flags, 0);
  EXPECT_EQ(recorder.messages[0].title, QStringLiteral("信息："));
  EXPECT_EQ(recorder.endCodes, std::vector<int>{0});
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.时钟2->running());
  EXPECT_TRUE(window.编辑框2->text().isEmpty());
}

TEST_F(WindowTest, SuggestionFollowsTheUrlUntilTheNameBoxIsFocused) {
  ASSERT_TRUE(WindowCreated(ctx, "/x"));
  ShowActive();
  // The name is whatever follows the last slash: a trailing slash gives an empty name, and a text
  // with no slash is taken whole.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"http://host/a/b.iso", u"b.iso"},
      {u"http://host/dir/", u""},
      {u"abc", u"abc"},
      {u"", u""},
      {u"http://例子/文件.zip", u"文件.zip"},
  };
  for (const auto& [url, name] : cases) {
    window.编辑框1->setText(QString::fromUtf16(url));
    // Emitting the signal by hand runs the handler at once, so the cases need not wait a second
    // each.
    Q_EMIT window.时钟2->tick();
    EXPECT_EQ(window.编辑框3->text(), QString::fromUtf16(name));
  }
  // And by the timer itself, within its second.
  window.编辑框1->setText(QStringLiteral("http://host/x/real.tick"));
  EXPECT_TRUE(
      WaitUntil([&] { return window.编辑框3->text() == QStringLiteral("real.tick"); }, 3000));

  window.编辑框3->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return window.编辑框3->hasFocus(); }, 2000));
  // Focus in the name box must stop the suggestion, or the next tick would overwrite what the user
  // is typing.
  EXPECT_EQ(window.时钟2->period(), 0);
  EXPECT_FALSE(window.时钟2->running());

  window.编辑框3->setText(QStringLiteral("mine.bin"));
  window.编辑框1->setFocus();
  window.编辑框1->setText(QStringLiteral("http://host/other.iso"));
  // Longer than the timer's 1000 ms period, so a timer that was still running, or had been
  // restarted when the focus left, would have replaced mine.bin with other.iso by now.
  QTest::qWait(1300);
  EXPECT_EQ(window.编辑框3->text(), QStringLiteral("mine.bin"));
  EXPECT_FALSE(window.时钟2->running());
}

TEST_F(WindowTest, PauseAndResumeActOnTheCurrentTaskEvenZero) {
  // No task has been created yet, so the current task is 0. The buttons pass that number to the
  // engine as it is, without a check or a message.
  window.按钮3->click();
  window.按钮4->click();
  records.currentTask = 7;
  window.按钮3->click();
  window.按钮4->click();
  EXPECT_EQ(engine.calls,
            (std::vector<std::string>{"StopTask 0", "StartTask 0", "StopTask 7", "StartTask 7"}));
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_FALSE(window.时钟1->running());
  // The window is never shown in this test, so isVisible() would be false in any case. isVisibleTo
  // tells whether the bar would appear along with the window.
  EXPECT_FALSE(window.进度条1->isVisibleTo(&window));
}

TEST_F(WindowTest, StartButtonCreatesAndMonitorsTheTask) {
  // The fake engine gives these out in order, so the first start gets task 41 and the second 42.
  engine.handles = {41, 42};
  FillBoxes("http://127.0.0.1:9/a.bin");
  window.按钮2->click();
  EXPECT_EQ(records.currentTask, 41u);
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"CreateTask", "StartTask 41"}));
  EXPECT_EQ(window.时钟1->period(), 1000);
  EXPECT_TRUE(window.时钟1->running());
  EXPECT_TRUE(window.进度条1->isVisibleTo(&window));
  // A second start while the monitor runs leaves its tick where it was.
  QTest::qWait(300);
  window.按钮2->click();
  EXPECT_EQ(records.currentTask, 42u);
  // After the 300 ms wait, at most about 700 ms of the 1000 ms period are left; the limit adds 50
  // ms of slack. A restarted timer would report nearly 1000.
  EXPECT_LE(window.时钟1->remainingTime(), 750);
}

TEST_F(WindowTest, StartWithAnEmptyBoxOnlySaysSo) {
  FillBoxes("http://127.0.0.1:9/a.bin");
  // The other two boxes stay filled, which shows that a single empty one is enough to refuse the
  // start before the engine is called.
  window.编辑框3->clear();
  window.按钮2->click();
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, QStringLiteral("请正确填写任务信息！"));
  EXPECT_EQ(recorder.messages[0].title, QStringLiteral("提示"));
  EXPECT_EQ(recorder.messages[0].flags, 64);
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(WindowTest, MonitorTickWritesTheFiguresAndStopsOnCompletion) {
  engine.handles = {5};
  FillBoxes("http://127.0.0.1:9/a.bin");
  window.按钮2->click();
  engine.SetInfo<std::int32_t>(XL_INFO_STATUS, XL_STATUS_COMPLETE);
  // 1572864 bytes are 1.5 x 1048576, shown as 1.50MB. The speed of 1536 is 1.5 x 1024 but is cut
  // to 1KB/s. The fraction 1.0 becomes 100% and bar position 1000.
  engine.SetInfo<std::int64_t>(XL_INFO_TOTAL_SIZE, 1572864);
  engine.SetInfo<std::int64_t>(XL_INFO_DOWNLOADED_SIZE, 1572864);
  engine.SetInfo<float>(XL_INFO_FRACTION, 1.0f);
  engine.SetInfo<std::int32_t>(XL_INFO_SPEED, 1536);
  // The box is open while the monitor is already stopped.
  bool stoppedBeforeMessage = false;
  // Runs at the moment the message is asked for, so it sees the timer as it is while the box is
  // open. A real box runs an event loop of its own, in which a live timer could tick and report
  // completion again.
  recorder.onMessage = [&] { stoppedBeforeMessage = !window.时钟1->running(); };
  Q_EMIT window.时钟1->tick();
  EXPECT_EQ(engine.calls.back(), "QueryTaskInfoEx 5");
  EXPECT_EQ(window.statusParts[1]->text(), QStringLiteral("1KB/s"));
  EXPECT_EQ(window.statusParts[3]->text(), QStringLiteral("100%"));
  EXPECT_EQ(window.statusParts[5]->text(), QStringLiteral("00:00:02"));
  EXPECT_EQ(window.statusParts[7]->text(), QStringLiteral("1.50MB"));
  EXPECT_EQ(window.进度条1->value(), 1000);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, QStringLiteral("下载完成"));
  EXPECT_EQ(recorder.messages[0].title, QStringLiteral("提示"));
  EXPECT_EQ(recorder.messages[0].flags, 64);
  EXPECT_TRUE(stoppedBeforeMessage);
  EXPECT_EQ(window.时钟1->period(), 0);
}

TEST_F(WindowTest, ChangeButtonPutsTheTrimmedChoiceIntoTheSaveFolderBox) {
  window.编辑框2->setText(QStringLiteral("/before"));
  recorder.dialogAnswer = QStringLiteral("  /home/用户/下载\u3000 ");
  window.按钮1->click();
  ASSERT_EQ(recorder.dialogCalls.size(), 1u);
  EXPECT_EQ(recorder.dialogCalls[0].title, QStringLiteral("请选择一个文件夹"));
  // Although the box already holds "/before", the chooser is not told to start there.
  EXPECT_TRUE(recorder.dialogCalls[0].initialFolder.isEmpty());
  EXPECT_EQ(recorder.dialogCalls[0].options, QFileDialog::Options(QFileDialog::ShowDirsOnly));
  EXPECT_EQ(window.编辑框2->text(), QStringLiteral("/home/用户/下载"));
}

TEST_F(WindowTest, CancelledChangeKeepsTheSaveFolder) {
  window.编辑框2->setText(QStringLiteral("/before"));
  // Leaves a null QString, the answer of a cancelled dialog.
  recorder.dialogAnswer.clear();
  window.按钮1->click();
  EXPECT_EQ(recorder.dialogCalls.size(), 1u);
  EXPECT_EQ(window.编辑框2->text(), QStringLiteral("/before"));
}

TEST_F(WindowTest, OpenFolderHandsTheBoxOverAsALocalFileUrl) {
  // Spaces and semicolons have a meaning to a shell, but a local file URL carries the path as one
  // piece, so every character must come back unchanged.
  window.编辑框2->setText(QStringLiteral("/tmp/a b;rm -rf x/下载目录"));
  window.按钮5->click();
  ASSERT_EQ(recorder.openedUrls.size(), 1u);
  EXPECT_TRUE(recorder.openedUrls[0].isLocalFile());
  EXPECT_EQ(recorder.openedUrls[0].toLocalFile(), QStringLiteral("/tmp/a b;rm -rf x/下载目录"));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(WindowTest, ClosingShutsTheEngineDownOnce) {
  ShowActive();
  window.close();
  // The window is already hidden here, and the engine must still see a single UnInit. There is no
  // Init in the list because WindowCreated is not called in this test.
  window.close();
  EXPECT_EQ(engine.calls, std::vector<std::string>{"UnInit"});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, MessagesGoThroughTheHookWithTheDefaultTitle) {
  window.ShowMessage(Gbk(u8"下载完成"), kMessageInformation, Gbk(u8"提示"));
  // With the title left out, the window supplies 信息： itself.
  window.ShowMessage(Gbk(u8"引擎初始化失败"), kMessageNoIcon);
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[0].text, QStringLiteral("下载完成"));
  EXPECT_EQ(recorder.messages[0].flags, 64);
  EXPECT_EQ(recorder.messages[0].title, QStringLiteral("提示"));
  EXPECT_EQ(recorder.messages[1].title, QStringLiteral("信息："));
  EXPECT_EQ(recorder.messages[1].flags, 0);
  // The request goes to the recorder with its code unchanged, so the test process keeps running.
  window.EndProgram(3);
  EXPECT_EQ(recorder.endCodes, std::vector<int>{3});
}

// The real box, closed by a timer: no parent, modal for the whole program,
// the icon the flag asks for.
TEST(MessageBoxTest, BoxHasNoOwnerIsApplicationModalAndCarriesTheIcon) {
  // The modality and parent defaults are the opposite of what is expected, so a field that was
  // never filled in cannot pass for a correct one.
  struct Seen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasParent = true;
  };
  for (const auto& [flags, icon] :
       {std::pair{0, QMessageBox::NoIcon}, std::pair{64, QMessageBox::Information}}) {
    std::optional<Seen> seen;
    QTimer closer;
    // ShowMessageBox blocks until the box is closed, so the box can only be looked at from a timer
    // that fires inside its event loop. The timer must be started before the call and repeats
    // every 20 ms until a visible box is found; accepting that box lets the call return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
          seen = Seen{box->text(), box->windowTitle(), box->icon(), box->windowModality(),
                      box->parentWidget() != nullptr};
          box->accept();
        }
      }
    });
    closer.start(20);
    MainWindow::ShowMessageBox(QStringLiteral("下载完成"), flags, QStringLiteral("提示"));
    // Ends the test here if no box was ever seen, since the checks below dereference the optional.
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, QStringLiteral("下载完成"));
    EXPECT_EQ(seen->title, QStringLiteral("提示"));
    EXPECT_EQ(seen->icon, icon);
    EXPECT_EQ(seen->modality, Qt::ApplicationModal);
    EXPECT_FALSE(seen->hasParent);
  }
}

}  // namespace
}  // namespace kavrin::test
