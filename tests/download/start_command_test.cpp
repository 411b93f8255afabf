/*
 * Drives the start command from the window's boxes to the engine's task, with fakes recording both
 * ends. The selected mode and the kind of link decide the path: an ordinary link is used as it is,
 * a thunder link is decoded first, and a share link is either prefixed or resolved through a
 * fetched page. The chosen URL, folder and name enter the shared task request, from which the
 * parameter block is built; then the task is created and started, the timer set and the progress
 * bar shown. A large table checks the outcome of each path, and the single tests after it check
 * order, repeated starts and the decoding alone.
 */
#include "download/start_command.h"

#include <gtest/gtest.h>

#include <optional>

#include "download/download_test_support.h"
#include "download/program_texts.h"

namespace kavrin::test {
namespace {

constexpr std::string_view kFolder = "/home/u/downloads";
constexpr std::string_view kName = "a.zip";

// Inputs come first, expectations after them. The table uses designated initializers, which must
// follow the declaration order, so a new field has to be placed where its users can name it in
// sequence. A row that names no expectation expects no task, no message and unchanged boxes.
struct StartCase {
  std::string name{};
  int mode = 0;
  std::string url{};
  std::string folder{kFolder};
  std::string fileName{kName};
  // Non-zero means that the engine decoded the link. The fake returns parseOutput whatever link it
  // is given, so a row's link and its decoded text need not match.
  std::int32_t parseResult = 1;
  std::u16string parseOutput{};
  std::string page{};            // resolver page (UTF-8) for a default-mode share link
  bool nameFollowsLink = false;  // the suggestion still runs
  // Expected.
  std::vector<std::string> taskUrls{};
  std::vector<std::string> messages{};
  std::string urlBoxAfter{};  // empty: as typed
  std::vector<std::u16string> parsed{};
  std::optional<std::string> fileNameAfter{};  // unset: the name box as typed
};

void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

std::vector<StartCase> StartCases() {
  const std::string prefix = TestSettings().modeOneResolverPrefix;
  const std::string fill(texts::kFillTaskInfo);
  // Reserved characters and a space must all reach the task URL unescaped behind the prefix.
  const std::string share = "http://pan.example.com/s/1abc?pwd=x&y=1#top z";
  return {
      {.name = "OrdinaryDefaultMode", .url = "http://h/a.zip", .taskUrls = {"http://h/a.zip"}},
      {.name = "OrdinaryModeOne",
       .mode = 1,
       .url = "http://h/a.zip",
       .taskUrls = {"http://h/a.zip"}},
      {.name = "UnknownSelection", .mode = 2, .url = "http://h/a.zip"},
      {.name = "NoSelection", .mode = -1, .url = "http://h/a.zip"},
      {.name = "UnknownSelectionWithEmptyBoxes", .mode = 2, .url = "", .folder = ""},
      {.name = "EmptyUrlBox", .url = "", .messages = {fill}},
      {.name = "EmptyFolderBox", .url = "http://h/a.zip", .folder = "", .messages = {fill}},
      {.name = "EmptyNameBox", .url = "http://h/a.zip", .fileName = "", .messages = {fill}},
      {.name = "EmptyNameBoxModeOne",
       .mode = 1,
       .url = "http://h/a.zip",
       .fileName = "",
       .messages = {fill}},
      {.name = "OneSpaceIsAnOrdinaryLink", .url = " ", .taskUrls = {" "}},
      {.name = "SpacesOnlyFolderIsFilled",
       .url = "http://h/a.zip",
       .folder = "  ",
       .taskUrls = {"http://h/a.zip"}},
      {.name = "ThunderLinkDecoded",
       .url = "thunder://QUFodHRwOi8vaC9iLnppcFpa",
       .parseOutput = u"http://h/b.zip",
       .taskUrls = {"http://h/b.zip"},
       .urlBoxAfter = "http://h/b.zip",
       .parsed = {u"thunder://QUFodHRwOi8vaC9iLnppcFpa"}},
      {.name = "ThunderMarkerInCapitals",
       .url = "THUNDER://QUFodHRwOi8vaC9iLnppcFpa",
       .parseOutput = u"http://h/b.zip",
       .taskUrls = {"http://h/b.zip"},
       .urlBoxAfter = "http://h/b.zip",
       .parsed = {u"THUNDER://QUFodHRwOi8vaC9iLnppcFpa"}},
      {.name = "ThunderWithTextBeforeGoesWhole",
       .url = "see thunder://QUFodHRwOi8vaC9iLnppcFpa",
       .parseOutput = u"http://h/b.zip",
       .taskUrls = {"http://h/b.zip"},
       .urlBoxAfter = "http://h/b.zip",
       .parsed = {u"see thunder://QUFodHRwOi8vaC9iLnppcFpa"}},
      {.name = "ThunderModeOne",
       .mode = 1,
       .url = "thunder://QUFodHRwOi8vaC9iLnppcFpa",
       .parseOutput = u"http://h/b.zip",
       .taskUrls = {"http://h/b.zip"},
       .urlBoxAfter = "http://h/b.zip",
       .parsed = {u"thunder://QUFodHRwOi8vaC9iLnppcFpa"}},
      {.name = "DecodedSpacesRemoved",
       .url = "thunder://x",
       .parseOutput = u" http://h/my file\u3000name.zip ",
       .taskUrls = {"http://h/myfilename.zip"},
       .urlBoxAfter = "http://h/myfilename.zip",
       .parsed = {u"thunder://x"}},
      {.name = "ThunderNameFollowingTheLinkTakesTheDecodedName",
       .url = "thunder://QUFodHRwOi8vaC9iLnppcFpa",
       .fileName = "QUFodHRwOi8vaC9iLnppcFpa",
       .parseOutput = u"http://h/dir/b.zip",
       .nameFollowsLink = true,
       .taskUrls = {"http://h/dir/b.zip"},
       .urlBoxAfter = "http://h/dir/b.zip",
       .parsed = {u"thunder://QUFodHRwOi8vaC9iLnppcFpa"},
       .fileNameAfter = "b.zip"},
      {.name = "ThunderNameFollowingTheLinkModeOne",
       .mode = 1,
       .url = "thunder://x",
       .fileName = "x",
       .parseOutput = u"ftp://h/\u4e2d.iso",
       .nameFollowsLink = true,
       .taskUrls = {"ftp://h/" + Gbk(u8"中.iso")},
       .urlBoxAfter = "ftp://h/" + Gbk(u8"中.iso"),
       .parsed = {u"thunder://x"},
       .fileNameAfter = Gbk(u8"中.iso")},
      {.name = "OrdinaryNameFollowingTheLinkStaysAsSuggested",
       .url = "http://h/a.zip",
       .nameFollowsLink = true,
       .taskUrls = {"http://h/a.zip"}},
      {.name = "UndecodableThunderRefused",
       .url = "thunder://%%%",
       .parseResult = 0,
       .messages = {std::string(texts::kCannotDecodeLink)},
       .parsed = {u"thunder://%%%"}},
      {.name = "ModeOneShareLinkGoesToResolver",
       .mode = 1,
       .url = share,
       .taskUrls = {prefix + share}},
      {.name = "ModeOneShareMarkerInCapitals",
       .mode = 1,
       .url = "HTTP://PAN.EXAMPLE.COM/s/2",
       .taskUrls = {prefix + "HTTP://PAN.EXAMPLE.COM/s/2"}},
      {.name = "DefaultModeShareLinkResolved",
       .url = "http://Pan.Example.Com/s/3",
       .page = "ok</br>http://direct/x.zip",
       .taskUrls = {"http://direct/x.zip"}},
      {.name = "DefaultModeShareLinkUnresolved",
       .url = "http://pan.example.com/s/3",
       .page = "no link here",
       .messages = {std::string(texts::kResolveFailed)}},
      {.name = "UrlTooLongRefused",
       .url = "http://h/" + Repeat('a', 2100),
       .messages = {std::string(texts::kUrlTooLong)}},
      {.name = "UrlAtCapacityAccepted",
       .url = "http://h/" + Repeat('a', 2083 - 9),
       .taskUrls = {"http://h/" + Repeat('a', 2083 - 9)}},
      {.name = "FileNameTooLongRefused",
       .url = "http://h/a.zip",
       .fileName = Repeat('n', 260),
       .messages = {std::string(texts::kFileNameTooLong)}},
      {.name = "SaveFolderTooLongRefused",
       .url = "http://h/a.zip",
       .folder = "/" + Repeat('d', 259),
       .messages = {std::string(texts::kSaveFolderTooLong)}},
      {.name = "ModeOneResolverUrlTooLongRefused",
       .mode = 1,
       .url = "http://pan.example.com/" + Repeat('s', 2050),
       .messages = {std::string(texts::kUrlTooLong)}},
  };
}

class StartCommandPaths : public testing::TestWithParam<StartCase> {};

// Each row starts from marked records, so that an untouched value can be told from one that was
// written again.
TEST_P(StartCommandPaths, CreatesExactlyTheExpectedTasks) {
  const StartCase& c = GetParam();
  TestContext t;
  t.window.mode = c.mode;
  t.window.boxes = {{Box::编辑框1, c.url}, {Box::编辑框2, c.folder}, {Box::编辑框3, c.fileName}};
  t.engine.parseResult = c.parseResult;
  t.engine.parseOutput = c.parseOutput;
  t.engine.handles = {11, 12, 13};
  t.page = c.page;
  // 99 is outside the range of the fake's handles; finding it afterwards proves that no task was
  // stored.
  t.records.currentTask = 99;
  t.records.lastResolvedText = "before";
  t.records.nameFollowsLink = c.nameFollowsLink;

  StartCommand(t.ctx);

  EXPECT_EQ(t.TaskUrls(), c.taskUrls);
  EXPECT_EQ(t.MessageTexts(), c.messages);
  for (const RecordedMessage& message : t.window.messages) {
    EXPECT_EQ(message.flags, kMessageInformation);
  }
  // The URL box is rewritten only by a decoding. A prefixed or resolved share link stays in the
  // box as typed.
  EXPECT_EQ(t.window.BoxText(Box::编辑框1), c.urlBoxAfter.empty() ? c.url : c.urlBoxAfter);
  EXPECT_EQ(t.engine.parsed, c.parsed);
  if (c.taskUrls.empty()) {
    EXPECT_EQ(t.records.currentTask, 99U);
    EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 0);
    EXPECT_TRUE(t.window.shown.empty());
    // With equal counts, every recorded call was a decoding. A text that is too long is therefore
    // refused before CreateTask is reached.
    EXPECT_EQ(t.engine.calls.size(), t.engine.parsed.size());  // nothing but decoding
  } else {
    // The handles start at 11, so the last of n created tasks has handle 10 + n; one task gives
    // 11.
    EXPECT_EQ(t.records.currentTask, 10U + c.taskUrls.size());
    EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 1000);
    EXPECT_EQ(t.window.shown.count(Control::进度条1), 1U);
    EXPECT_EQ(t.records.taskRequest.saveFolder, c.folder);
    EXPECT_EQ(t.records.taskRequest.fileName, c.fileNameAfter.value_or(c.fileName));
  }
  // The box and the task request must agree on the name, also after a decoding has replaced it.
  EXPECT_EQ(t.window.BoxText(Box::编辑框3), c.fileNameAfter.value_or(c.fileName));
  if (!c.parsed.empty() && c.taskUrls.empty()) {
    EXPECT_EQ(t.records.lastResolvedText, "before");  // a failed decoding leaves it
  }
  // A successful decoding records the link with its spaces already removed, the same text that the
  // task gets.
  if (!c.parseOutput.empty() && !c.taskUrls.empty()) {
    EXPECT_EQ(t.records.lastResolvedText, c.taskUrls.back());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StartCommandPaths, testing::ValuesIn(StartCases()),
                         [](const auto& info) { return info.param.name; });

// Nothing is set up here: the context's own mode and empty boxes are enough to reach the empty-box
// check.
TEST(StartCommand, EmptyBoxMessageIsTitledHint) {
  TestContext t;
  StartCommand(t.ctx);
  ASSERT_EQ(t.window.messages.size(), 1U);
  EXPECT_EQ(t.window.messages[0].title, std::string(texts::kTitleHint));
  EXPECT_TRUE(t.engine.calls.empty());
}

// The boxes hold code page 936 and the block holds UTF-16, so equal texts here prove the
// conversion for all three fields.
TEST(StartCommand, TaskBlockCarriesTheBoxes) {
  TestContext t;
  t.window.boxes = {{Box::编辑框1, "http://h/" + Gbk(u8"文件.zip")},
                    {Box::编辑框2, Gbk(u8"/home/u/下载目录")},
                    {Box::编辑框3, Gbk(u8"文件.zip")}};
  StartCommand(t.ctx);
  ASSERT_EQ(t.engine.createdBlocks.size(), 1U);
  const Bytes& block = t.engine.createdBlocks[0];
  EXPECT_EQ(BlockUrl(block), "http://h/" + Gbk(u8"文件.zip"));
  EXPECT_EQ(BlockText(block, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH), Gbk(u8"文件.zip"));
  EXPECT_EQ(BlockText(block, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH),
            Gbk(u8"/home/u/下载目录"));
}

// The engine's log shows that the task is created before it is started, with the handle just
// returned. The window's log shows the timer set to a period of 1000 before the bar appears.
TEST(StartCommand, CreatesThenStartsThenMonitorsThenShowsTheBar) {
  TestContext t;
  t.window.boxes = {{Box::编辑框1, "http://h/a"}, {Box::编辑框2, "/d"}, {Box::编辑框3, "a"}};
  t.engine.handles = {7};
  StartCommand(t.ctx);
  EXPECT_EQ(t.engine.calls, (std::vector<std::string>{"CreateTask", "StartTask 7"}));
  EXPECT_EQ(t.window.events, (std::vector<std::string>{"timer 1 1000", "show"}));
}

// The handle is not checked between creation and start: 0 replaces the earlier 5, is passed to
// StartTask, and the timer is still set.
TEST(StartCommand, HandleZeroIsStoredAndStartedUnexamined) {
  TestContext t;
  t.window.boxes = {{Box::编辑框1, "http://h/a"}, {Box::编辑框2, "/d"}, {Box::编辑框3, "a"}};
  t.records.currentTask = 5;
  StartCommand(t.ctx);  // the fake engine has no handle left: 0
  EXPECT_EQ(t.records.currentTask, 0U);
  EXPECT_EQ(t.engine.calls.back(), "StartTask 0");
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 1000);
}

// No StopTask appears between the two starts. Only the record moves on to handle 22; the task with
// handle 21 is no longer reachable through currentTask.
TEST(StartCommand, SecondStartReplacesTheCurrentTaskAndLeavesTheFirstRunning) {
  TestContext t;
  t.window.boxes = {{Box::编辑框1, "http://h/a"}, {Box::编辑框2, "/d"}, {Box::编辑框3, "a"}};
  t.engine.handles = {21, 22};
  StartCommand(t.ctx);
  t.window.boxes[Box::编辑框1] = "http://h/b";
  StartCommand(t.ctx);
  EXPECT_EQ(t.records.currentTask, 22U);
  EXPECT_EQ(t.TaskUrls(), (std::vector<std::string>{"http://h/a", "http://h/b"}));
  EXPECT_EQ(t.engine.calls,
            (std::vector<std::string>{"CreateTask", "StartTask 21", "CreateTask", "StartTask 22"}));
  // The monitor was already on: setting the same period is no restart.
  EXPECT_EQ(t.window.events, (std::vector<std::string>{"timer 1 1000", "show", "show"}));
}

// The task request outlives a command. A start overwrites its URL, folder and name, and whatever
// else it holds goes into the next block as well.
TEST(StartCommand, FieldsOtherThanTheThreeKeepTheirValues) {
  TestContext t;
  t.window.boxes = {{Box::编辑框1, "http://h/a"}, {Box::编辑框2, "/d"}, {Box::编辑框3, "a"}};
  t.records.taskRequest.text2 = "http://referrer/";
  StartCommand(t.ctx);
  EXPECT_EQ(t.records.taskRequest.text2, "http://referrer/");
  EXPECT_EQ(BlockText(t.engine.createdBlocks.at(0), XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH),
            "http://referrer/");
}

TEST(DecodeThunderLink, PassesTheWholeLinkAndTheCount260) {
  TestContext t;
  t.engine.parseOutput = u"http://h/" + std::u16string(u"\u6587") + u" x";
  std::string target = "old";
  EXPECT_TRUE(DecodeThunderLink(t.ctx, Gbk(u8"thunder://中"), target));
  EXPECT_EQ(target, "http://h/" + Gbk(u8"文") + "x");
  EXPECT_EQ(t.engine.parsed.at(0), u"thunder://\u4e2d");
  EXPECT_EQ(t.engine.parseCounts.at(0), 260);
}

// The target is assigned only on success, so a caller may pass a variable that already holds a
// value.
TEST(DecodeThunderLink, FailureLeavesTheTarget) {
  TestContext t;
  t.engine.parseResult = 0;
  std::string target = "old";
  EXPECT_FALSE(DecodeThunderLink(t.ctx, "thunder://x", target));
  EXPECT_EQ(target, "old");
}

// The fake reads the link up to its terminator, so even an empty text must arrive as a valid
// string holding just the NUL.
TEST(DecodeThunderLink, EmptyLinkStillReachesTheEngineTerminated) {
  TestContext t;
  t.engine.parseResult = 0;
  std::string target;
  EXPECT_FALSE(DecodeThunderLink(t.ctx, "", target));
  EXPECT_EQ(t.engine.parsed.at(0), u"");
}

}  // namespace
}  // namespace kavrin::test
