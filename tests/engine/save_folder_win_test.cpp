// The Win32 file layer: names that are one entry only, exclusive creates,
// long and wide paths, the one-writer lock, renames that never replace.
#include "save_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/temp_dir.h"

namespace kavrin::engine {
namespace {

namespace fs = std::filesystem;

class SaveFolderWinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SaveFolder::Open(tmp_ / "in", folder_), 0); }
  fs::path In(const std::string& name) const { return tmp_.path() / "in" / Utf8Path(name); }

  test::TempDir tmp_;
  std::optional<SaveFolder> folder_;
};

TEST_F(SaveFolderWinTest, NamesThatAreNotOneEntryAreRefused) {
  // Each would reach another folder, a stream of a file, or a device.
  for (const char* name :
       {"..\\escape", "sub\\x", "C:escape", "f.bin:stream", "a/b", "*", "q?", "", ".", ".."}) {
    OpenFile file;
    EXPECT_EQ(folder_->CreateNew(name, 0644, file), EINVAL) << name;
    EXPECT_FALSE(file.valid()) << name;
    EXPECT_EQ(folder_->Kind(name), EntryKind::Foreign) << name;
  }
  EXPECT_FALSE(fs::exists(tmp_ / "escape"));
  EXPECT_TRUE(fs::is_empty(tmp_ / "in"));
}

TEST_F(SaveFolderWinTest, ExclusiveCreateNeverOpensWhatIsThere) {
  std::ofstream(In("kept"), std::ios::binary) << "keep me";
  fs::create_directory(In("dir"));
  OpenFile file;
  EXPECT_EQ(folder_->CreateNew("kept", 0644, file), EEXIST);
  EXPECT_NE(folder_->CreateNew("dir", 0644, file), 0);
  EXPECT_NE(folder_->OpenRegular("dir", file), 0);
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(folder_->Kind("dir"), EntryKind::Foreign);
  EXPECT_EQ(folder_->Kind("kept"), EntryKind::Regular);
  EXPECT_EQ(folder_->Kind("missing"), EntryKind::Missing);
  EXPECT_EQ(test::ReadFile(In("kept")), "keep me");
  EXPECT_NE(folder_->RemoveRegular("dir"), 0);
  EXPECT_TRUE(fs::is_directory(In("dir")));
}

TEST_F(SaveFolderWinTest, LongAndWidePathsWork) {
  // Far past MAX_PATH, with Chinese in the folders and the name.
  fs::path deep = tmp_.path();
  for (int i = 0; i < 12; ++i)
    deep /= Utf8Path("\xE4\xB8\x8B\xE8\xBD\xBD-" + std::string(24, static_cast<char>('a' + i)));
  ASSERT_GT(deep.native().size(), 300u);
  std::optional<SaveFolder> folder;
  ASSERT_EQ(SaveFolder::Open(deep, folder), 0);
  const std::string name = "\xE6\x96\x87\xE4\xBB\xB6.bin";  // 文件.bin
  OpenFile file;
  ASSERT_EQ(folder->CreateNew(name + ".part", 0644, file), 0);
  ASSERT_EQ(file.WriteAt("abc", 3, 5), 0);
  EXPECT_EQ(folder->RenameNoReplace(name + ".part", name), 0);
  EXPECT_EQ(folder->Kind(name), EntryKind::Regular);
  EXPECT_EQ(folder->Kind(name + ".part"), EntryKind::Missing);
  const std::wstring wide = folder->path().native() + L"\\\x6587\x4EF6.bin";
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  std::int64_t size = 0;
  EXPECT_EQ(file.Size(size), 0);
  EXPECT_EQ(size, 8);
}

TEST_F(SaveFolderWinTest, OneLockHolderPerFileAndTheFileStaysRenameable) {
  OpenFile a, b, same;
  ASSERT_EQ(folder_->CreateNew("part", 0644, a), 0);
  ASSERT_EQ(folder_->OpenRegular("part", b), 0);
  EXPECT_EQ(a.LockExclusive(), 0);
  EXPECT_EQ(b.LockExclusive(), EAGAIN);  // another handle, even in one process
  ASSERT_EQ(a.Duplicate(same), 0);
  EXPECT_TRUE(folder_->Leads("part", same));
  // The lock leaves reading and writing alone, and the file can be moved.
  EXPECT_EQ(b.WriteAt("xy", 2, 0), 0);
  EXPECT_EQ(folder_->ReadSmall("part", 10), "xy");
  EXPECT_EQ(folder_->RenameNoReplace("part", "done"), 0);
  EXPECT_TRUE(folder_->Leads("done", a));
  a = OpenFile();
  EXPECT_EQ(b.LockExclusive(), EAGAIN);  // the duplicate still holds it
  same = OpenFile();
  EXPECT_EQ(b.LockExclusive(), 0);
}

TEST_F(SaveFolderWinTest, RenamesReplaceOnlyWhenAskedAndRecordsAreReplacedWhole) {
  std::ofstream(In("a"), std::ios::binary) << "a";
  std::ofstream(In("b"), std::ios::binary) << "b";
  EXPECT_EQ(folder_->RenameNoReplace("a", "b"), EEXIST);
  EXPECT_EQ(test::ReadFile(In("b")), "b");
  EXPECT_EQ(folder_->RenameReplacingRegular("a", "b"), 0);
  EXPECT_EQ(test::ReadFile(In("b")), "a");
  std::ofstream(In("r.tmp"), std::ios::binary) << "torn";
  ASSERT_EQ(folder_->ReplaceContent("r", "r.tmp", "one", 0600), 0);
  ASSERT_EQ(folder_->ReplaceContent("r", "r.tmp", "two", 0600), 0);
  EXPECT_EQ(folder_->ReadSmall("r", 100), "two");
  EXPECT_FALSE(folder_->ReadSmall("r", 2));  // over the limit
  EXPECT_FALSE(fs::exists(In("r.tmp")));
  EXPECT_EQ(folder_->RemoveRegular("r"), 0);
  EXPECT_EQ(folder_->RemoveRegular("r"), 0);  // already gone is fine
}

TEST_F(SaveFolderWinTest, ReserveKeepsTheSizeAndTruncateSetsIt) {
  OpenFile file;
  ASSERT_EQ(folder_->CreateNew("f", 0644, file), 0);
  ASSERT_EQ(file.WriteAt("0123456789", 10, 0), 0);
  EXPECT_EQ(file.Reserve(1 << 20), 0);
  std::int64_t size = 0;
  ASSERT_EQ(file.Size(size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(file.Truncate(4), 0);
  EXPECT_EQ(file.Sync(), 0);
  ASSERT_EQ(file.Size(size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(folder_->ReadSmall("f", 100), "0123");
}

}  // namespace
}  // namespace kavrin::engine
