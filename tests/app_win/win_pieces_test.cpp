// The small Win32 pieces: text conversion, message box styles, the browse
// description and the program directory.
#include <windows.h>
// After windows.h, whose types it needs.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "app_win/folder_picker_win.h"
#include "app_win/message_box_win.h"
#include "app_win/program_directory_win.h"
#include "app_win/win_text.h"

namespace kavrin {
namespace {

TEST(WinText, CodePage936BothWays) {
  // "下载目录" in code page 936.
  const std::string gbk = "\xcf\xc2\xd4\xd8\xc4\xbf\xc2\xbc";
  EXPECT_EQ(WideFromGbk(gbk), L"下载目录");
  EXPECT_EQ(GbkFromWide(L"下载目录"), gbk);
  // One, two and two bytes: A stays a single byte, while é and 下 each have a two-byte code.
  EXPECT_EQ(GbkFromWide(L"A\u00e9\u4e0b"), "A\xa8\xa6\xcf\xc2");
  EXPECT_EQ(WideFromGbk(""), L"");
  EXPECT_EQ(GbkFromWide(L""), "");
  // Up to the first zero, like every text of the program.
  EXPECT_EQ(WideFromGbk(std::string("ab\0cd", 5)), L"ab");
  // Whatever the system's own code page is.
  EXPECT_EQ(GbkFromWide(L"\u4e0b"), "\xcf\xc2");
}

TEST(MessageBoxStyle, TaskModalWithAnOkButtonAndTheIconAsked) {
  EXPECT_EQ(MessageBoxStyle(0), static_cast<unsigned>(MB_OK | MB_TASKMODAL));
  // Task-modal also blocks the thread's other top-level windows when the box has no owner. MB_OK
  // is zero and adds no bit.
  EXPECT_EQ(MessageBoxStyle(64), static_cast<unsigned>(MB_OK | MB_TASKMODAL | MB_ICONINFORMATION));
}

struct BrowseCase {
  BrowseOptions options;
  UINT flags;
  const wchar_t* title;
};

TEST(BrowseInfoFor, FlagsTitleAndOwnerFromTheOptions) {
  // Only compared, never used as a window, so any value other than null will do.
  const HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
  // Options left out keep their defaults: the empty row shows the new dialog style switched on and
  // the standard title. A title of one's own is given in code page 936 bytes.
  const BrowseCase cases[] = {
      {{}, BIF_NEWDIALOGSTYLE, L"请选择一个文件夹"},
      {{.newDialogStyle = false}, 0, L"请选择一个文件夹"},
      {{.includeFiles = true}, BIF_NEWDIALOGSTYLE | BIF_BROWSEINCLUDEFILES, L"请选择一个文件夹"},
      {{.showEditBox = true, .newDialogStyle = false}, BIF_EDITBOX, L"请选择一个文件夹"},
      {{.title = "\xc4\xbf\xc2\xbc", .includeFiles = true, .showEditBox = true, .owner = owner},
       BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_BROWSEINCLUDEFILES,
       L"目录"},
  };
  for (const BrowseCase& c : cases) {
    // BROWSEINFOW holds just a pointer to its title, so this string has to live as long as info is
    // in use.
    std::wstring title;
    const BROWSEINFOW info = BrowseInfoFor(c.options, title);
    EXPECT_EQ(info.ulFlags, c.flags);
    EXPECT_STREQ(info.lpszTitle, c.title);
    EXPECT_EQ(info.hwndOwner, c.options.owner);
    EXPECT_EQ(info.pidlRoot, nullptr);
    EXPECT_EQ(info.pszDisplayName, nullptr);
    EXPECT_NE(info.lpfn, nullptr);
    EXPECT_EQ(info.lParam, 0);
  }
}

TEST(ProgramDirectory, IsTheExecutablesFolderWithoutTrailingBackslash) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring expected = path;
  // Cutting at the last backslash removes the file name and the separator: C:\a\t.exe becomes
  // C:\a. A program directly in a drive's root would leave C: here.
  expected.resize(expected.find_last_of(L'\\'));
  EXPECT_EQ(ProgramDirectory(), expected);
  EXPECT_NE(ProgramDirectory().back(), L'\\');
}

TEST(ProgramDirectory, DefaultSaveFolderBesideAWritableProgram) {
  const std::wstring directory = ProgramDirectory();
  // The default folder is expected beside the program only where that directory can be written, so
  // this is made sure of first.
  ASSERT_TRUE(DirectoryWritable(directory));
  EXPECT_EQ(DefaultSaveFolderOf(directory),
            GbkFromWide(directory) + "\\\xcf\xc2\xd4\xd8\xc4\xbf\xc2\xbc");  // 下载目录
  // A directory that does not exist counts as not writable.
  EXPECT_FALSE(DirectoryWritable(directory + L"\\no such folder"));
}

}  // namespace
}  // namespace kavrin
