// Kavrin as a user gets it: `cmake --install` into a temporary DESTDIR, the
// files where the desktop looks for them, and the installed programs run
// from there, finding their engine in the private library folder.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kAppId = KAVRIN_APP_ID;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return done();
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// One install for the whole suite, under prefix /usr in a fresh DESTDIR.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = std::make_unique<TempDir>();
    ChildOptions options = InFolder(stage_->path());
    options.setEnv = {{"DESTDIR", stage_->path().string()}};
    install_ = RunProgram({KAVRIN_CMAKE, "--install", KAVRIN_BUILD_DIR, "--prefix", "/usr"},
                          options, 300s);
  }
  static void TearDownTestSuite() { stage_.reset(); }

  void SetUp() override { ASSERT_EQ(install_.exitCode, 0) << install_.out << install_.err; }

  static fs::path Prefix() { return stage_->path() / "usr"; }
  static fs::path Bin() { return Prefix() / "bin"; }
  static fs::path InstalledEngine() { return Prefix() / KAVRIN_INSTALL_ENGINEDIR / "libxldl.so"; }

  static std::unique_ptr<TempDir> stage_;
  static RunResult install_;
  TempDir work_;
};

std::unique_ptr<TempDir> InstallTest::stage_;
RunResult InstallTest::install_;

TEST_F(InstallTest, EveryFileWhereTheDesktopLooksForIt) {
  const std::vector<std::string> installed = {
      "bin/kavrin",
      "bin/kavrin-get",
      std::string(KAVRIN_INSTALL_ENGINEDIR) + "/libxldl.so",
      "share/applications/" + kAppId + ".desktop",
      "share/metainfo/" + kAppId + ".metainfo.xml",
      "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
      "share/icons/hicolor/48x48/apps/" + kAppId + ".png",
      "share/icons/hicolor/128x128/apps/" + kAppId + ".png",
      "share/man/man1/kavrin.1.gz",
      "share/man/man1/kavrin-get.1.gz",
      "share/doc/kavrin/copyright",
      "share/doc/kavrin/changelog.gz",
  };
  for (const std::string& file : installed) {
    EXPECT_TRUE(fs::is_regular_file(Prefix() / file)) << file;
  }
  // The engine is the program's own: never beside it in bin, never on the
  // system's library path.
  const std::vector<std::string> absent = {"bin/libxldl.so", "lib/libxldl.so",
                                           "lib/x86_64-linux-gnu/libxldl.so"};
  for (const std::string& file : absent) {
    EXPECT_FALSE(fs::exists(Prefix() / file)) << file;
  }
  // Rendered pictures, not empty files: PNG signature.
  for (const char* size : {"48x48", "128x128"}) {
    const std::string png =
        ReadFile(Prefix() / "share/icons/hicolor" / size / "apps" / (kAppId + ".png"));
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << size;
  }
}

TEST_F(InstallTest, DesktopEntryHandsThunderLinksToTheProgram) {
  const std::string entry = ReadFile(Prefix() / "share/applications" / (kAppId + ".desktop"));
  for (const char* line : {"\nExec=kavrin %u\n", "\nMimeType=x-scheme-handler/thunder;\n",
                           "\nIcon=org.kavrin.Kavrin\n", "\nType=Application\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  const std::string metainfo = ReadFile(Prefix() / "share/metainfo" / (kAppId + ".metainfo.xml"));
  EXPECT_NE(metainfo.find("<id>" + kAppId + "</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"),
            std::string::npos);
  // The newest release named in the metadata is the one being built.
  EXPECT_NE(metainfo.find("<releases>\n    <release version=\"" KAVRIN_VERSION "\""),
            std::string::npos);
}

TEST_F(InstallTest, InstalledKavrinGetDownloadsWithThePrivateEngine) {
  const std::string blob = RandomBytes(3 * 1024 * 1024 + 17, 20261216);
  ScriptedServer server;
  server.Put("/files/blob.bin", blob);
  const RunResult r =
      RunProgram({(Bin() / "kavrin-get").string(), server.Url("/files/blob.bin"), "-d", "out"},
                 InFolder(work_.path()), 120s);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(work_ / "out/blob.bin"), blob);
}

TEST_F(InstallTest, InstalledProgramsAnswerHelpVersionAndRefuseUnknownOptions) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"kavrin", {"--help"}, 0, "usage: kavrin [LINK]", ""},
      {"kavrin", {"--version"}, 0, "kavrin " KAVRIN_VERSION "\n", ""},
      {"kavrin", {"--frobnicate"}, 2, "", "usage: kavrin [LINK]"},
      {"kavrin", {"http://127.0.0.1:9/a", "http://127.0.0.1:9/b"}, 2, "", "only one link"},
      {"kavrin-get", {"--help"}, 0, "usage: kavrin-get URL", ""},
      {"kavrin-get", {"--version"}, 0, "kavrin-get " KAVRIN_VERSION "\n", ""},
      {"kavrin-get", {"--frobnicate"}, 2, "", "usage: kavrin-get URL"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{(Bin() / c.program).string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = RunProgram(argv, InFolder(work_.path()), 60s);
    const std::string what = c.program + " " + c.args.front();
    EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << what;
    }
  }
}

// The window comes up (offscreen) with a link from the command line; the
// engine it loaded is the one in the private library folder.
TEST_F(InstallTest, InstalledProgramShowsItsWindowWithThePrivateEngine) {
  ASSERT_FALSE(fs::exists(Bin() / "libxldl.so"));
  const std::string engine = fs::canonical(InstalledEngine()).string();
  ChildProcess run(
      {(Bin() / "kavrin").string(), "thunder://QUFodHRwOi8vMTI3LjAuMC4xOjkvYS56aXBaWg=="},
      InFolder(work_.path()));
  ASSERT_GT(run.pid(), 0);
  const fs::path maps = "/proc/" + std::to_string(run.pid()) + "/maps";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(maps).find(engine) != std::string::npos; }, 60s))
      << "engine " << engine << " never loaded";
  // Still running: the window waits for the user (a missing engine would
  // have shown a box and ended with 255 once closed).
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  const RunResult r = run.Wait(60s);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
}  // namespace kavrin::test
