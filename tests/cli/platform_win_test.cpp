/*
 * Checks that AbsoluteFolder yields drive-rooted, backslashed folders, that JoinPath keeps a
 * root's own backslash, and that the terminal width is at least one.
 */
#include "cli/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::cli {
namespace {

TEST(PlatformWin, FoldersAreAbsoluteNormalAndWithBackslashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\x\\..\\y\\", "C:\\y"},
      {"C:/a//b/./", "C:\\a\\b"},
      // UTF-8 in and out, whatever the system's code page.
      {"C:\\\xe4\xb8\x8b\xe8\xbd\xbd", "C:\\\xe4\xb8\x8b\xe8\xbd\xbd"},  // C:\下载
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(AbsoluteFolder(given), expected) << given;
  }
  // The current folder varies by machine, so only its shape is checked: three characters is the
  // shortest drive root, such as "C:\".
  const std::string here = AbsoluteFolder("");
  ASSERT_GE(here.size(), 3u);
  EXPECT_EQ(here[1], ':');
  EXPECT_EQ(AbsoluteFolder("sub\\..\\other"), JoinPath(here, "other"));
}

TEST(PlatformWin, JoinPutsOneBackslashBetween) {
  EXPECT_EQ(JoinPath("C:\\", "a.bin"), "C:\\a.bin");
  EXPECT_EQ(JoinPath("C:\\x\\y", "a.bin"), "C:\\x\\y\\a.bin");
}

TEST(PlatformWin, TerminalWidthIsAlwaysUsable) {
  // Holds even when stderr is redirected to a file.
  EXPECT_GE(StderrTerminalWidth(), 1);
}

}  // namespace
}  // namespace kavrin::cli
