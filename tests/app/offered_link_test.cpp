#include "app/offered_link.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/period_timer.h"
#include "app_test_support.h"
#include "download/fake_engine.h"
#include "download/lifecycle.h"

namespace kavrin::test {
namespace {

// The window as the program sets it up, before a link is offered.
class OfferedLinkTest : public ::testing::Test {
 protected:
  OfferedLinkTest() {
    recorder.Attach(window);
    window.Connect(ctx);
  }

  FakeEngine engine;
  ProgramRecords records;
  Settings settings{.shareHostMarker = "pan.example.com",
                    .modeOneResolverPrefix = "http://127.0.0.1:9/m?url=",
                    .defaultResolverPrefix = "http://127.0.0.1:9/d?url="};
  MainWindow window;
  WindowRecorder recorder;
  DownloadContext ctx{window, engine, records, settings,
                      [](const std::string&) { return std::string(); }};
};

TEST_F(OfferedLinkTest, LinkFillsTheUrlBoxTheNameFollowsNothingStarts) {
  ASSERT_TRUE(WindowCreated(ctx, "/x"));
  OfferLink(window, "http://127.0.0.1:9/dir/file.iso");
  EXPECT_EQ(window.编辑框1->text(), QStringLiteral("http://127.0.0.1:9/dir/file.iso"));
  // The suggestion timer, unchanged, names the file within its second.
  EXPECT_TRUE(WaitUntil([&] { return window.编辑框3->text() == QStringLiteral("file.iso"); }, 5000))
      << window.编辑框3->text().toStdString();
  EXPECT_EQ(engine.calls, std::vector<std::string>{"Init"});
  EXPECT_EQ(records.currentTask, 0u);
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(OfferedLinkTest, NoLinkLeavesTheBoxAsItWas) {
  window.编辑框1->setText(QStringLiteral("kept"));
  OfferLink(window, "");
  EXPECT_EQ(window.编辑框1->text(), QStringLiteral("kept"));
}

// Command lines are in the locale's encoding (UTF-8 here), not code page 936.
TEST_F(OfferedLinkTest, LinkIsReadInTheLocalesEncoding) {
  OfferLink(window, reinterpret_cast<const char*>(u8"http://127.0.0.1:9/文件.zip"));
  EXPECT_EQ(window.编辑框1->text(), QStringLiteral("http://127.0.0.1:9/文件.zip"));
}

}  // namespace
}  // namespace kavrin::test
