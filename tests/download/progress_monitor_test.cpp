/*
 * Feeds ProgressMonitor scripted task figures and checks what one tick does to the window. A tick
 * queries the current task into a zeroed block, writes speed, percent, remaining time and size to
 * status parts 1, 3, 5 and 7, moves the bar, and on a failed or complete status stops timer 1
 * before showing a message. ResumeCommand is tested with it because it may turn that timer back
 * on. The number and duration helpers are then checked alone at their limits.
 */
#include "download/progress_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "download/download_test_support.h"
#include "download/lifecycle.h"
#include "download/program_texts.h"

namespace kavrin::test {
namespace {

class MonitorTest : public testing::Test {
 protected:
  // Puts the records and window in the state of a running download without going through
  // StartCommand. The period is written directly, so events stays empty until the first tick.
  void SetUp() override {
    t.records.currentTask = 42;
    t.window.timerPeriods[Timer::时钟1] = 1000;
  }
  void Tick() { ProgressMonitor(t.ctx); }
  // Reads the text last written to a status part; at() throws on an index outside the eight parts.
  std::string Part(int part) const { return t.window.statusParts.at(static_cast<size_t>(part)); }
  TestContext t;
};

// speed -> status-bar part 1
TEST_F(MonitorTest, SpeedInWholeKilobytes) {
  // The division rounds down, not toward zero: 1536 / 1024 gives 1, while -1 / 1024 gives -1. The
  // largest speed is just short of 2097152 KB/s and shows 2097151.
  const std::vector<std::pair<std::int32_t, std::string>> rows = {
      {0, "0KB/s"},
      {1023, "0KB/s"},
      {1024, "1KB/s"},
      {1536, "1KB/s"},
      {1048576, "1024KB/s"},
      {-1, "-1KB/s"},
      {std::numeric_limits<std::int32_t>::max(), "2097151KB/s"}};
  for (const auto& [speed, text] : rows) {
    t.engine.SetInfo<std::int32_t>(XL_INFO_SPEED, speed);
    Tick();
    EXPECT_EQ(Part(1), text) << speed;
  }
}

// fraction -> status-bar part 3 and the bar
TEST_F(MonitorTest, FractionAsPercentAndBarPosition) {
  struct Row {
    float fraction;
    std::string text;
    int position;
  };
  // The percent is rounded to two decimals but the bar position is rounded down. 0.7F is really
  // 0.699999988, so the text says 70% while the bar stands at 699. Past the end the text still
  // follows the figure, 150%, and the bar stays at 1000.
  const std::vector<Row> rows = {
      {0.0F, "0%", 0},      {0.5F, "50%", 500},        {0.125F, "12.5%", 125},
      {1.0F, "100%", 1000}, {0.12345F, "12.35%", 123}, {0.7F, "70%", 699},
      {0.00005F, "0%", 0},  {0.999F, "99.9%", 999},    {1.5F, "150%", 1000},
      {-0.25F, "-25%", 0},
  };
  for (const Row& row : rows) {
    t.engine.SetInfo<float>(XL_INFO_FRACTION, row.fraction);
    Tick();
    EXPECT_EQ(Part(3), row.text) << row.fraction;
    EXPECT_EQ(t.window.progress, row.position) << row.fraction;
  }
}

// totalSize -> status-bar part 7
TEST_F(MonitorTest, SizeInMegabytesWithTwoDecimals) {
  // Bytes are divided by 1048576 and rounded: 5000000 gives 4.768 and shows 4.77, 5242 gives
  // 0.004999 and shows 0.00.
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {0, "0.00MB"},           {1048576, "1.00MB"},
      {1572864, "1.50MB"},     {5000000, "4.77MB"},
      {104857600, "100.00MB"}, {1073741824, "1024.00MB"},
      {1100000, "1.05MB"},     {10485, "0.01MB"},
      {5242, "0.00MB"},        {std::int64_t{1} << 50, "1073741824.00MB"},
  };
  for (const auto& [size, text] : rows) {
    t.engine.SetInfo<std::int64_t>(XL_INFO_TOTAL_SIZE, size);
    Tick();
    EXPECT_EQ(Part(7), text) << size;
  }
}

// total, downloaded, speed -> status-bar part 5
TEST_F(MonitorTest, RemainingTime) {
  struct Row {
    std::int64_t total;
    std::int64_t downloaded;
    std::int32_t speed;
    std::string text;
  };
  // The rows follow r = (total - downloaded) / speed + 2, cut to whole seconds: 10485760 / 3000000
  // is 3.495, so r is 5.495 and 5 s are shown. This constant is the largest total that, at 1 B/s,
  // keeps r within 32 bits. The 2^62 row needs a range check before narrowing, since its low 32
  // bits are zero and would read 00:00:00.
  const std::int64_t fits = std::numeric_limits<std::int32_t>::max() - 2;
  const std::vector<Row> rows = {
      {10485760, 0, 1048576, "00:00:12"},
      {10485760, 0, 3000000, "00:00:05"},
      {10485760, 0, 0, "00:00:00"},  // no speed: no finite time
      {0, 0, 0, "00:00:00"},         // 0 / 0
      {0, 0, 1000, "00:00:02"},      // r = 2
      {0, 2500, 1000, "00:00:00"},   // r = -0.5 truncates to 0
      {0, 3000, 1000, "--:--:--"},   // r = -1: downloaded beyond the total
      {fits, 0, 1, "03:14:07"},      // r = 2^31 - 1 still fits
      {fits + 1, 0, 1, "--:--:--"},  // r = 2^31 does not
      {std::int64_t{1} << 62, 0, 1, "--:--:--"},
      {216000 - 2, 0, 1, "00:00:00"},       // 60 hours wrap
      {3600 * 1000, 0, -1000, "--:--:--"},  // negative speed
  };
  for (const Row& row : rows) {
    t.engine.SetInfo<std::int64_t>(XL_INFO_TOTAL_SIZE, row.total);
    t.engine.SetInfo<std::int64_t>(XL_INFO_DOWNLOADED_SIZE, row.downloaded);
    t.engine.SetInfo<std::int32_t>(XL_INFO_SPEED, row.speed);
    Tick();
    EXPECT_EQ(Part(5), row.text) << row.total << " " << row.downloaded << " " << row.speed;
  }
}

TEST_F(MonitorTest, QueriesTheCurrentTaskWithAZeroBlock) {
  t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, 3);
  Tick();
  EXPECT_EQ(t.engine.calls, std::vector<std::string>{"QueryTaskInfoEx 42"});
  // The fake leaves the block untouched when a query fails, so the zeros put there beforehand are
  // what the figures are then built from.
  EXPECT_TRUE(t.engine.queryBlockWasZero);
}

TEST_F(MonitorTest, FailedQueryShowsEmptyFiguresAndKeepsTicking) {
  // The fake now skips copying infoBlock, so the status and speed set below must have no effect;
  // 4096 would otherwise show as 4KB/s.
  t.engine.queryResult = 0;
  t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, 4);  // never decoded
  t.engine.SetInfo<std::int32_t>(XL_INFO_SPEED, 4096);
  // A nonzero start proves that the bar is really moved back to 0.
  t.window.progress = 300;
  Tick();
  EXPECT_EQ(Part(1), "0KB/s");
  EXPECT_EQ(Part(3), "0%");
  EXPECT_EQ(Part(5), "00:00:00");
  EXPECT_EQ(Part(7), "0.00MB");
  EXPECT_EQ(t.window.progress, 0);
  EXPECT_TRUE(t.window.messages.empty());
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 1000);
}

TEST_F(MonitorTest, RunningAndPausedTasksTickOn) {
  // Only statuses 1 and 4 end the monitoring in these tests; an unexpected value such as -1 must
  // tick on like a running task.
  for (std::int32_t status : {0, 2, 3, 5, -1}) {
    t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, status);
    Tick();
  }
  EXPECT_TRUE(t.window.messages.empty());
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 1000);
}

struct EndCase {
  std::int32_t status;
  std::string_view message;
  std::optional<std::string> title;
};

// GoogleTest finds this overload by argument type and prints the status in failure output instead
// of the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out) {
  *out << "status " << c.status;
}

class MonitorEnd : public MonitorTest, public testing::WithParamInterface<EndCase> {};

TEST_P(MonitorEnd, FiguresThenTimerStoppedThenMessage) {
  const EndCase& c = GetParam();
  t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, c.status);
  t.engine.SetInfo<std::int64_t>(XL_INFO_TOTAL_SIZE, 1048576);
  t.engine.SetInfo<std::int64_t>(XL_INFO_DOWNLOADED_SIZE, 1048576);
  t.engine.SetInfo<float>(XL_INFO_FRACTION, 1.0F);
  t.engine.SetInfo<std::int32_t>(XL_INFO_SPEED, 2048);
  int periodWhileShown = -1;
  // A modal box lets timer handlers run, so the period is sampled while the message is up. Were
  // the timer still on, another tick could open a second box. The initial -1 would remain if no
  // message were shown.
  t.window.onMessage = [&] { periodWhileShown = t.window.timerPeriods[Timer::时钟1]; };

  Tick();

  const std::string message = "message " + std::string(c.message);
  // Nothing remains to download, yet part 5 shows 2 seconds: 0 / 2048 + 2. The order matters as
  // much as the texts: final figures first, then the timer, then the message.
  EXPECT_EQ(t.window.events,
            (std::vector<std::string>{"status 1 2KB/s", "status 3 100%", "status 5 00:00:02",
                                      "status 7 1.00MB", "progress 1000", "timer 1 0", message}));
  EXPECT_EQ(periodWhileShown, 0);
  ASSERT_EQ(t.window.messages.size(), 1U);
  EXPECT_EQ(t.window.messages[0].flags, kMessageInformation);
  EXPECT_EQ(t.window.messages[0].title, c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, MonitorEnd,
    testing::Values(EndCase{1, texts::kDownloadFailed, std::nullopt},
                    EndCase{4, texts::kDownloadComplete, std::string(texts::kTitleHint)}),
    [](const auto& info) { return info.param.status == 1 ? "Failed" : "Complete"; });

// Resume after the monitor stopped: only the task whose failure stopped it
// gets the monitor back, with the period it had, and only once.
struct ResumeCase {
  const char* name;
  std::int32_t endStatus;     // the status that stopped the monitor
  std::uint32_t resumedTask;  // currentTask when 继续下载 is pressed
  // Period of timer 1 right after the resume; 0 means the monitor stays off.
  int periodAfter;
};

void PrintTo(const ResumeCase& c, std::ostream* out) {
  *out << c.name;
}

class MonitorResume : public MonitorTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(MonitorResume, OnlyAFailedTaskTurnsTheMonitorBackOn) {
  const ResumeCase& c = GetParam();
  t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, c.endStatus);
  // This tick ends the task that SetUp made current, 42, and stops the monitor.
  Tick();
  ASSERT_EQ(t.window.timerPeriods[Timer::时钟1], 0);
  // Changed after the failure, so the resumed task can differ from the one that stopped the
  // monitor.
  t.records.currentTask = c.resumedTask;
  ResumeCommand(t.ctx);
  // The engine is told to start the task in every case; only the timer depends on the failure.
  EXPECT_EQ(t.engine.calls.back(), "StartTask " + std::to_string(c.resumedTask));
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], c.periodAfter);

  // The restarted task is watched through to its end, which stops the
  // monitor again; a second resume of the completed task changes nothing.
  t.engine.SetInfo<std::int32_t>(XL_INFO_STATUS, XL_STATUS_COMPLETE);
  // Called directly, so the completion path runs even in the rows where the timer stayed off.
  Tick();
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 0);
  ResumeCommand(t.ctx);
  EXPECT_EQ(t.window.timerPeriods[Timer::时钟1], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Resumes, MonitorResume,
    testing::Values(ResumeCase{"FailedTask", XL_STATUS_FAILED, 42, kMonitorPeriodMs},
                    ResumeCase{"CompletedTask", XL_STATUS_COMPLETE, 42, 0},
                    ResumeCase{"AnotherTaskThanTheFailedOne", XL_STATUS_FAILED, 43, 0},
                    ResumeCase{"NoTask", XL_STATUS_FAILED, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatDuration, Rows) {
  // The hours wrap at 60, not at 24: 86400 shows 24:00:00, 216000 starts again at zero, and 219661
  // = 216000 + 3661 shows 01:01:01. Negative input gives dashes.
  const std::vector<std::pair<std::int32_t, std::string>> rows = {
      {0, "00:00:00"},
      {5, "00:00:05"},
      {60, "00:01:00"},
      {3599, "00:59:59"},
      {3600, "01:00:00"},
      {86400, "24:00:00"},
      {215999, "59:59:59"},
      {216000, "00:00:00"},
      {219661, "01:01:01"},
      {-1, "--:--:--"},
      {std::numeric_limits<std::int32_t>::min(), "--:--:--"},
      {std::numeric_limits<std::int32_t>::max(), "03:14:07"},
  };
  for (const auto& [seconds, text] : rows) {
    EXPECT_EQ(FormatDuration(seconds), text) << seconds;
  }
}

TEST(NumberFormats, RealTextIsPrintfG13) {
  // 1e13 and 9999999999999 lie on both sides of the switch to exponent form: with 13 significant
  // digits the first prints as 1e+13, the second in full.
  for (double value : {0.0, 12.5, 50.0, 0.1 + 0.2, 1.0 / 3, 1e-5, 123456789012345.0, 1e100, -2.5,
                       4.77, 1024.0, 1e13, 9999999999999.0}) {
    std::array<char, 64> expected{};
    std::snprintf(expected.data(), expected.size(), "%.13g", value);
    EXPECT_EQ(RealText(value), expected.data()) << value;
  }
  EXPECT_EQ(RealText(12.5), "12.5");
  EXPECT_EQ(RealText(50.0), "50");
}

TEST(NumberFormats, RoundingHalvesAwayFromZero) {
  // 1.005 and 2.675 are stored slightly below the half, so plainly scaling 1.005 by 100 and
  // rounding would give 1 instead of 1.01. The last value is 0.12345F as a percent, as the monitor
  // sees it.
  const std::vector<std::pair<double, double>> rows = {
      {0, 0},          {1.005, 1.01},   {2.675, 2.68},
      {-2.675, -2.68}, {2.344, 2.34},   {0.125, 0.13},
      {-0.125, -0.13}, {99.995, 100.0}, {12.345000356435776, 12.35},
  };
  for (const auto& [value, rounded] : rows) {
    EXPECT_EQ(RoundToTwoDecimals(value), rounded) << value;
  }
}

TEST(NumberFormats, FloorWithTolerance) {
  EXPECT_EQ(FloorTolerant(2.5), 2);
  EXPECT_EQ(FloorTolerant(3.0), 3);
  // A gap of 1e-13 counts as rounding noise and is lifted to 3; a gap of 1e-9 is a real fraction
  // and is floored.
  EXPECT_EQ(FloorTolerant(3.0 - 1e-13), 3);
  EXPECT_EQ(FloorTolerant(3.0 - 1e-9), 2);
  EXPECT_EQ(FloorTolerant(-0.5), -1);
  EXPECT_EQ(FloorTolerant(699.999988079071), 699);
}

TEST(NumberFormats, TruncationToThirtyTwoBits) {
  EXPECT_EQ(Truncate32(12.9), 12);
  EXPECT_EQ(Truncate32(-1.9), -1);
  // Values outside the range keep their low 32 bits: 2^32 + 5 gives 5 and 2^31 turns into the
  // minimum. A direct cast of such a double is undefined in C++, so the helper must not rely on
  // one.
  EXPECT_EQ(Truncate32(4294967296.0 + 5), 5);
  EXPECT_EQ(Truncate32(2147483648.0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(Truncate32(-2147483649.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(Truncate32(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(Truncate32(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(Truncate32(std::nan("")), 0);
}

TEST(NumberFormats, IntegerText) {
  EXPECT_EQ(IntegerText(0), "0");
  EXPECT_EQ(IntegerText(-42), "-42");
  // The minimum has no positive counterpart in 32 bits, so code that negates first and then prints
  // digits would overflow here.
  EXPECT_EQ(IntegerText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

}  // namespace
}  // namespace kavrin::test
