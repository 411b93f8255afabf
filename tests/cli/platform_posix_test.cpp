/*
 * Checks with literal inputs how AbsoluteFolder turns a folder text into an absolute, normalized
 * one and how JoinPath avoids doubling the root's slash.
 */
#include "cli/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kavrin::cli {
namespace {

TEST(PlatformPosix, FoldersAreAbsoluteNormalAndWithoutTrailingSlash) {
  // Started from "/", the last row expects "/b", since plain concatenation would give "//b".
  const std::string here = std::filesystem::current_path().string();
  const std::pair<std::string, std::string> cases[] = {
      {"", here},
      {"/", "/"},
      {"/x//y/./", "/x/y"},
      {"/x/../y", "/y"},
      {"a/../b/", here == "/" ? "/b" : here + "/b"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(AbsoluteFolder(given), expected) << given;
  }
}

TEST(PlatformPosix, JoinPutsOneSlashBetween) {
  EXPECT_EQ(JoinPath("/", "a.bin"), "/a.bin");
  EXPECT_EQ(JoinPath("/x/y", "a.bin"), "/x/y/a.bin");
}

}  // namespace
}  // namespace kavrin::cli
