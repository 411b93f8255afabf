// The road of a download through the real window (offscreen), the real
// libxldl.so loaded as the program loads it, and servers on 127.0.0.1: a file
// server and a resolver stand-in that the settings point at.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/local_servers.h"
#include "app/main_window.h"
#include "app/period_timer.h"
#include "app/pumping_fetcher.h"
#include "app/qt_text.h"
#include "download/lifecycle.h"
#include "engine_client/engine_loader.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

constexpr int kDownloadWaitMs = 60'000;
constexpr std::size_t kSmallFile = 1'572'864;  // 1.50 MiB
// At kSlowRate one connection needs 3072 / 192 = 16 seconds for this file, which leaves time to
// pause it or to start another task while it runs.
constexpr std::size_t kSlowFile = 3 * 1024 * 1024;
constexpr std::int64_t kSlowRate = 192 * 1024;  // bytes per second, each connection

// The resolver stand-in: /baidu.php answers with the page the test sets
// (UTF-8); /wangpan/baidu/baidu.php serves the file itself (mode one).
struct ResolverStandIn {
  // The handlers run on the server's own threads: they read page and fill the query lists under
  // this lock, and the tests take it to read the lists.
  std::mutex mutex;
  std::string page;
  std::vector<std::string> defaultQueries;  // the url= of each page request
  std::vector<std::string> modeOneQueries;
  std::string content = RandomBytes(kSmallFile, 7);
  // Declared last, so it is destroyed first, before the lock, texts and lists that its handlers
  // use.
  std::unique_ptr<LocalServer> server;

  ResolverStandIn() {
    server = std::make_unique<LocalServer>([this](httplib::Server& s) {
      s.Get("/baidu.php", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        defaultQueries.push_back(req.get_param_value("url"));
        res.set_content(page, "text/html; charset=utf-8");
      });
      s.Get("/wangpan/baidu/baidu.php", [this](const httplib::Request& req,
                                               httplib::Response& res) {
        {
          // Held for the log entry alone. The body is sent after this handler returns, and the
          // provider reads content without the lock, so content must not change while the server
          // runs.
          std::lock_guard lock(mutex);
          modeOneQueries.push_back(req.get_param_value("url"));
        }
        res.set_content_provider(
            content.size(), "application/octet-stream",
            [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              // For a range past a small file the library asks past its end.
              if (offset >= content.size())
                return false;
              // Sends at most 64 KiB per call and never reads past the end of content; the whole
              // 1,572,864 bytes take 24 full pieces.
              return sink.write(content.data() + offset,
                                std::min({length, std::size_t{65536}, content.size() - offset}));
            });
      });
    });
  }
};

// Each test gets its own folder, servers, engine, records and window. A test fills the boxes,
// clicks a button and then waits for a recorded message, since the window's modal boxes are
// replaced by the recorder.
class EndToEndTest : public ::testing::Test {
 protected:
  // The order counts: the files and resolver addresses are in place before the window is
  // connected, and the recorder is attached before anything could open a modal box, which would
  // block the test.
  void SetUp() override {
    files.Put("/files/file.bin", content);
    Behaviour slow;
    slow.bytesPerSecond = kSlowRate;
    files.Put("/files/slow.bin", slowContent, slow);
    settings.shareHostMarker = "pan.example.com";
    settings.modeOneResolverPrefix = resolver.server->Url("/wangpan/baidu/baidu.php?url=");
    settings.defaultResolverPrefix = resolver.server->Url("/baidu.php?url=");
    recorder.Attach(window);
    window.Connect(ctx);
    ASSERT_TRUE(WindowCreated(ctx, ToGbk(QString::fromStdString(saveDir.path().string()))));
    window.ShowCentred();
    window.activateWindow();
    // A widget reports focus only in an active window, so TypeName depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
  }

  void TearDown() override { window.close(); }

  // As a user typing a name: the focus stops the suggestion first.
  void TypeName(const QString& name) {
    window.编辑框3->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return window.编辑框3->hasFocus(); }, 2000));
    window.编辑框3->setText(name);
  }

  // count is the total since the test began, not the number of new messages: a test that has
  // already seen one message waits for the next with 2.
  bool WaitForMessage(std::size_t count = 1, int timeoutMs = kDownloadWaitMs) {
    return WaitUntil([&] { return recorder.messages.size() >= count; }, timeoutMs);
  }

  void ExpectComplete(const ShownMessage& m) {
    EXPECT_EQ(m.text, QStringLiteral("下载完成"));
    EXPECT_EQ(m.title, QStringLiteral("提示"));
    EXPECT_EQ(m.flags, 64);
  }

  // Expects a failure before any task exists: one message, no current task, monitor stopped,
  // progress bar hidden and nothing saved. The assertion on the wait also guards the reads of
  // messages[0] below.
  void ExpectResolveFailed() {
    ASSERT_TRUE(WaitForMessage(1, 15'000));
    EXPECT_EQ(recorder.messages[0].text, QStringLiteral("下载失败！，"));
    EXPECT_EQ(recorder.messages[0].title, QStringLiteral("提示："));
    EXPECT_EQ(recorder.messages[0].flags, 64);
    EXPECT_EQ(records.currentTask, 0u);
    EXPECT_FALSE(window.时钟1->running());
    EXPECT_FALSE(window.进度条1->isVisible());
    // Gives a late second message time to arrive before the count is checked again.
    QTest::qWait(300);
    EXPECT_EQ(recorder.messages.size(), 1u);
    EXPECT_TRUE(fs::is_empty(saveDir.path()) || !fs::exists(saveDir.path()));
  }

  TempDir saveDir;
  ResolverStandIn resolver;
  std::string content = RandomBytes(kSmallFile, 1);
  std::string slowContent = RandomBytes(kSlowFile, 2);
  // /files/file.bin and, rate capped, /files/slow.bin; /files/late.bin is
  // missing until a test puts it there. The tests that watch the bytes sent
  // fetch nothing but slow.bin while they watch.
  ScriptedServer files;

  // The loader's failure callback cannot end the test by an assertion, so it records the failure
  // with the library and function names and stops the whole test program.
  std::unique_ptr<EngineCalls> engine =
      MakeEngineLoader(KAVRIN_BIN_DIR, [](const std::string& library, const std::string& fn) {
        ADD_FAILURE() << "engine not loadable: " << library << " " << fn;
        std::abort();
      });
  ProgramRecords records;
  Settings settings;
  MainWindow window;
  WindowRecorder recorder;
  // Built from window, *engine, records and settings, so it must stay declared after them: members
  // are initialised in the order of declaration.
  DownloadContext ctx{window, *engine, records, settings, PumpingFetcher()};
};

// No name is typed here, so the name box keeps following the link and the file is saved under the
// suggested name.
TEST_F(EndToEndTest, OrdinaryLinkEndsInDownloadCompleteWithTheSameBytes) {
  window.编辑框1->setText(QString::fromStdString(files.Url("/files/file.bin")));
  // The suggestion names the file within its second.
  ASSERT_TRUE(
      WaitUntil([&] { return window.编辑框3->text() == QStringLiteral("file.bin"); }, 3000));
  window.按钮2->click();
  // Checked without a wait: the click itself must start the task and the monitor before it
  // returns.
  EXPECT_NE(records.currentTask, 0u);
  EXPECT_TRUE(window.时钟1->running());
  EXPECT_TRUE(window.进度条1->isVisible());
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "file.bin"), Sha256(content));
  EXPECT_FALSE(window.时钟1->running());
}

TEST_F(EndToEndTest, LastTickFiguresStayUnderTheCompletionMessage) {
  struct Figures {
    QString speed, percent, remaining, size;
    int progress = -1;
  };
  std::optional<Figures> underMessage;
  // The recorder calls this from inside the message hook, so the labels are read at the moment the
  // message would be on screen, before the window's code continues.
  recorder.onMessage = [&] {
    underMessage = Figures{window.statusParts[1]->text(), window.statusParts[3]->text(),
                           window.statusParts[5]->text(), window.statusParts[7]->text(),
                           window.进度条1->value()};
  };
  window.编辑框1->setText(QString::fromStdString(files.Url("/files/file.bin")));
  TypeName(QStringLiteral("figures.bin"));
  window.按钮2->click();
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  ASSERT_TRUE(underMessage.has_value());
  EXPECT_TRUE(underMessage->speed.endsWith(QStringLiteral("KB/s")))
      << underMessage->speed.toStdString();
  EXPECT_EQ(underMessage->percent, QStringLiteral("100%"));
  // Nothing remains: 0 / speed + 2 seconds, or 0 when the speed reads 0.
  EXPECT_TRUE(underMessage->remaining == QStringLiteral("00:00:02") ||
              underMessage->remaining == QStringLiteral("00:00:00"))
      << underMessage->remaining.toStdString();
  // 1,572,864 / 1,048,576 = 1.50.
  EXPECT_EQ(underMessage->size, QStringLiteral("1.50MB"));
  EXPECT_EQ(underMessage->progress, 1000);
  // The box has closed; the figures stay as the last tick left them.
  QTest::qWait(1500);
  EXPECT_EQ(window.statusParts[3]->text(), QStringLiteral("100%"));
  EXPECT_EQ(window.进度条1->value(), 1000);
  EXPECT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(Sha256OfFile(saveDir / "figures.bin"), Sha256(content));
}

// The link is the address between "AA" and "ZZ", in base64. The click must strip both and put the
// plain address into the box before it returns.
TEST_F(EndToEndTest, ThunderLinkIsDecodedIntoTheUrlBoxAndDownloaded) {
  const std::string direct = files.Url("/files/file.bin");
  const QString thunder = QString::fromStdString("thunder://" + Base64("AA" + direct + "ZZ"));
  window.编辑框1->setText(thunder);
  TypeName(QStringLiteral("thunder.bin"));
  window.按钮2->click();
  EXPECT_EQ(window.编辑框1->text(), QString::fromStdString(direct));
  EXPECT_EQ(records.lastResolvedText, direct);
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "thunder.bin"), Sha256(content));
}

TEST_F(EndToEndTest, ShareLinkInModeOneGoesToTheEngineThroughTheResolver) {
  // The host is in capitals while the marker in the settings is in small letters, so the link is
  // recognised only if case is ignored.
  const QString share = QStringLiteral("http://PAN.example.com/s/1abc");
  window.编辑框1->setText(share);
  window.组合框1->setCurrentIndex(1);
  TypeName(QStringLiteral("mode-one.bin"));
  window.按钮2->click();
  // In this mode the box keeps the share link; the resolver's address must not show up in it.
  EXPECT_EQ(window.编辑框1->text(), share);
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "mode-one.bin"), Sha256(resolver.content));
  std::lock_guard lock(resolver.mutex);
  // The number of requests is left open, because the engine may fetch the file in several ranges.
  // The first must carry the share link unchanged, and the page resolver must not have been asked
  // at all.
  ASSERT_FALSE(resolver.modeOneQueries.empty());
  EXPECT_EQ(resolver.modeOneQueries[0], share.toStdString());
  EXPECT_TRUE(resolver.defaultQueries.empty());
}

TEST_F(EndToEndTest, ShareLinkInDefaultModeIsResolvedFromThePage) {
  const std::string direct = files.Url("/files/file.bin");
  // The stand-in answers in UTF-8, as the resolver does.
  resolver.page = "<html>分享链接</br>http://127.0.0.1:1/earlier</br>" + direct;
  const QString share = QStringLiteral("http://pan.example.com/s/2def");
  window.编辑框1->setText(share);
  TypeName(QStringLiteral("default-mode.bin"));
  window.按钮2->click();
  // The address found goes into the hidden box, while the visible one keeps the share link. The
  // page holds two addresses, and only the one after the last break may be taken; port 1 marks the
  // wrong one.
  EXPECT_EQ(window.编辑框4->text(), QString::fromStdString(direct));
  EXPECT_FALSE(window.编辑框4->isVisible());
  EXPECT_EQ(window.编辑框1->text(), share);
  // The record is kept in code page 936, so it is converted back before the comparison; the
  // Chinese words in the page would show a wrong conversion.
  EXPECT_EQ(FromGbk(records.lastResolvedText), QString::fromStdString(resolver.page));
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "default-mode.bin"), Sha256(content));
  std::lock_guard lock(resolver.mutex);
  // Comparing the whole list also proves that the page was asked for exactly once.
  EXPECT_EQ(resolver.defaultQueries, std::vector<std::string>{share.toStdString()});
}

class ResolverPageTest : public EndToEndTest, public ::testing::WithParamInterface<const char*> {};

// Each page does contain a working address or the text around it, but none in the place where the
// window looks, so the start must fail without a task.
TEST_P(ResolverPageTest, PageWithoutALinkAfterTheLastBreakFails) {
  resolver.page = std::string(GetParam());
  const auto direct = files.Url("/files/file.bin");
  // The server's address is known only at run time, so the page texts carry the word LINK, and its
  // first occurrence is replaced here.
  auto replace = [&](std::string& s) {
    if (const auto at = s.find("LINK"); at != std::string::npos) {
      s.replace(at, 4, direct);
    }
  };
  replace(resolver.page);
  window.编辑框1->setText(QStringLiteral("http://pan.example.com/s/3ghi"));
  TypeName(QStringLiteral("never.bin"));
  window.按钮2->click();
  ExpectResolveFailed();
  std::lock_guard lock(resolver.mutex);
  // One request shows that the failure came from the page's content and that the window did not
  // ask again.
  EXPECT_EQ(resolver.defaultQueries.size(), 1u);
}

// Names are picked by index, so kNames must keep the order and length of the value list below. A
// test name may hold only letters and digits here, which the page texts themselves would break.
std::string PageName(const ::testing::TestParamInfo<const char*>& info) {
  static const char* const kNames[] = {"NoBreak", "CapitalBreak", "EndsInBreak",
                                       "NoHttpAfterBreak"};
  return kNames[info.index];
}

// In order: no break at all; a break in capitals, which does not count; nothing after the break;
// text after the break without an address.
INSTANTIATE_TEST_SUITE_P(Pages, ResolverPageTest,
                         ::testing::Values("<html>LINK</html>", "<html>gone</BR>LINK", "LINK</br>",
                                           "LINK</br>ftp-less text"),
                         PageName);

TEST_F(EndToEndTest, ResolverDownFailsWithoutATask) {
  // Points the resolver at a local port on which no server was started, so the request fails to
  // connect instead of returning a page.
  settings.defaultResolverPrefix =
      "http://127.0.0.1:" + std::to_string(FreePort()) + "/baidu.php?url=";
  window.编辑框1->setText(QStringLiteral("http://pan.example.com/s/4jkl"));
  TypeName(QStringLiteral("never.bin"));
  window.按钮2->click();
  ExpectResolveFailed();
}

TEST_F(EndToEndTest, PauseAndResumeFromTheButtonsKeepTheBytesIntact) {
  window.编辑框1->setText(QString::fromStdString(files.Url("/files/slow.bin")));
  TypeName(QStringLiteral("slow.bin"));
  window.按钮2->click();
  // 256 KiB is a twelfth of the file, so the pause falls into a running transfer and not before
  // its start or after its end.
  ASSERT_TRUE(WaitUntil([&] { return files.BytesSent() >= 256 * 1024; }, 20'000));
  window.按钮3->click();
  // The engine closes its connections within a second; then nothing flows.
  // A loaded machine may take longer: wait for a quiet second first.
  std::int64_t pausedAt = -1;
  // Each try compares two readings one second apart, so the wait ends at the first second without
  // traffic and leaves that figure in pausedAt.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::int64_t before = files.BytesSent();
        QTest::qWait(1000);
        pausedAt = files.BytesSent();
        return pausedAt == before;
      },
      15'000));
  QTest::qWait(1500);
  EXPECT_EQ(files.BytesSent(), pausedAt);
  // Less than the file's size was sent, so the silence comes from the pause and not from a
  // finished download.
  EXPECT_LT(pausedAt, static_cast<std::int64_t>(kSlowFile));
  EXPECT_TRUE(recorder.messages.empty());
  // The final name must not appear while the file is incomplete; other tests rely on that when
  // they wait for the name.
  EXPECT_FALSE(fs::exists(saveDir / "slow.bin"));
  EXPECT_TRUE(window.时钟1->running());  // a paused task is still watched

  window.按钮4->click();
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "slow.bin"), Sha256(slowContent));
  // More bytes had to flow after the pause, so the complete file was not already there.
  EXPECT_GT(files.BytesSent(), pausedAt);
}

TEST_F(EndToEndTest, ResumeAfterAFailureWatchesTheTaskToItsEnd) {
  window.编辑框1->setText(QString::fromStdString(files.Url("/files/late.bin")));
  TypeName(QStringLiteral("late.bin"));
  window.按钮2->click();
  ASSERT_TRUE(WaitForMessage());
  // The link leads to a missing file, so a task is started and then fails. This differs from a
  // resolver failure, which has another text and leaves no task.
  EXPECT_EQ(recorder.messages[0].text, QStringLiteral("下载失败！可能是您的资源有问题！"));
  EXPECT_FALSE(window.时钟1->running());

  // The file is there now; 继续下载 restarts the failed task and the monitor.
  files.Put("/files/late.bin", content);
  window.按钮4->click();
  EXPECT_TRUE(window.时钟1->running());
  EXPECT_EQ(window.时钟1->period(), 1000);
  // The failure message is still in the list, so the completion is the second one.
  ASSERT_TRUE(WaitForMessage(2));
  ExpectComplete(recorder.messages[1]);
  EXPECT_EQ(window.statusParts[3]->text(), QStringLiteral("100%"));
  EXPECT_EQ(Sha256OfFile(saveDir / "late.bin"), Sha256(content));
  EXPECT_FALSE(window.时钟1->running());
}

// Here the name box is left alone, so both the click and the later ticks of the suggestion must
// agree on the decoded name.
TEST_F(EndToEndTest, ThunderLinkTakesTheDecodedLinksNameWhileTheNameFollowsTheLink) {
  const std::string direct = files.Url("/files/file.bin");
  const QString thunder = QString::fromStdString("thunder://" + Base64("AA" + direct + "ZZ"));
  window.编辑框1->setText(thunder);
  // The suggestion names the file by the decoded link, never by the base64.
  ASSERT_TRUE(
      WaitUntil([&] { return window.编辑框3->text() == QStringLiteral("file.bin"); }, 3000));
  window.按钮2->click();
  EXPECT_EQ(window.编辑框1->text(), QString::fromStdString(direct));
  EXPECT_EQ(window.编辑框3->text(), QStringLiteral("file.bin"));
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "file.bin"), Sha256(content));
  // Still following the link: the next ticks keep the decoded name.
  QTest::qWait(1500);
  EXPECT_EQ(window.编辑框3->text(), QStringLiteral("file.bin"));
}

TEST_F(EndToEndTest, SecondStartReplacesTheCurrentTaskWhileTheFirstRunsOn) {
  window.编辑框1->setText(QString::fromStdString(files.Url("/files/slow.bin")));
  TypeName(QStringLiteral("first.bin"));
  window.按钮2->click();
  const std::uint32_t first = records.currentTask;
  ASSERT_NE(first, 0u);
  // The first task must really be transferring before it is replaced, or the test would not show
  // two tasks running side by side.
  ASSERT_TRUE(WaitUntil([&] { return files.BytesSent() > 0; }, 20'000));

  window.编辑框1->setText(QString::fromStdString(files.Url("/files/file.bin")));
  window.编辑框3->setText(QStringLiteral("second.bin"));
  window.按钮2->click();
  const std::uint32_t second = records.currentTask;
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);

  // The window follows the second task; the first finishes unwatched.
  ASSERT_TRUE(WaitForMessage());
  ExpectComplete(recorder.messages[0]);
  EXPECT_EQ(Sha256OfFile(saveDir / "second.bin"), Sha256(content));
  // The name appears only when the file is complete, so its existence is enough to wait for. At 16
  // seconds for one connection, the slow file fits well into the limit.
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(saveDir / "first.bin"); }, kDownloadWaitMs));
  EXPECT_EQ(Sha256OfFile(saveDir / "first.bin"), Sha256(slowContent));
  // Still one message: the end of the first task is not announced, and it does not take back the
  // place of the current task.
  EXPECT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(records.currentTask, second);
}

}  // namespace
}  // namespace kavrin::test
