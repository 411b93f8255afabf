/*
 * Drives the window's life over a fake window and engine: creation, pause and resume, the file
 * name suggestion and shutdown. Each test builds its own TestContext, scripts the fakes, calls the
 * logic and compares the recorded calls and events, so order and repetition count as much as the
 * final state. The suggestion is on while records.nameFollowsLink is set and timer 2 has a period;
 * WindowCreated turns both on and StopSuggestion turns both off. The remaining tests cover the
 * default save folder, the built-in settings and the program's texts, which are code page 936
 * bytes and are therefore compared through Gbk or Utf8ToGbk.
 */
#include "download/lifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "download/download_test_support.h"
#include "download/program_texts.h"
#include "download/progress_monitor.h"
#include "download/settings.h"
#include "download/start_command.h"

namespace kavrin::test {
namespace {

TEST(WindowCreated, StartsTheEngineNamesTheFolderAndStartsTheSuggestion) {
  TestContext t;
  const std::string folder = "/opt/kavrin/" + Gbk(u8"下载目录");
  EXPECT_TRUE(WindowCreated(t.ctx, folder));
  EXPECT_EQ(t.engine.calls, std::vector<std::string>{"Init"});
  // The whole event list is compared, so an extra box write or a timer started before the folder
  // is shown fails here.
  EXPECT_EQ(t.window.events, (std::vector<std::string>{"box 2 " + folder, "timer 2 1000"}));
  EXPECT_TRUE(t.window.messages.empty());
  EXPECT_TRUE(t.window.endProgramCalls.empty());
}

TEST(WindowCreated, EngineFailureSaysSoAndEndsWithZero) {
  TestContext t;
  // Zero is the engine's failure answer; WindowCreated must then return false without filling the
  // folder box or starting the timer.
  t.engine.initResult = 0;
  EXPECT_FALSE(WindowCreated(t.ctx, "/x"));
  ASSERT_EQ(t.window.messages.size(), 1U);
  EXPECT_EQ(t.window.messages[0].text, texts::kEngineInitFailed);
  EXPECT_EQ(t.window.messages[0].text, Gbk(u8"引擎初始化失败"));
  EXPECT_EQ(t.window.messages[0].flags, kMessageNoIcon);
  EXPECT_FALSE(t.window.messages[0].title.has_value());
  // The box is closed before the program ends; nothing else happens.
  EXPECT_EQ(t.window.events, (std::vector<std::string>{
                                 "message " + std::string(texts::kEngineInitFailed), "end 0"}));
}

TEST(WindowDestroying, ShutsTheEngineDown) {
  TestContext t;
  WindowDestroying(t.ctx);
  EXPECT_EQ(t.engine.calls, std::vector<std::string>{"UnInit"});
}

TEST(StopSuggestion, TheNameNoLongerFollowsTheLink) {
  TestContext t;
  // The flag and the timer period are two records of one state, so both are checked after the
  // stop.
  EXPECT_FALSE(t.records.nameFollowsLink);  // no suggestion before the window exists
  ASSERT_TRUE(WindowCreated(t.ctx, "/x"));
  EXPECT_TRUE(t.records.nameFollowsLink);
  StopSuggestion(t.ctx);
  EXPECT_FALSE(t.records.nameFollowsLink);
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟2], 0);
}

// The task handle is passed on unchecked: before any start currentTask is 0, and the engine still
// receives "StopTask 0" and "StartTask 0".
TEST(PauseResume, ActOnTheCurrentTaskZeroIncluded) {
  TestContext t;
  PauseCommand(t.ctx);
  ResumeCommand(t.ctx);
  t.records.currentTask = 17;
  PauseCommand(t.ctx);
  ResumeCommand(t.ctx);
  EXPECT_EQ(t.engine.calls,
            (std::vector<std::string>{"StopTask 0", "StartTask 0", "StopTask 17", "StartTask 17"}));
  EXPECT_TRUE(t.window.events.empty());
}

TEST(NameFromUrl, TextAfterTheLastSlash) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"http://h/a/b.iso", "b.iso"},
      {"http://h/dir/", ""},
      {"abc", "abc"},
      {"", ""},
      {"/", ""},
      {"/x", "x"},
      {"http://h/a?q=1/2", "2"},
      {"http://h/" + Gbk(u8"文件.zip"), Gbk(u8"文件.zip")},
  };
  for (const auto& [url, name] : rows) {
    EXPECT_EQ(NameFromUrl(url), name) << url;
  }
}

// There is no comparison with the previous name: two ticks on the same link leave two equal "box
// 3" events, and an emptied link box empties the name as well.
TEST(SuggestFileName, WritesEveryTickEvenUnchanged) {
  TestContext t;
  t.window.boxes[Box::编辑框1] = "http://h/a/b.iso";
  SuggestFileName(t.ctx);
  SuggestFileName(t.ctx);
  EXPECT_EQ(t.window.BoxText(Box::编辑框3), "b.iso");
  EXPECT_EQ(t.window.events, (std::vector<std::string>{"box 3 b.iso", "box 3 b.iso"}));
  t.window.boxes[Box::编辑框1] = "";
  SuggestFileName(t.ctx);
  EXPECT_EQ(t.window.BoxText(Box::编辑框3), "");
}

// A "thunder://" link is decoded for the suggestion; one the engine refuses
// is copied as the spec's rule has it.
TEST(SuggestFileName, AThunderLinkIsNamedByTheLinkItWraps) {
  TestContext t;
  t.window.boxes[Box::编辑框1] = "thunder://QUFodHRwOi8vaC9kaXIvYi56aXBaWg==";
  // The fake decodes nothing; it returns this text for whatever link it gets, so "b.zip" can only
  // come from the engine's answer.
  t.engine.parseOutput = u"http://h/dir/b.zip";
  SuggestFileName(t.ctx);
  EXPECT_EQ(t.window.BoxText(Box::编辑框3), "b.zip");
  EXPECT_EQ(t.engine.parsed,
            std::vector<std::u16string>{u"thunder://QUFodHRwOi8vaC9kaXIvYi56aXBaWg=="});
  EXPECT_TRUE(t.records.lastResolvedText.empty());  // only the start records a decoded link

  // With the engine refusing, the name falls back to the raw link's text after its last slash,
  // here "base64".
  t.engine.parseResult = 0;
  t.window.boxes[Box::编辑框1] = "thunder://not/base64";
  SuggestFileName(t.ctx);
  EXPECT_EQ(t.window.BoxText(Box::编辑框3), "base64");
}

TEST(StopSuggestion, FocusStopsItForGood) {
  TestContext t;
  ASSERT_TRUE(WindowCreated(t.ctx, "/d"));
  StopSuggestion(t.ctx);
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟2], 0);
  // Nothing the program does afterwards turns it on again.
  t.window.boxes = {{Box::编辑框1, "http://h/a"}, {Box::编辑框2, "/d"}, {Box::编辑框3, "mine"}};
  // Goes into the block that the fake's QueryTaskInfoEx copies to its caller, so it must be set
  // before ProgressMonitor runs.
  t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, 4);
  StartCommand(t.ctx);
  ProgressMonitor(t.ctx);
  PauseCommand(t.ctx);
  ResumeCommand(t.ctx);
  StopSuggestion(t.ctx);
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟2], 0);
  // The link in box 1 would suggest "a", so "mine" surviving shows that neither the start nor the
  // monitor wrote the name.
  EXPECT_EQ(t.window.BoxText(Box::编辑框3), "mine");
  // StopSuggestion ran twice but the timer was stopped once: a repeated stop leaves no second
  // event.
  EXPECT_EQ(std::count(t.window.events.begin(), t.window.events.end(), "timer 2 0"), 1);
}

// The choice falls in order: the program's folder if writable, else the download folder if there
// is one, else home. The separator is added only where the chosen folder lacks it, so "/" and ""
// both give one slash before the name, and "/home/u/" does not get a second.
TEST(DefaultSaveFolder, BesideTheProgramOrInTheDownloadFolderOrAtHome) {
  const std::string name = Gbk(u8"下载目录");
  const std::string home = "/home/u";
  EXPECT_EQ(DefaultSaveFolder("/opt/kavrin", true, "/home/u/Downloads", home),
            "/opt/kavrin/" + name);
  EXPECT_EQ(DefaultSaveFolder("/usr/bin", false, "/home/u/Downloads", home),
            "/home/u/Downloads/" + name);
  // A program in the root directory.
  EXPECT_EQ(DefaultSaveFolder("", true, "/home/u", home), "/" + name);
  EXPECT_EQ(DefaultSaveFolder("/", true, "/home/u", home), "/" + name);
  EXPECT_EQ(DefaultSaveFolder("/x", false, "/home/u/", home), "/home/u/" + name);
  // No download directory the window shows exactly: the home folder.
  EXPECT_EQ(DefaultSaveFolder("/usr/bin", false, std::nullopt, home), "/home/u/" + name);
  EXPECT_EQ(DefaultSaveFolder("/usr/bin", false, std::nullopt, "/"), "/" + name);
  // A writable program directory needs neither.
  EXPECT_EQ(DefaultSaveFolder("/opt/kavrin", true, std::nullopt, home), "/opt/kavrin/" + name);
}

// The last argument selects the separator. "D:" must become "D:\" before the name is added,
// because "D:name" would mean a path relative to that drive's current folder.
TEST(DefaultSaveFolder, WithBackslashesOnWindows) {
  const std::string name = Gbk(u8"下载目录");
  const std::string home = "C:\\Users\\u";
  const struct {
    std::string programDir;
    bool writable;
    std::optional<std::string> downloads;
    std::string expected;
  } cases[] = {
      {"C:\\Tools", true, "C:\\Users\\u\\Downloads", "C:\\Tools\\" + name},
      // A program in the root of drive D.
      {"D:", true, std::nullopt, "D:\\" + name},
      {"D:\\", true, std::nullopt, "D:\\" + name},
      // An install for all users cannot take downloads beside the program.
      {"C:\\Program Files\\Kavrin", false, "C:\\Users\\u\\Downloads\\",
       "C:\\Users\\u\\Downloads\\" + name},
      {"C:\\Program Files\\Kavrin", false, std::nullopt, "C:\\Users\\u\\" + name},
  };
  for (const auto& c : cases) {
    // The separator is passed explicitly, which lets these Windows rows run on other systems too.
    EXPECT_EQ(DefaultSaveFolder(c.programDir, c.writable, c.downloads, home, '\\'), c.expected)
        << c.programDir;
  }
}

TEST(BuiltInSettings, TheBuildValuesInCodePage936) {
  const Settings settings = BuiltInSettings();
  EXPECT_EQ(settings.shareHostMarker, Utf8ToGbk(KAVRIN_SHARE_HOST_MARKER));
  EXPECT_EQ(settings.modeOneResolverPrefix, Utf8ToGbk(KAVRIN_MODE_ONE_RESOLVER_PREFIX));
  EXPECT_EQ(settings.defaultResolverPrefix, Utf8ToGbk(KAVRIN_DEFAULT_RESOLVER_PREFIX));
  // The comparison above would also hold with an empty marker on both sides, so emptiness is
  // checked separately.
  EXPECT_FALSE(settings.shareHostMarker.empty());
}

// The constants are stored as encoded bytes, which are hard to read in source; each row ties one
// to its readable text, so changing a text means changing its row as well.
TEST(ProgramTexts, AreTheCodePage936FormsOfTheirTexts) {
  const std::vector<std::pair<std::string_view, std::u8string_view>> rows = {
      {texts::kEngineInitFailed, u8"引擎初始化失败"},
      {texts::kSaveFolderName, u8"下载目录"},
      {texts::kFillTaskInfo, u8"请正确填写任务信息！"},
      {texts::kTitleHint, u8"提示"},
      {texts::kCannotDecodeLink, u8"无法解析该链接！"},
      {texts::kUrlTooLong, u8"链接太长，无法下载！"},
      {texts::kFileNameTooLong, u8"文件名太长！"},
      {texts::kSaveFolderTooLong, u8"保存目录太长！"},
      {texts::kTaskInfoTooLong, u8"任务信息太长！"},
      {texts::kResolveFailed, u8"下载失败！，"},
      {texts::kTitleHintColon, u8"提示："},
      {texts::kDownloadFailed, u8"下载失败！可能是您的资源有问题！"},
      {texts::kDownloadComplete, u8"下载完成"},
  };
  for (const auto& [gbk, utf8] : rows) {
    EXPECT_EQ(gbk, Gbk(utf8));
  }
}

}  // namespace
}  // namespace kavrin::test
