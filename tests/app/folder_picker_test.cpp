#include "app/folder_picker.h"

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/qt_text.h"
#include "download/fake_engine.h"
#include "download/fake_window.h"

namespace kavrin::test {
namespace {

struct DialogSeen {
  // Starts as a non-null dummy that is never dereferenced, so the check for a null owner passes
  // only after the chooser was really called with one.
  QWidget* owner = reinterpret_cast<QWidget*>(1);
  QString title;
  QString initialFolder;
  QFileDialog::Options options;
  int calls = 0;
};

FolderDialog Answering(DialogSeen& seen, QString answer) {
  // The notes are captured by reference and must outlive the returned chooser; the answer is
  // copied. Each call overwrites the earlier arguments, but the count carries on from its old
  // value.
  return [&seen, answer](QWidget* owner, const QString& title, const QString& initial,
                         QFileDialog::Options options) {
    seen = {owner, title, initial, options, seen.calls + 1};
    return answer;
  };
}

TEST(BrowseForFolderTest, LeftOutOptionsTakeTheirDefaults) {
  ProgramRecords records;
  // An initial folder left over from an earlier call must be overwritten with an empty text when
  // the option is left out.
  records.pickerInitialFolder = "/stale";
  DialogSeen seen;
  EXPECT_EQ(BrowseForFolder(records, Answering(seen, QStringLiteral("/srv/down"))), "/srv/down");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_EQ(seen.title, QStringLiteral("请选择一个文件夹"));
  EXPECT_TRUE(seen.initialFolder.isEmpty());
  EXPECT_EQ(records.pickerInitialFolder, "");
  EXPECT_EQ(seen.options, QFileDialog::Options(QFileDialog::ShowDirsOnly));
}

TEST(BrowseForFolderTest, OptionsReachTheChooser) {
  struct Case {
    BrowseOptions options;
    QFileDialog::Options expected;
  };
  QWidget owner;
  const Case cases[] = {
      {{.includeFiles = true}, {}},
      {{.includeFiles = false}, QFileDialog::ShowDirsOnly},
      {{.newDialogStyle = false}, QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly},
      {{.newDialogStyle = true}, QFileDialog::ShowDirsOnly},
      {{.includeFiles = true, .newDialogStyle = false}, QFileDialog::ReadOnly},
      {{.showEditBox = true}, QFileDialog::ShowDirsOnly},
  };
  for (const Case& c : cases) {
    ProgramRecords records;
    DialogSeen seen;
    BrowseForFolder(records, Answering(seen, QStringLiteral("/x")), c.options);
    EXPECT_EQ(seen.options, c.expected);
  }

  ProgramRecords records;
  DialogSeen seen;
  BrowseOptions options{.title = Gbk(u8"选保存位置"), .initialFolder = Gbk(u8"/home/用户")};
  options.owner = &owner;
  BrowseForFolder(records, Answering(seen, QStringLiteral("/x")), options);
  EXPECT_EQ(seen.title, QStringLiteral("选保存位置"));
  EXPECT_EQ(seen.initialFolder, QStringLiteral("/home/用户"));
  EXPECT_EQ(seen.owner, &owner);
  EXPECT_EQ(records.pickerInitialFolder, Gbk(u8"/home/用户"));
}

TEST(BrowseForFolderTest, ResultTrimmedOfAsciiAndFullWidthSpacesOnly) {
  // Any mix of ASCII and U+3000 spaces goes from both ends, while inner spaces and tabs stay.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"/srv/down", u"/srv/down"},
      {u"  /srv/down  ", u"/srv/down"},
      {u"\u3000/srv/下载\u3000 \u3000", u"/srv/下载"},
      {u"/srv/a b\u3000c", u"/srv/a b\u3000c"},
      {u"\t/srv/tab\t", u"\t/srv/tab\t"},
      {u"/", u"/"},
      {u"   ", u""},
      {u"", u""},
  };
  for (const auto& [answer, expected] : cases) {
    ProgramRecords records;
    DialogSeen seen;
    EXPECT_EQ(BrowseForFolder(records, Answering(seen, QString::fromUtf16(answer))),
              ToGbk(QString::fromUtf16(expected)));
  }
}

TEST(ChangeFolderCommandTest, ChoiceReplacesCancelKeeps) {
  FakeWindow window;
  FakeEngine engine;
  ProgramRecords records;
  Settings settings;
  DownloadContext ctx{window, engine, records, settings, nullptr};
  window.boxes[Box::编辑框2] = "/before";

  DialogSeen seen;
  ChangeFolderCommand(ctx, Answering(seen, QStringLiteral(" /after ")));
  EXPECT_EQ(window.boxes[Box::编辑框2], "/after");
  // A null QString is what a cancelled dialog returns; the chooser was still called, hence a count
  // of 2.
  ChangeFolderCommand(ctx, Answering(seen, QString()));
  EXPECT_EQ(window.boxes[Box::编辑框2], "/after");
  EXPECT_EQ(seen.calls, 2);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
}  // namespace kavrin::test
