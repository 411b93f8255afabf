/*
 * Turns a progress snapshot into text, either a fixed-layout terminal line or a sentence for a
 * log. Both lines are put together from the same size, percent and time helpers, which keep no
 * state and answer unknown or zero values with a placeholder or zero.
 */
#include "cli/progress_view.h"

#include <algorithm>
#include <cstdio>

namespace kavrin::cli {
namespace {

// The format must take a double and then a string; text beyond 63 characters is cut.
std::string Printf(const char* format, double a, const char* b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

double Percent(const ProgressSnapshot& p) {
  // An unknown size would divide by zero. The clamp below keeps the result in 0 to 100, which the
  // bar arithmetic in TerminalLine relies on.
  if (p.totalSize <= 0)
    return 0.0;
  return std::clamp(
      100.0 * static_cast<double>(p.downloadedSize) / static_cast<double>(p.totalSize), 0.0, 100.0);
}

// Longer waits are shown as ">99h", keeping the field at six columns.
constexpr std::int64_t kMaxShownSeconds = 100 * 3600;

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string TimeLeft(const ProgressSnapshot& p) {
  if (p.totalSize <= 0 || p.speed <= 0)
    return "--";
  std::int64_t left = std::max<std::int64_t>(0, p.totalSize - p.downloadedSize);
  // Rounds up, so "0s" appears only when nothing is left: 1 byte at 1000 B/s gives (1 + 999) /
  // 1000 = 1.
  std::int64_t seconds = (left + p.speed - 1) / p.speed;
  return seconds >= kMaxShownSeconds ? ">99h" : FormatShortDuration(seconds);
}

}  // namespace

std::string FormatSize(std::int64_t bytes) {
  if (bytes < 1024)
    return std::to_string(std::max<std::int64_t>(bytes, 0)) + " B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stops at TiB, the last unit, so larger sizes just get more digits. 1536 bytes become "1.5
  // KiB".
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  return Printf("%.1f %s", value, kUnits[unit]);
}

std::string FormatShortDuration(std::int64_t seconds) {
  char buffer[32];
  if (seconds < 60) {
    std::snprintf(buffer, sizeof buffer, "%llds", static_cast<long long>(seconds));
  } else if (seconds < 3600) {
    std::snprintf(buffer, sizeof buffer, "%lldm%02llds", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    // Seconds are dropped from an hour on: 3725 gives 3725 / 60 % 60 = 2, shown as "1h02m".
    std::snprintf(buffer, sizeof buffer, "%lldh%02lldm", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
  }
  return buffer;
}

std::string TerminalLine(const ProgressSnapshot& p, int width) {
  std::string percent = p.totalSize > 0 ? Printf("%5.1f%s", Percent(p), "%") : "  ?  %";
  // Fields changing during a download have fixed widths, so the bar does not
  // jump as the numbers grow.
  // Built by appending: "literal" + std::string inserts at the front, where
  // GCC 12 at -O3 reports a false -Wrestrict inside std::string.
  std::string tail = " ";
  tail += PadLeft(FormatSize(p.downloadedSize), 10);
  if (p.totalSize > 0) {
    tail += " / ";
    tail += FormatSize(p.totalSize);
  }
  tail += " ";
  tail += PadLeft(FormatSize(p.speed) + "/s", 12);
  tail += "  ";
  tail += std::to_string(p.connections);
  tail += " conn ";
  tail += PadLeft(TimeLeft(p), 6);
  tail += " left";
  // The bar takes what the texts leave, between 10 and 40 columns.
  int barWidth = std::min(40, width - 1 - static_cast<int>(percent.size() + 3 + tail.size()));
  std::string line = percent;
  if (barWidth >= 10) {
    // Rounded down, so the bar is full only at 100%. A value above barWidth would make the count
    // of dots negative.
    int filled = static_cast<int>(Percent(p) / 100.0 * barWidth);
    line += " [" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]";
  }
  line += tail;
  if (width > 1 && static_cast<int>(line.size()) > width - 1)
    line.resize(width - 1);
  return line;
}

std::string PlainLine(const ProgressSnapshot& p) {
  std::string line;
  if (p.totalSize > 0) {
    line = Printf("%.1f%s ", Percent(p), "%") + FormatSize(p.downloadedSize) + " of " +
           FormatSize(p.totalSize);
  } else {
    line = FormatSize(p.downloadedSize);
  }
  return line + ", " + FormatSize(p.speed) + "/s, " + std::to_string(p.connections) +
         " connections, " + TimeLeft(p) + " left";
}

}  // namespace kavrin::cli
