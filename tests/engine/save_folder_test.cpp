// Entries planted in the save folder: links, FIFOs, existing files. The
// folder's operations never follow, replace or remove what is not ours.
#include "save_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace kavrin::engine {
namespace {

namespace fs = std::filesystem;

// The save folder is "in", and "victim" lies beside it, outside the folder. A write that followed
// a planted link would therefore show up as changed victim content.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp_ / "in");
    std::ofstream(tmp_ / "victim") << "keep me";
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can dereference
    // folder_ without checking it.
    ASSERT_EQ(SaveFolder::Open(tmp_ / "in", folder_), 0);
  }
  // Tests plant and inspect entries through this full path, going around SaveFolder, whose own
  // methods take bare names.
  fs::path In(const std::string& name) const { return tmp_.path() / "in" / name; }
  void Link(const std::string& name, const fs::path& to) { fs::create_symlink(to, In(name)); }

  // Declared before folder_, so the folder object is destroyed before the directory it works in.
  test::TempDir tmp_;
  std::optional<SaveFolder> folder_;
};

TEST_F(SaveFolderTest, LinksAndSpecialFilesAreForeign) {
  Link("dangling", tmp_ / "nowhere");
  Link("to_file", tmp_ / "victim");
  ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
  fs::create_directory(In("dir"));
  std::ofstream(In("plain")) << "x";
  // Foreign rather than Missing: the entry itself is judged, not its target, so a name taken by a
  // broken link does not look free.
  EXPECT_EQ(folder_->Kind("dangling"), EntryKind::Foreign);
  EXPECT_EQ(folder_->Kind("to_file"), EntryKind::Foreign);
  EXPECT_EQ(folder_->Kind("fifo"), EntryKind::Foreign);
  EXPECT_EQ(folder_->Kind("dir"), EntryKind::Foreign);
  EXPECT_EQ(folder_->Kind("plain"), EntryKind::Regular);
  EXPECT_EQ(folder_->Kind("missing"), EntryKind::Missing);
}

TEST_F(SaveFolderTest, NothingIsOpenedCreatedOrReadThroughALink) {
  Link("dangling", tmp_ / "created");
  Link("to_file", tmp_ / "victim");
  ASSERT_EQ(::mkfifo(In("fifo").c_str(), 0600), 0);
  OpenFile fd;
  EXPECT_NE(folder_->CreateNew("dangling", 0644, fd), 0);
  EXPECT_FALSE(fs::exists(tmp_ / "created"));
  EXPECT_NE(folder_->OpenRegular("to_file", fd), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  EXPECT_NE(folder_->OpenRegular("fifo", fd), 0);  // and it does not hang
  EXPECT_FALSE(fd.valid());
  // The limit is far above the victim's 7 bytes, so the refusal comes from the link and not from
  // the size.
  EXPECT_FALSE(folder_->ReadSmall("to_file", 1000));
  EXPECT_EQ(test::ReadFile(tmp_ / "victim"), "keep me");
}

TEST_F(SaveFolderTest, RecordsAreNeverWrittenThroughALink) {
  // The temp name a link: the target keeps its content, the record is not saved.
  Link("r.tmp", tmp_ / "victim");
  EXPECT_NE(folder_->ReplaceContent("r", "r.tmp", "new", 0600), 0);
  EXPECT_EQ(test::ReadFile(tmp_ / "victim"), "keep me");
  EXPECT_TRUE(fs::is_symlink(In("r.tmp")));
  // The record's own name a link: left alone as well.
  Link("s", tmp_ / "victim");
  EXPECT_NE(folder_->ReplaceContent("s", "s.tmp", "new", 0600), 0);
  // Checked apart from the victim's content, because a rename onto "s" would replace the link
  // while leaving its target untouched.
  EXPECT_TRUE(fs::is_symlink(In("s")));
  EXPECT_EQ(test::ReadFile(tmp_ / "victim"), "keep me");
}

TEST_F(SaveFolderTest, RecordsArePrivateAndReplaceALeftOverTempFile) {
  // Unlike a link, a plain file at the temp name must not block saving, or one interrupted write
  // would stop all later ones.
  std::ofstream(In("r.tmp")) << "torn";
  ASSERT_EQ(folder_->ReplaceContent("r", "r.tmp", "one", 0600), 0);
  ASSERT_EQ(folder_->ReplaceContent("r", "r.tmp", "two", 0600), 0);
  EXPECT_EQ(folder_->ReadSmall("r", 100), "two");
  EXPECT_FALSE(fs::exists(In("r.tmp")));
  struct stat st {};
  ASSERT_EQ(::stat(In("r").c_str(), &st), 0);
  // Equality holds under the usual umasks, which clear only group and other bits that 0600 does
  // not have.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // "two" is 3 bytes: content over the limit gives no value instead of a shortened one.
  EXPECT_FALSE(folder_->ReadSmall("r", 2));  // over the limit
}

TEST_F(SaveFolderTest, RenamesNeverReplaceWhatIsNotOurs) {
  std::ofstream(In("a")) << "a";
  std::ofstream(In("b")) << "b";
  Link("link", tmp_ / "victim");
  EXPECT_EQ(folder_->RenameNoReplace("a", "b"), EEXIST);
  EXPECT_EQ(folder_->RenameNoReplace("a", "link"), EEXIST);
  // Even the replacing rename accepts only a regular file as its target. "a" has to survive all
  // three refusals, since the next rename moves it onto "b".
  EXPECT_EQ(folder_->RenameReplacingRegular("a", "link"), EEXIST);
  EXPECT_TRUE(fs::is_symlink(In("link")));
  EXPECT_EQ(folder_->RenameReplacingRegular("a", "b"), 0);
  EXPECT_EQ(test::ReadFile(In("b")), "a");
  EXPECT_EQ(folder_->RenameNoReplace("b", "c"), 0);
  EXPECT_EQ(test::ReadFile(In("c")), "a");
}

TEST_F(SaveFolderTest, OnlyRegularFilesAreRemoved) {
  Link("link", tmp_ / "victim");
  std::ofstream(In("plain")) << "x";
  EXPECT_NE(folder_->RemoveRegular("link"), 0);
  EXPECT_TRUE(fs::is_symlink(In("link")));
  EXPECT_EQ(folder_->RemoveRegular("plain"), 0);
  EXPECT_FALSE(fs::exists(In("plain")));
  EXPECT_EQ(folder_->RemoveRegular("plain"), 0);  // already gone is fine
  EXPECT_EQ(test::ReadFile(tmp_ / "victim"), "keep me");
}

// A download folder elsewhere, reached through a link, is common: it works.
TEST_F(SaveFolderTest, TheFolderItselfMayBeALink) {
  fs::create_directory(tmp_ / "real");
  fs::create_directory_symlink(tmp_ / "real", tmp_ / "alias");
  std::optional<SaveFolder> alias;
  // "sub" does not exist yet, so Open creates it behind the link. Links are refused as entries of
  // the folder, not on the path leading to it.
  ASSERT_EQ(SaveFolder::Open(tmp_ / "alias" / "sub", alias), 0);
  OpenFile fd;
  ASSERT_EQ(alias->CreateNew("f", 0644, fd), 0);
  EXPECT_TRUE(fs::exists(tmp_ / "real" / "sub" / "f"));
}

TEST_F(SaveFolderTest, OneLockHolderPerFile) {
  OpenFile a, b;
  ASSERT_EQ(folder_->CreateNew("part", 0644, a), 0);
  // A second, separate open of the same file; the lock belongs to the open file and not to the
  // process, so the two compete.
  ASSERT_EQ(folder_->OpenRegular("part", b), 0);
  EXPECT_EQ(a.LockExclusive(), 0);
  EXPECT_EQ(b.LockExclusive(), EAGAIN);  // another descriptor, even in one process
  // Assigning an empty OpenFile closes the old descriptor, which is what releases the lock; there
  // is no separate unlock step.
  a = OpenFile();
  EXPECT_EQ(b.LockExclusive(), 0);
}

}  // namespace
}  // namespace kavrin::engine
