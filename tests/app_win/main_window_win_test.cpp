// The Win32 window without a desktop: created hidden (Wine's null display
// driver serves when there is no X display), looked at through Win32 calls
// and driven through the window operations, its messages and a fake engine.
#include "app_win/main_window_win.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_win/win_text.h"
#include "app_win/window_layout_win.h"
#include "download/download_test_support.h"
#include "download/fake_engine.h"
#include "download/lifecycle.h"
#include "xldl_blocks.h"

namespace kavrin::test {
namespace {

// The window operations take texts as code page 936 bytes; this lets the tests write them as
// readable wide literals.
std::string Gbk(const std::wstring& text) {
  return GbkFromWide(text);
}

// Longer texts are cut at 1023 characters. The zeroed buffer makes a failed call read as an empty
// text.
std::wstring TextOf(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// GetWindowRect answers in screen coordinates. Mapping the rectangle as two points turns both
// corners into client coordinates of the parent, so the result does not depend on where the window
// stands.
RECT ClientPlace(HWND parent, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Compares against the whole mask, so a combined style counts only when all its bits are set. This
// matters for styles that are made of several bits.
bool HasStyle(HWND window, DWORD style) {
  return (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & style) == style;
}

// Runs the thread's messages until done() or the time is up.
template <typename Done>
bool PumpUntil(Done done, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!done()) {
    if (GetTickCount64() > end) {
      return done();
    }
    MSG message;
    // The system makes WM_TIMER messages only when the queue holds nothing else, so the queue is
    // drained on every round. A WM_QUIT is taken out here too and does not end the wait.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    // Gives up the processor between rounds; a timer that has come due meanwhile is picked up by
    // the next round.
    Sleep(10);
  }
  return true;
}

// One message box as the window asked for it, kept so a test can look at it afterwards.
struct Shown {
  std::wstring text;
  int flags;
  std::wstring title;
};

// Replaces the window's outward actions with recorders and connects the window to a fake engine,
// so that clicks and timer messages run the real handlers without dialogs, an Explorer window or a
// download. Tests that need a started program call WindowCreated first; the others look at the
// window just as it was constructed.
class WinWindowTest : public ::testing::Test {
 protected:
  WinWindowTest() {
    window.messageBox = [this](const std::wstring& text, int flags, const std::wstring& title) {
      // Returns at once, where a real modal box would hold up the test until someone answered it.
      messages.push_back({text, flags, title});
    };
    window.endProgram = [this](int code) { endCodes.push_back(code); };
    window.browseFolder = [this](ProgramRecords&) {
      ++browses;
      return browseAnswer;
    };
    window.openFolder = [this](const std::string& folder) { opened.push_back(folder); };
    // By the time the constructor body runs, ctx is built, although it is the last member.
    window.Connect(ctx);
  }
  ~WinWindowTest() override {
    // A WM_QUIT a close posted must not reach the next test.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  HWND Item(int id) const { return window.ControlHandle(id); }
  // The click is sent, not posted, so the button has notified its parent and the handler has
  // finished when this returns.
  void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  // A start with an empty name box only complains, so a test that means to start a download fills
  // all three boxes.
  void FillBoxes(const std::string& url) {
    window.SetBoxText(Box::编辑框1, url);
    window.SetBoxText(Box::编辑框2, "C:\\downloads");
    window.SetBoxText(Box::编辑框3, "file.bin");
  }

  FakeEngine engine;
  ProgramRecords records;
  Settings settings = TestSettings();
  MainWindow window;
  std::vector<Shown> messages;
  std::vector<int> endCodes;
  int browses = 0;
  // Empty stands for a cancelled browse.
  std::string browseAnswer;
  std::vector<std::string> opened;
  // Built from the members above it, so it must stay declared after window, engine, records and
  // settings.
  DownloadContext ctx{window, engine, records, settings,
                      [](const std::string&) { return std::string(); }};
};

TEST_F(WinWindowTest, WindowIsFixedWithMinimiseButNoMaximiseBox) {
  ASSERT_NE(window.handle(), nullptr);
  EXPECT_EQ(TextOf(window.handle()), L"Kavrin");
  RECT outer{};
  GetWindowRect(window.handle(), &outer);
  // The outer size, with caption and borders included; the client area is smaller.
  EXPECT_EQ(outer.right - outer.left, 570);
  EXPECT_EQ(outer.bottom - outer.top, 241);
  EXPECT_TRUE(HasStyle(window.handle(), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_FALSE(HasStyle(window.handle(), WS_MAXIMIZEBOX));
  EXPECT_FALSE(HasStyle(window.handle(), WS_THICKFRAME));
  EXPECT_EQ(GetParent(window.handle()), nullptr);
  EXPECT_FALSE(IsWindowVisible(window.handle()));
  wchar_t className[64] = {};
  GetClassNameW(window.handle(), className, 64);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // The class is looked up under this module's handle, because a window class normally belongs to
  // the module that registered it.
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), className, &info));
  // A class may name a system colour in place of a brush, as the colour's index plus one cast to a
  // brush handle, so the comparison is with a small number and not with a real handle.
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

TEST_F(WinWindowTest, FirstShowIsCentredOnTheWorkArea) {
  window.ShowCentred();
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT outer{};
  GetWindowRect(window.handle(), &outer);
  EXPECT_TRUE(IsWindowVisible(window.handle()));
  // The outer 570 x 241 rectangle is what gets centred.
  EXPECT_EQ(outer.left, area.left + (area.right - area.left - 570) / 2);
  // On a work area of 1920 x 1040 at the origin, left is (1920 - 570) / 2 = 675 and top is (1040 -
  // 241) / 2 = 399, rounded down.
  EXPECT_EQ(outer.top, area.top + (area.bottom - area.top - 241) / 2);
  EXPECT_EQ(outer.right - outer.left, 570);
  ShowWindow(window.handle(), SW_HIDE);
}

// The place is in client coordinates, with right and bottom just outside the control: 144 to 384
// is a width of 240.
struct ControlCase {
  int id;
  RECT place;  // left, top, right, bottom
  const wchar_t* text;
  bool visible;
  bool enabled;
};

TEST_F(WinWindowTest, EveryControlAtItsPlaceWithItsTextAndState) {
  // 编辑框2 is disabled against typing, so its folder changes through 按钮1 or from code. 进度条1 and 编辑框4
  // start out hidden.
  const ControlCase cases[] = {
      {kId透明标签1, {104, 18, 136, 42}, L"URL：", true, true},
      {kId编辑框1, {144, 18, 384, 38}, L"", true, true},
      {kId组合框1, {392, 18, 448, 38}, L"默认", true, true},
      {kId透明标签2, {91, 51, 139, 75}, L"另存为：", true, true},
      {kId编辑框2, {144, 52, 384, 72}, L"", true, false},
      {kId按钮1, {392, 51, 448, 73}, L"更换", true, true},
      {kId透明标签3, {103, 87, 143, 111}, L"名称：", true, true},
      {kId编辑框3, {144, 87, 384, 107}, L"", true, true},
      {kId按钮2, {104, 123, 176, 147}, L"开始下载", true, true},
      {kId按钮3, {184, 123, 256, 147}, L"暂停下载", true, true},
      {kId按钮4, {264, 123, 336, 147}, L"继续下载", true, true},
      {kId按钮5, {345, 123, 432, 147}, L"打开下载目录", true, true},
      {kId进度条1, {28, 164, 528, 174}, L"", false, true},
      {kId编辑框4, {8, 24, 88, 40}, L"", false, true},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.id);
    HWND control = Item(c.id);
    ASSERT_NE(control, nullptr);
    const RECT place = ClientPlace(window.handle(), control);
    EXPECT_EQ(place.left, c.place.left);
    EXPECT_EQ(place.top, c.place.top);
    EXPECT_EQ(place.right, c.place.right);
    EXPECT_EQ(place.bottom, c.place.bottom);
    EXPECT_EQ(TextOf(control), c.text);
    // Looks at the control's own visible bit, since IsWindowVisible would answer false for every
    // control while the parent is hidden.
    EXPECT_EQ(HasStyle(control, WS_VISIBLE), c.visible);
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled);
  }
}

TEST_F(WinWindowTest, ControlKindsAndStyles) {
  const auto classOf = [this](int id) {
    wchar_t name[64] = {};
    GetClassNameW(Item(id), name, 64);
    return std::wstring(name);
  };
  for (int id : {kId编辑框1, kId编辑框2, kId编辑框3, kId编辑框4}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(classOf(id), L"Edit");
    EXPECT_TRUE(HasStyle(Item(id), ES_AUTOHSCROLL));
    EXPECT_FALSE(HasStyle(Item(id), ES_READONLY));
    EXPECT_FALSE(HasStyle(Item(id), ES_PASSWORD));
    EXPECT_FALSE(HasStyle(Item(id), ES_NOHIDESEL));
    // The sunken edge is an extended style, kept apart from the ordinary ones, so HasStyle cannot
    // see it.
    EXPECT_TRUE((GetWindowLongW(Item(id), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
  }
  for (int id : {kId按钮1, kId按钮2, kId按钮3, kId按钮4, kId按钮5}) {
    SCOPED_TRACE(id);
    // BS_PUSHBUTTON is zero and would pass any test for set bits, so the type bits are masked out
    // and compared as a value.
    EXPECT_EQ(classOf(id), L"Button");
    // An ordinary push button, none the default one.
    EXPECT_EQ(GetWindowLongW(Item(id), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    // BS_CENTER is BS_LEFT and BS_RIGHT together, and BS_VCENTER is likewise top and bottom
    // together. The full-mask comparison therefore fails for a button aligned to one side only.
    EXPECT_TRUE(HasStyle(Item(id), BS_CENTER | BS_VCENTER | BS_MULTILINE));
  }
  for (int id : {kId透明标签1, kId透明标签2, kId透明标签3}) {
    EXPECT_EQ(classOf(id), L"Static");
    EXPECT_TRUE(HasStyle(Item(id), SS_CENTERIMAGE));
  }
  EXPECT_EQ(classOf(kId进度条1), L"msctls_progress32");
  EXPECT_FALSE(HasStyle(Item(kId进度条1), PBS_SMOOTH));
  EXPECT_FALSE(HasStyle(Item(kId进度条1), WS_BORDER));
  // CBS_DROPDOWNLIST contains the bit of CBS_DROPDOWN, and the full mask tells the two apart: this
  // box offers a choice but no typing.
  EXPECT_TRUE(HasStyle(Item(kId组合框1), CBS_DROPDOWNLIST));
}

TEST_F(WinWindowTest, CaptionFontOnButtonsLabelsAndStatusBarDefaultFontOnBoxes) {
  for (int id : {kId透明标签1, kId透明标签2, kId透明标签3, kId按钮1, kId按钮2, kId按钮3, kId按钮4,
                 kId按钮5, kId状态条1}) {
    SCOPED_TRACE(id);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Item(id), WM_GETFONT, 0, 0));
    LOGFONTW log{};
    // A control that was never given a font answers null, for which GetObjectW returns 0.
    ASSERT_NE(GetObjectW(font, sizeof log, &log), 0);
    EXPECT_STREQ(log.lfFaceName, L"微软雅黑");
    // A negative height asks for the character height without internal leading: 12 pixels, which
    // is 9 points at 96 dpi (9 * 96 / 72).
    EXPECT_EQ(log.lfHeight, -12);
    EXPECT_EQ(log.lfWeight, 400);
    EXPECT_FALSE(log.lfItalic || log.lfUnderline || log.lfStrikeOut);
    EXPECT_EQ(log.lfCharSet, 134);
    EXPECT_EQ(log.lfOutPrecision, 3);
    EXPECT_EQ(log.lfClipPrecision, 2);
    EXPECT_EQ(log.lfQuality, 1);
    EXPECT_EQ(log.lfPitchAndFamily, 0x22);
  }
  // A stock object has one handle in the process, so comparing handles is enough and the font's
  // fields need no look.
  const auto gui = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  for (int id : {kId编辑框1, kId编辑框2, kId编辑框3, kId编辑框4, kId组合框1}) {
    EXPECT_EQ(SendMessageW(Item(id), WM_GETFONT, 0, 0), gui) << id;
  }
}

TEST_F(WinWindowTest, ModeBoxListsBothModesUnsortedAndOpensHighEnough) {
  HWND mode = Item(kId组合框1);
  ASSERT_EQ(SendMessageW(mode, CB_GETCOUNT, 0, 0), 2);
  wchar_t item[32] = {};
  SendMessageW(mode, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"默认");
  SendMessageW(mode, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"模式一");
  // ModeSelection reports an index, so a sorted list could change which mode an index means.
  EXPECT_FALSE(HasStyle(mode, CBS_SORT));
  EXPECT_EQ(window.ModeSelection(), 0);
  SendMessageW(mode, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(window.ModeSelection(), 1);
  // Index -1 clears the selection, and this must be reported as -1, not mistaken for the first
  // mode.
  SendMessageW(mode, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(window.ModeSelection(), -1);
  RECT dropped{};
  SendMessageW(mode, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  RECT field{};
  GetWindowRect(mode, &field);
  // Both rectangles are in screen coordinates, so the difference is the height of the opened list
  // below the field.
  EXPECT_GE(dropped.bottom - field.bottom, 160);
}

TEST_F(WinWindowTest, StatusBarHasEightPartsWithTheirLabelsAlongTheBottom) {
  HWND bar = Item(kId状态条1);
  int edges[16] = {};
  // The bar answers with its own number of parts. The array has room for more than eight, so extra
  // parts would show up in the count.
  ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 16, reinterpret_cast<LPARAM>(edges)), 8);
  // Distances from the bar's left side to the right side of each part. The label parts after the
  // first are 65 wide (196 - 131) and the value parts 80 (131 - 51).
  const int rightEdges[] = {51, 131, 196, 276, 341, 421, 486, 566};
  const wchar_t* texts[] = {L" 总速度：",  L"", L"下载进度：", L"",
                            L"需要时间：", L"", L"文件体积：", L""};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(edges[i], rightEdges[i]);
    wchar_t text[64] = {};
    // The answer holds the text length in its low word and the drawing type in its high word,
    // where neither flag means the sunken border.
    const LRESULT info =
        SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, texts[i]);
    EXPECT_EQ(HIWORD(info) & (SBT_NOBORDERS | SBT_POPOUT), 0) << "a sunken border";
  }
  EXPECT_FALSE(HasStyle(bar, SBARS_SIZEGRIP));
  RECT client{};
  GetClientRect(window.handle(), &client);
  const RECT place = ClientPlace(window.handle(), bar);
  EXPECT_EQ(place.left, 0);
  EXPECT_EQ(place.right, client.right);
  EXPECT_EQ(place.bottom, client.bottom);
}

TEST_F(WinWindowTest, StatusPartsOutsideZeroToSevenChangeNothing) {
  // Each part first gets a text of its own, so a write that lands in the wrong part would show in
  // the final comparison.
  for (int part = 0; part < 8; ++part) {
    window.SetStatusPartText(part, "p" + std::to_string(part));
  }
  window.SetStatusPartText(8, "eight");
  window.SetStatusPartText(-1, "minus");
  window.SetStatusPartText(1, Gbk(L"1024KB/s"));
  window.SetStatusPartText(4, Gbk(L"需要时间："));
  const std::wstring expected[] = {L"p0",         L"1024KB/s", L"p2", L"p3",
                                   L"需要时间：", L"p5",       L"p6", L"p7"};
  for (int part = 0; part < 8; ++part) {
    wchar_t text[64] = {};
    SendMessageW(Item(kId状态条1), SB_GETTEXTW, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(text, expected[part]) << part;
  }
}

TEST_F(WinWindowTest, ProgressBarRangeClampingAndShow) {
  HWND bar = Item(kId进度条1);
  // TRUE asks for the lower limit and FALSE for the upper one.
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 1000);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  // Values outside the range go to the nearer end: -5 shows 0 and 1001 shows 1000. The limits of
  // int must do the same without wrapping round.
  const std::pair<int, int> cases[] = {{500, 500}, {-5, 0},    {1000, 1000}, {1001, 1000},
                                       {0, 0},     {999, 999}, {INT_MIN, 0}, {INT_MAX, 1000}};
  for (const auto& [given, shown] : cases) {
    window.SetProgressPosition(given);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), shown) << given;
  }
  EXPECT_FALSE(HasStyle(bar, WS_VISIBLE));
  window.ShowControl(Control::进度条1);
  EXPECT_TRUE(HasStyle(bar, WS_VISIBLE));
}

TEST_F(WinWindowTest, BoxesReadAndWriteCodePage936Texts) {
  const std::string text = Gbk(L"http://例子.cn/下载/文件 名.zip");
  for (Box box : {Box::编辑框1, Box::编辑框2, Box::编辑框3, Box::编辑框4}) {
    window.SetBoxText(box, text);
    EXPECT_EQ(window.BoxText(box), text);
  }
  // Reading back through BoxText could hide a wrong conversion that is undone on the way out, so
  // the wide text in the control is checked too.
  EXPECT_EQ(TextOf(Item(kId编辑框2)), L"http://例子.cn/下载/文件 名.zip");
  // A character code page 936 lacks reads back as its default character.
  SetWindowTextW(Item(kId编辑框3), L"a\u0e01b");
  EXPECT_EQ(window.BoxText(Box::编辑框3), "a?b");
  window.SetBoxText(Box::编辑框4, "");
  EXPECT_EQ(window.BoxText(Box::编辑框4), "");
}

TEST_F(WinWindowTest, TabWalksTheTabStopsInOrderAndWraps) {
  // The order differs from the layout: 组合框1 stands in the top row but comes after 按钮4. The
  // disabled 编辑框2 and the hidden 编辑框4 are left out, and the repeated first entry proves the wrap.
  const int order[] = {kId编辑框1, kId按钮1,   kId编辑框3, kId按钮2,  kId按钮3,
                       kId按钮4,   kId组合框1, kId按钮5,   kId编辑框1};
  // The walk IsDialogMessageW makes on Tab; it skips hidden and disabled
  // controls, so make the window visible to Win32 without a desktop.
  ShowWindow(window.handle(), SW_SHOWNA);
  HWND at = Item(order[0]);
  for (std::size_t i = 1; i < std::size(order); ++i) {
    at = GetNextDlgTabItem(window.handle(), at, FALSE);
    EXPECT_EQ(GetDlgCtrlID(at), order[i]) << "step " << i;
  }
  ShowWindow(window.handle(), SW_HIDE);
}

TEST_F(WinWindowTest, MessagesGetTheDefaultTitleAndTaskModalStyle) {
  window.ShowMessage(Gbk(L"下载完成"), kMessageInformation, Gbk(L"提示"));
  window.ShowMessage(Gbk(L"引擎初始化失败"), kMessageNoIcon);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, L"下载完成");
  // The recorder gets the flags as the caller passed them, with no task-modal bit added yet.
  EXPECT_EQ(messages[0].flags, 64);
  EXPECT_EQ(messages[0].title, L"提示");
  // The second call gave no title, so this is the default one.
  EXPECT_EQ(messages[1].title, L"信息：");
  EXPECT_EQ(messages[1].flags, 0);
}

TEST_F(WinWindowTest, EngineThatDoesNotStartEndsTheProgramWithAMessage) {
  // A zero from Init is the engine's failure answer.
  engine.initResult = 0;
  EXPECT_FALSE(WindowCreated(ctx, "C:\\x"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"引擎初始化失败");
  EXPECT_EQ(messages[0].title, L"信息：");
  // Even a failed start asks for exit code 0. The request is only recorded, so the test process
  // goes on.
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_FALSE(IsWindowVisible(window.handle()));
}

TEST_F(WinWindowTest, ButtonsReachTheirHandlers) {
  ASSERT_TRUE(WindowCreated(ctx, "C:\\Tools\\" + Gbk(L"下载目录")));
  EXPECT_EQ(TextOf(Item(kId编辑框2)), L"C:\\Tools\\下载目录");
  Click(kId按钮3);
  Click(kId按钮4);
  Click(kId按钮5);
  // Init comes from WindowCreated. No download was started, so pausing and resuming reach the
  // engine with task 0.
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"Init", "StopTask 0", "StartTask 0"}));
  EXPECT_EQ(opened, std::vector<std::string>{"C:\\Tools\\" + Gbk(L"下载目录")});
  // The browser's answer goes into the save-folder box; a cancel keeps it.
  browseAnswer = "D:\\Down";
  Click(kId按钮1);
  EXPECT_EQ(window.BoxText(Box::编辑框2), "D:\\Down");
  browseAnswer = "";
  Click(kId按钮1);
  // Two browses prove that the second click also reached the browser and that its empty answer was
  // then dropped.
  EXPECT_EQ(browses, 2);
  EXPECT_EQ(window.BoxText(Box::编辑框2), "D:\\Down");
}

TEST_F(WinWindowTest, StartWithAnEmptyBoxOnlyComplains) {
  // WindowCreated puts C:\x into the save-folder box, so the name box is the one left empty below.
  ASSERT_TRUE(WindowCreated(ctx, "C:\\x"));
  window.SetBoxText(Box::编辑框1, "http://127.0.0.1:9/a.bin");
  window.SetBoxText(Box::编辑框3, "");
  Click(kId按钮2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"请正确填写任务信息！");
  EXPECT_EQ(messages[0].title, L"提示");
  EXPECT_EQ(messages[0].flags, 64);
  // The task number is still zero, so the click ended at the message and recorded no task.
  EXPECT_EQ(records.currentTask, 0u);
}

TEST_F(WinWindowTest, StartThenTicksUntilTheEngineReportsCompletion) {
  ASSERT_TRUE(WindowCreated(ctx, "C:\\x"));
  // The handle the fake engine hands out for the new task, which must turn up in currentTask.
  engine.handles = {7};
  FillBoxes("http://127.0.0.1:9/dir/file.bin");
  Click(kId按钮2);
  EXPECT_EQ(records.currentTask, 7u);
  EXPECT_EQ(window.TimerPeriod(Timer::时钟1), 1000);
  EXPECT_TRUE(HasStyle(Item(kId进度条1), WS_VISIBLE));
  // The tick reads these answers, so they are set before it is sent. Status 4 makes it stop the
  // timer and announce completion.
  engine.SetInfo<std::int32_t>(XL_INFO_STATUS, 4);
  engine.SetInfo<std::int64_t>(XL_INFO_TOTAL_SIZE, 1572864);
  engine.SetInfo<std::int64_t>(XL_INFO_DOWNLOADED_SIZE, 1572864);
  engine.SetInfo<float>(XL_INFO_FRACTION, 1.0f);
  engine.SetInfo<std::int32_t>(XL_INFO_SPEED, 1536);
  // One tick of 时钟1, as the system delivers it.
  SendMessageW(window.handle(), WM_TIMER, kTimer时钟1, 0);
  // With the timer stopped, no further ticks are scheduled that could announce the same completion
  // again.
  EXPECT_EQ(window.TimerPeriod(Timer::时钟1), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"下载完成");
  EXPECT_EQ(messages[0].title, L"提示");
  wchar_t text[64] = {};
  SendMessageW(Item(kId状态条1), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  // 1536 / 1024 is 1.5, and the speed drops the fraction.
  EXPECT_STREQ(text, L"1KB/s");
  SendMessageW(Item(kId状态条1), SB_GETTEXTW, 7, reinterpret_cast<LPARAM>(text));
  // 1572864 is 1.5 * 1024 * 1024, and the size keeps two decimals.
  EXPECT_STREQ(text, L"1.50MB");
  EXPECT_EQ(SendMessageW(Item(kId进度条1), PBM_GETPOS, 0, 0), 1000);
}

TEST_F(WinWindowTest, SuggestionFollowsTheLinkUntilTheNameBoxTakesTheFocus) {
  ASSERT_TRUE(WindowCreated(ctx, "C:\\x"));
  EXPECT_EQ(window.TimerPeriod(Timer::时钟2), 1000);
  window.SetBoxText(Box::编辑框1, "http://127.0.0.1:9/a/b.iso");
  // Real ticks of the system timer, within a generous bound.
  EXPECT_TRUE(PumpUntil([&] { return window.BoxText(Box::编辑框3) == "b.iso"; }, 10000))
      << window.BoxText(Box::编辑框3);
  // Sent by hand in the form the edit control uses, with its id and the code in wParam and its
  // handle in lParam, so the test needs no real keyboard focus.
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(kId编辑框3, EN_SETFOCUS),
               reinterpret_cast<LPARAM>(Item(kId编辑框3)));
  EXPECT_EQ(window.TimerPeriod(Timer::时钟2), 0);
  window.SetBoxText(Box::编辑框1, "http://127.0.0.1:9/other.zip");
  SendMessageW(window.handle(), WM_TIMER, kTimer时钟2, 0);  // a tick already queued
  // Stopping a timer does not take back messages already queued, so a late tick must be ignored or
  // it would replace the name with other.zip.
  EXPECT_EQ(window.BoxText(Box::编辑框3), "b.iso");
}

TEST_F(WinWindowTest, ClosingShutsTheEngineDownAndEndsTheLoop) {
  ASSERT_TRUE(WindowCreated(ctx, "C:\\x"));
  // The close is sent, so the window is destroyed and the engine shut down by the time the call
  // returns.
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window.handle()));
  EXPECT_EQ(engine.calls.back(), "UnInit");
  MSG message{};
  // WM_QUIT belongs to the thread's queue and not to a window, so it can still be taken after the
  // window is gone. Its wParam is the exit code.
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
}

}  // namespace
}  // namespace kavrin::test
