/*
 * Feeds argument lists through ParseCommandLine and compares the action, link and error with a
 * table, then checks the usage and version texts. A link comes back exactly as given, even when it
 * is empty, odd or encoded. A refusal is matched by a fragment of its reason, so its other wording
 * may change freely.
 */
#include "app_common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin {
namespace {

using Action = CommandLine::Action;

struct LineCase {
  std::vector<std::string> args;
  Action action;
  std::string link;
  std::string errorPart;  // a part of the refusal's reason
};

TEST(CommandLine, LinesAndWhatTheyDo) {
  // Help wins over a link and over --version, yet an unknown option ahead of --help is still
  // refused. After -- even --help is taken as a link.
  const std::vector<LineCase> cases = {
      {{}, Action::kRun, "", ""},
      {{"http://127.0.0.1/a.bin"}, Action::kRun, "http://127.0.0.1/a.bin", ""},
      {{"thunder://QUFodHRwOi8vYS9iWlo="}, Action::kRun, "thunder://QUFodHRwOi8vYS9iWlo=", ""},
      {{"-"}, Action::kRun, "-", ""},
      {{""}, Action::kRun, "", ""},
      {{"--", "-odd-link"}, Action::kRun, "-odd-link", ""},
      {{"--", "--help"}, Action::kRun, "--help", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"http://a/b", "--help"}, Action::kHelp, "", ""},
      {{"--version", "--help"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"http://a/b", "--version"}, Action::kVersion, "", ""},
      {{"--bogus"}, Action::kRefuse, "", "unknown option --bogus"},
      {{"-platform", "offscreen"}, Action::kRefuse, "", "unknown option -platform"},
      {{"--bogus", "--help"}, Action::kRefuse, "", "unknown option --bogus"},
      {{"http://a/1", "http://a/2"}, Action::kRefuse, "", "only one link"},
  };
  for (const LineCase& c : cases) {
    // Brackets show where each argument begins: the row with -- and -odd-link prints as
    // [--][-odd-link].
    std::string line;
    for (const std::string& arg : c.args) {
      line += "[" + arg + "]";
    }
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, c.action) << line;
    EXPECT_EQ(parsed.link, c.link) << line;
    // Searching for an empty part would succeed in any text, so these rows demand an empty error
    // instead.
    if (c.errorPart.empty()) {
      EXPECT_TRUE(parsed.error.empty()) << line << ": " << parsed.error;
    } else {
      EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << line << ": " << parsed.error;
    }
  }
}

TEST(CommandLine, UsageAndVersionTexts) {
  EXPECT_EQ(CommandLineUsage().rfind("usage: kavrin [LINK]\n", 0), 0u) << CommandLineUsage();
  EXPECT_EQ(VersionText(), "kavrin " KAVRIN_VERSION "\n");
}

}  // namespace
}  // namespace kavrin
