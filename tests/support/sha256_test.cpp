#include "support/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, OfAFileEqualsOfItsBytesAndNothingWhenUnreadable) {
  TempDir dir;
  // Larger than one read of the file.
  const std::string bytes = RandomBytes((1 << 20) + 7, 3);
  std::ofstream(dir / "f", std::ios::binary) << bytes;
  EXPECT_EQ(Sha256OfFile(dir / "f"), Sha256(bytes));
  EXPECT_EQ(Sha256OfFile(dir / "absent"), "");
}

TEST(TempDir, IsNewEmptyAndGoesWithEverythingInIt) {
  std::filesystem::path kept;
  {
    TempDir first;
    TempDir second;
    kept = first.path();
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::is_empty(first.path()));
    std::filesystem::create_directories(first / "a" / "b");
    std::ofstream(first / "a" / "b" / "f") << "x";
    EXPECT_EQ(ReadFile(first / "a" / "b" / "f"), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace kavrin::test
