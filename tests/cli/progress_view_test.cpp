/*
 * Pins the exact text of the size, duration and progress-line formatters for fixed figures. The
 * two small formatters are checked alone with tables, then whole lines built from such pieces are
 * compared or searched. A ProgressSnapshot is filled by position: total bytes, bytes done, bytes
 * per second, connections.
 */
#include "cli/progress_view.h"

#include <gtest/gtest.h>

namespace kavrin::cli {
namespace {

struct SizeCase {
  std::int64_t bytes;
  const char* text;
};

TEST(FormatSizeTest, PicksTheUnitThatKeepsFewDigits) {
  // Units step at powers of 1024, so 1023 stays in bytes and 1536 / 1024 gives 1.5 KiB. A negative
  // count reads as zero. The LL factor keeps the TiB product from overflowing int.
  const SizeCase cases[] = {{0, "0 B"},
                            {1023, "1023 B"},
                            {1024, "1.0 KiB"},
                            {1536, "1.5 KiB"},
                            {5 * 1024 * 1024, "5.0 MiB"},
                            {1024LL * 1024 * 1024, "1.0 GiB"},
                            {3LL * 1024 * 1024 * 1024 * 1024, "3.0 TiB"},
                            {-5, "0 B"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatShortDurationTest, SecondsMinutesHours) {
  // From one hour up the seconds are dropped: 7322 is 2 h 2 min 2 s and reads 2h02m.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"}, {59, "59s"}, {60, "1m00s"}, {185, "3m05s"}, {3600, "1h00m"}, {7322, "2h02m"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(FormatShortDuration(seconds), text) << seconds;
}

TEST(ProgressLineTest, PlainLineCarriesPercentSizesSpeedAndTimeLeft) {
  // 75 MiB remain at 5 MiB/s, hence 15s.
  ProgressSnapshot p{100 * 1024 * 1024, 25 * 1024 * 1024, 5 * 1024 * 1024, 8};
  EXPECT_EQ(PlainLine(p), "25.0% 25.0 MiB of 100.0 MiB, 5.0 MiB/s, 8 connections, 15s left");
}

TEST(ProgressLineTest, UnknownSizeOrNoSpeedHasNoTimeLeft) {
  // A total of 0 means the size is unknown, so the percent and the "of" part disappear as well.
  EXPECT_EQ(PlainLine({0, 2048, 1024, 1}), "2.0 KiB, 1.0 KiB/s, 1 connections, -- left");
  EXPECT_EQ(PlainLine({4096, 2048, 0, 0}),
            "50.0% 2.0 KiB of 4.0 KiB, 0 B/s, 0 connections, -- left");
}

TEST(ProgressLineTest, TerminalLineFitsTheWidthAndDropsTheBarWhenNarrow) {
  // 512 MiB remain at 100 MiB/s, which is 5.12 s and is shown rounded up as 6s.
  ProgressSnapshot p{1024LL * 1024 * 1024, 512LL * 1024 * 1024, 100 * 1024 * 1024, 8};
  std::string wide = TerminalLine(p, 120);
  EXPECT_LT(wide.size(), 120u);
  EXPECT_NE(wide.find(" 50.0% ["), std::string::npos) << wide;
  EXPECT_NE(wide.find(" 512.0 MiB / 1.0 GiB  100.0 MiB/s  8 conn     6s left"), std::string::npos)
      << wide;
  // Half done fills 20 of the 40 cells.
  EXPECT_EQ(wide.substr(wide.find('[') + 1, 40), std::string(20, '#') + std::string(20, '.'));

  std::string narrow = TerminalLine(p, 50);
  EXPECT_EQ(narrow.find('['), std::string::npos) << narrow;
  EXPECT_LE(narrow.size(), 49u);
  EXPECT_LE(TerminalLine(p, 20).size(), 19u);
}

TEST(ProgressLineTest, VeryLongWaitIsShownAsMoreThan99Hours) {
  EXPECT_EQ(PlainLine({1LL << 40, 0, 1, 1}),
            "0.0% 0 B of 1.0 TiB, 1 B/s, 1 connections, >99h left");
  // 359940 s is the last full minute below 100 hours and is still written out.
  EXPECT_TRUE(PlainLine({3600LL * 99 + 3540, 0, 1, 1}).ends_with(", 99h59m left"));
}

TEST(ProgressLineTest, BarKeepsItsWidthAsTheNumbersGrow) {
  auto barWidth = [](const ProgressSnapshot& p) {
    std::string line = TerminalLine(p, 90);
    // The distance between the brackets stands for the bar's width, wherever the bar starts.
    return line.find(']') - line.find('[');
  };
  const std::int64_t total = 2LL * 1024 * 1024 * 1024;
  EXPECT_EQ(barWidth({total, 5, 0, 0}), barWidth({total, total / 2, 999 * 1024 * 1024, 8}));
  EXPECT_EQ(barWidth({total, 5, 10, 1}), barWidth({total, total - 1, 100 * 1024 * 1024, 8}));
}

TEST(ProgressLineTest, OverfullDownloadShowsAFullBarNotMore) {
  // Sizes this small print as whole bytes without a decimal point, so a '.' after the '[' could
  // come only from an empty cell.
  std::string line = TerminalLine({100, 150, 0, 0}, 100);
  EXPECT_NE(line.find("100.0%"), std::string::npos) << line;
  EXPECT_EQ(line.find('.', line.find('[')), std::string::npos);  // no empty cell
}

}  // namespace
}  // namespace kavrin::cli
