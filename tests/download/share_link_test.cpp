/*
 * Runs the share-link step against a fake window, a fake engine and a page fetch that each test
 * supplies. The link in box 1 is appended to a resolver prefix and fetched; the page's text after
 * its last break is then shown in box 4 and becomes the URL of an engine task. One table covers
 * which pages yield a link. The fixture tests cover edits made while the fetch is running, and how
 * the whole start command carries on once the resolution has returned.
 */
#include "download/share_link.h"

#include <gtest/gtest.h>

#include "download/download_test_support.h"
#include "download/program_texts.h"
#include "download/start_command.h"

namespace kavrin::test {
namespace {

// The query and the fragment are there to show that the link joins the prefix exactly as typed,
// with no percent-encoding.
constexpr std::string_view kShare = "http://pan.example.com/s/1x?pwd=a&b=c#frag";

class ResolveShareLinkTest : public testing::Test {
 protected:
  // Handles are given out in order. The nested start is the one test here that uses up all three;
  // a test with a single task gets 31.
  void SetUp() override {
    t.window.boxes = {{Box::编辑框1, std::string(kShare)},
                      {Box::编辑框2, "/save"},
                      {Box::编辑框3, "name.bin"},
                      {Box::编辑框4, "previous"}};
    t.engine.handles = {31, 32, 33};
  }
  TestContext t;
};

struct PageCase {
  std::string name;
  std::string page;    // UTF-8 as the resolver sends it
  std::string direct;  // code page 936; empty: the resolution fails
};

// gtest finds this overload by argument-dependent lookup and shows a failing case by its name
// instead of its raw bytes.
void PrintTo(const PageCase& c, std::ostream* out) {
  *out << c.name;
}

class ResolverPages : public testing::TestWithParam<PageCase> {};

// A page resolves when the text after its last lower-case "</br>" contains "http" in any letter
// case, at any position. That text is used untrimmed.
TEST_P(ResolverPages, TakeTheTextAfterTheLastBreak) {
  const PageCase& c = GetParam();
  TestContext t;
  t.window.boxes = {{Box::编辑框1, std::string(kShare)},
                    {Box::编辑框2, "/save"},
                    {Box::编辑框3, "name.bin"},
                    {Box::编辑框4, "previous"}};
  t.engine.handles = {31};
  t.page = c.page;

  const bool created = ResolveShareLink(t.ctx);

  EXPECT_EQ(t.fetchedUrls,
            std::vector<std::string>{t.settings.defaultResolverPrefix + std::string(kShare)});
  // The whole page, converted to code page 936, is recorded whether or not it yields a link.
  EXPECT_EQ(t.records.lastResolvedText, Utf8ToGbk(c.page));
  if (c.direct.empty()) {
    EXPECT_FALSE(created);
    ASSERT_EQ(t.window.messages.size(), 1U);
    EXPECT_EQ(t.window.messages[0].text, texts::kResolveFailed);
    EXPECT_EQ(t.window.messages[0].flags, kMessageInformation);
    EXPECT_EQ(t.window.messages[0].title, std::string(texts::kTitleHintColon));
    EXPECT_EQ(t.window.BoxText(Box::编辑框4), "previous");
    EXPECT_TRUE(t.engine.calls.empty());
  } else {
    EXPECT_TRUE(created);
    EXPECT_TRUE(t.window.messages.empty());
    EXPECT_EQ(t.window.BoxText(Box::编辑框4), c.direct);
    EXPECT_EQ(t.TaskUrls(), std::vector<std::string>{c.direct});
    EXPECT_EQ(t.records.currentTask, 31U);
  }
  EXPECT_EQ(t.window.BoxText(Box::编辑框1), kShare);  // the share link stays
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolverPages,
    testing::Values(
        PageCase{"LinkAfterBreak", "resolved</br>http://direct/f.zip", "http://direct/f.zip"},
        PageCase{"OnlyTheLastBreakCounts", "a</br>http://first/x</br>http://second/y",
                 "http://second/y"},
        PageCase{"EarlierLinkDoesNotCount", "http://first/x</br>no link", ""},
        PageCase{"CapitalBreakIsNoBreak", "text</BR>http://direct/f.zip", ""},
        PageCase{"EndingInBreak", "x</br>http://direct/f.zip</br>", ""},
        PageCase{"EmptyPageFromAFailedFetch", "", ""},
        PageCase{"SchemeInCapitalsAccepted", "r</br>HTTP://DIRECT/F.ZIP", "HTTP://DIRECT/F.ZIP"},
        PageCase{"NothingTrimmed", "r</br> \r\nhttp://d/f <b>", " \r\nhttp://d/f <b>"},
        PageCase{"HttpAnywhereCounts", "r</br>see ftp://x?http", "see ftp://x?http"},
        PageCase{"Utf8PageConverted", reinterpret_cast<const char*>(u8"结果</br>http://d/文件.zip"),
                 Gbk(u8"http://d/文件.zip")}),
    [](const auto& info) { return info.param.name; });

// The folder and name must be read after the fetch returns; values read before it would put
// "/save" and "name.bin" into the block.
TEST_F(ResolveShareLinkTest, BoxesEditedDuringTheFetchGoIntoTheTask) {
  t.fetch = [this](const std::string&) {
    // The fetcher lets window messages run: the user edits meanwhile.
    t.window.boxes[Box::编辑框2] = "/edited";
    t.window.boxes[Box::编辑框3] = "edited.bin";
    return std::string("x</br>http://direct/f");
  };
  ASSERT_TRUE(ResolveShareLink(t.ctx));
  const Bytes& block = t.engine.createdBlocks.at(0);
  EXPECT_EQ(BlockText(block, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH), "/edited");
  EXPECT_EQ(BlockText(block, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH), "edited.bin");
  EXPECT_EQ(t.records.taskRequest.url, "http://direct/f");
}

TEST_F(ResolveShareLinkTest, StartCommandResolvesThenCreatesNothingMoreForTheShareLink) {
  t.page = "x</br>http://direct/f";
  StartCommand(t.ctx);
  EXPECT_EQ(t.TaskUrls(), std::vector<std::string>{"http://direct/f"});
  EXPECT_EQ(t.fetchedUrls.size(), 1U);
}

TEST_F(ResolveShareLinkTest, ModeOneFetchesNothing) {
  t.window.mode = 1;
  StartCommand(t.ctx);
  EXPECT_TRUE(t.fetchedUrls.empty());
  EXPECT_EQ(t.TaskUrls(),
            std::vector<std::string>{t.settings.modeOneResolverPrefix + std::string(kShare)});
}

// The fake engine does not decode: it answers with parseOutput, here the same link that the base64
// text holds between "AA" and "ZZ".
TEST_F(ResolveShareLinkTest, ShareLinkWrappingAThunderLinkAlsoStartsTheDecodedOne) {
  // The resolution creates one task; the command then goes on to the direct
  // start, which decodes the "thunder://" in the same text.
  t.window.boxes[Box::编辑框1] = "http://pan.example.com/thunder://QUFodHRwOi8vaC9iWlo=";
  t.page = "x</br>http://direct/f";
  t.engine.parseOutput = u"http://h/b";
  StartCommand(t.ctx);
  EXPECT_EQ(t.TaskUrls(), (std::vector<std::string>{"http://direct/f", "http://h/b"}));
}

// The nested command takes handle 31, the resolved link 32 and the outer direct start 33, so the
// last one ends up as the current task. The nesting stops at one level because the new URL is no
// share link and triggers no fetch.
TEST_F(ResolveShareLinkTest, SecondStartDuringTheFetchRunsInsideTheFirst) {
  t.fetch = [this](const std::string&) {
    t.window.boxes[Box::编辑框1] = "http://other/b";
    StartCommand(t.ctx);
    return std::string("x</br>http://direct/f");
  };
  StartCommand(t.ctx);
  // The nested start, the resolved link, then the outer command's direct
  // start with the URL box as it now reads.
  EXPECT_EQ(t.TaskUrls(),
            (std::vector<std::string>{"http://other/b", "http://direct/f", "http://other/b"}));
  EXPECT_EQ(t.records.currentTask, 33U);
}

// The link has 14 + 2100 = 2114 characters, over the 2083 a task URL can hold. A single message
// shows that the command does not go on to a second attempt.
TEST_F(ResolveShareLinkTest, TooLongResolvedLinkIsRefusedAndEndsTheCommand) {
  t.page = "x</br>http://direct/" + std::string(2100, 'a');
  StartCommand(t.ctx);
  EXPECT_TRUE(t.engine.calls.empty());
  ASSERT_EQ(t.window.messages.size(), 1U);
  EXPECT_EQ(t.window.messages[0].text, texts::kUrlTooLong);
}

}  // namespace
}  // namespace kavrin::test
