#include "app/program_directory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/qt_text.h"
#include "support/temp_dir.h"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct FolderCase {
  const char* name;
  const char* downloadDir;  // under $HOME, as the user's XDG settings name it (UTF-8)
  bool atHome;              // the default falls back to the home folder
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class DefaultSaveFolderOfTest : public ::testing::TestWithParam<FolderCase> {};

// A program directory the user cannot write in sends downloads to the XDG
// download folder, unless the window could not show that path exactly.
TEST_P(DefaultSaveFolderOfTest, DownloadFolderOnlyWhenTheWindowShowsItExactly) {
  const FolderCase& c = GetParam();
  test::TempDir home;
  fs::create_directories(home / "config");
  {
    std::ofstream dirs(home / "config" / "user-dirs.dirs");
    dirs << "XDG_DOWNLOAD_DIR=\"$HOME/" << c.downloadDir << "\"\n";
  }
  ScopedEnv homeEnv("HOME", home.path().string());
  ScopedEnv configEnv("XDG_CONFIG_HOME", (home / "config").string());
  const QString programDir = QString::fromStdString((home / "missing" / "bin").string());
  ASSERT_FALSE(DirectoryWritable(programDir));

  const std::string base = home.path().string();
  const std::string expected =
      c.atHome ? base : ToGbk(QString::fromUtf8(base + "/" + c.downloadDir));
  const std::string folder = DefaultSaveFolderOf(programDir);
  EXPECT_EQ(folder, expected + "/\xcf\xc2\xd4\xd8\xc4\xbf\xc2\xbc");  // 下载目录
  // Whatever was chosen reads back unchanged in the window.
  EXPECT_EQ(ToGbk(FromGbk(folder)), folder);
  EXPECT_EQ(FromGbk(folder).contains(QLatin1Char('?')), false);
}

INSTANTIATE_TEST_SUITE_P(Folders, DefaultSaveFolderOfTest,
                         ::testing::Values(FolderCase{"Czech", "Stažené", true},
                                           FolderCase{"Vietnamese", "Tải xuống", true},
                                           FolderCase{"Chinese", "下载", false},
                                           FolderCase{"English", "Downloads", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramDirectoryTest, IsTheExecutablesDirectoryWithoutTrailingSlash) {
  EXPECT_EQ(ProgramDirectory(), QCoreApplication::applicationDirPath());
  EXPECT_FALSE(ProgramDirectory().endsWith(QLatin1Char('/')));
}

TEST(ProgramDirectoryTest, DefaultSaveFolderBesideAWritableProgram) {
  // The test program's own directory is the build tree, which is writable.
  ASSERT_TRUE(DirectoryWritable(ProgramDirectory()));
  EXPECT_EQ(DefaultSaveFolderOf(ProgramDirectory()),
            ProgramDirectory().toStdString() + "/\xcf\xc2\xd4\xd8\xc4\xbf\xc2\xbc");  // 下载目录
}

}  // namespace
}  // namespace kavrin
