#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_client/engine_location.h"

namespace kavrin {
namespace {

TEST(OwnProgramFolder, HoldsTheRunningProgram) {
  const std::string folder = OwnProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(folder.back(), '\\');
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / KAVRIN_TEST_PROGRAM_NAME))
      << folder;
}

}  // namespace
}  // namespace kavrin
