// Progress texts: one line redrawn in place on a terminal, plain lines for a
// log. Pure functions of a snapshot, so the look is fixed in one place.
#pragma once

#include <cstdint>
#include <string>

namespace kavrin::cli {

struct ProgressSnapshot {
  std::int64_t totalSize = 0;  // 0 while unknown
  std::int64_t downloadedSize = 0;
  std::int64_t speed = 0;  // bytes per second
  int connections = 0;
};

std::string FormatSize(std::int64_t bytes);             // "512 B", "1.5 MiB"
std::string FormatShortDuration(std::int64_t seconds);  // "42s", "3m05s", "2h01m"

// Percent, bar, sizes, speed, connections and time left, at most width
// columns; the bar is dropped on a narrow terminal.
std::string TerminalLine(const ProgressSnapshot& p, int width);

// "42.0% 431.2 MiB of 1.0 GiB, 112.3 MiB/s, 8 connections, 5s left"
std::string PlainLine(const ProgressSnapshot& p);

}  // namespace kavrin::cli
