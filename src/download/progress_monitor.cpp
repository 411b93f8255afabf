/*
 * Turns one snapshot of the current task into status-bar texts, a progress-bar position and, at
 * the end of the task, a message box. ProgressMonitor queries once and derives every figure of the
 * tick from that one answer, filling status parts 1, 3, 5 and 7. The helpers keep no state: a
 * number is first rounded or floored with a small tolerance, and only then formatted. The task id
 * comes from the shared records, so it must be stored there before the timer runs.
 */
#include "download/progress_monitor.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "download/program_texts.h"
#include "download/task_info.h"
#include "xldl_blocks.h"

namespace kavrin {
namespace {

// Absorbs the error of binary fractions: 1.005 * 100 comes out just below 100.5, and adding this
// lifts it over the half, so it rounds to 1.01.
constexpr double kTolerance = 0.000000000001;

// Expects 0 or more; FormatDuration passes 0 to 59.
std::string TwoDigits(double value) {
  const std::int32_t number = static_cast<std::int32_t>(value);
  std::string text = IntegerText(number);
  return number < 10 ? "0" + text : text;
}

// Maps 0..1 to 0..1000, so 0.25 gives 250. The negated test also catches NaN, which compares false
// with everything and so ends as 0.
int ProgressPosition(float fraction) {
  const double position = FloorTolerant(static_cast<double>(fraction) * 1000);
  // The bar clamps too; this keeps the conversion to int defined.
  if (!(position > 0)) {
    return 0;
  }
  return position >= 1000 ? 1000 : static_cast<int>(position);
}

}  // namespace

std::string IntegerText(std::int32_t value) {
  return std::to_string(value);
}

std::string RealText(double value) {
  // to_chars ignores the locale a toolkit may have set, unlike printf.
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::general, 13);
  // to_chars writes no terminating NUL, so the end of the text comes from result.ptr.
  return std::string(buffer.data(), result.ptr);
}

double RoundToTwoDecimals(double value) {
  // Negative zero also lands here and loses its sign; copysign below would keep it.
  if (value == 0) {
    return 0;
  }
  const double y = std::fabs(value) * 100 + kTolerance;
  double whole = 0;
  const double part = std::modf(y, &whole);
  if (part >= 0.5) {
    whole += 1;
  }
  return std::copysign(whole / 100, value);
}

double FloorTolerant(double value) {
  double result = std::floor(value);
  // The left side is the distance up to the next integer.
  if (result + 1 - value < kTolerance) {
    result += 1;
  }
  return result;
}

std::int32_t Truncate32(double value) {
  if (!std::isfinite(value)) {
    return 0;
  }
  // The low 32 bits of the two's complement integer, computed exactly.
  double low = std::fmod(std::trunc(value), 4294967296.0);
  // fmod keeps the sign of its dividend, and converting a negative double to an unsigned type is
  // undefined. Adding 2^32 first turns -1 into 4294967295, which reads back as -1.
  if (low < 0) {
    low += 4294967296.0;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

std::string FormatDuration(std::int32_t seconds) {
  if (seconds == 0) {
    return "00:00:00";
  }
  if (seconds < 0) {
    return "--:--:--";
  }
  // For 3725 seconds the three remainders are 5, 2.08 and 1.03, which gives "01:02:05".
  const double t = seconds;
  const double s = FloorTolerant(std::fmod(t, 60));
  const double m = FloorTolerant(std::fmod(t / 60, 60));
  const double h = FloorTolerant(std::fmod(t / 3600, 60));
  return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

std::string RemainingTimeText(double seconds) {
  if (!std::isfinite(seconds)) {
    return FormatDuration(0);
  }
  // A count past 32 bits or below zero would show a false time.
  const double whole = std::trunc(seconds);
  if (whole < 0 || whole > std::numeric_limits<std::int32_t>::max()) {
    return "--:--:--";
  }
  // The range check above means nothing wraps here.
  return FormatDuration(Truncate32(seconds));
}

std::string SizeText(std::int64_t bytes) {
  std::string text = RealText(RoundToTwoDecimals(static_cast<double>(bytes) / 1048576));
  // RealText drops trailing zeros, so they are put back: 1572864 bytes give "1.5", then "1.50MB";
  // 1048576 bytes give "1", then "1.00MB".
  const std::size_t point = text.find('.');
  if (point == std::string::npos) {
    text += ".00";
  } else if (text.size() - point == 2) {
    text += "0";
  }
  return text + "MB";
}

void ProgressMonitor(DownloadContext& ctx) {
  TaskInfo info;
  QueryTaskInfo(ctx.engine, ctx.records.currentTask, info);

  WindowOps& window = ctx.window;
  window.SetStatusPartText(
      1, IntegerText(static_cast<std::int32_t>(FloorTolerant(info.speed / 1024.0))) + "KB/s");
  window.SetStatusPartText(
      3, RealText(RoundToTwoDecimals(static_cast<double>(info.fraction) * 100)) + "%");
  // A speed of 0 has no finite remaining time: it shows as 0 seconds.
  std::string remaining = FormatDuration(0);
  if (info.speed != 0) {
    remaining = RemainingTimeText(
        (static_cast<double>(info.totalSize) - static_cast<double>(info.downloadedSize)) /
            info.speed +
        2);
  }
  window.SetStatusPartText(5, remaining);
  window.SetStatusPartText(7, SizeText(info.totalSize));
  window.SetProgressPosition(ProgressPosition(info.fraction));

  // The timer stops before the box opens, so no tick of this task runs
  // while it is shown.
  if (info.status == XL_STATUS_FAILED) {
    // Stored before the modal box, so the id is already on record while the box is open.
    ctx.records.failedTask = ctx.records.currentTask;
    window.SetTimerPeriod(Timer::时钟1, 0);
    window.ShowMessage(std::string(texts::kDownloadFailed), kMessageInformation);
  } else if (info.status == XL_STATUS_COMPLETE) {
    window.SetTimerPeriod(Timer::时钟1, 0);
    window.ShowMessage(std::string(texts::kDownloadComplete), kMessageInformation,
                       std::string(texts::kTitleHint));
  }
}

}  // namespace kavrin
