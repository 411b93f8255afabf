// Tick of 时钟1: the current task's figures into the status bar and the
// progress bar; completion and failure stop the timer, then say so.
#pragma once

#include <cstdint>
#include <string>

#include "download/program_records.h"

namespace kavrin {

// The monitor's period while it watches a task, in milliseconds.
inline constexpr int kMonitorPeriodMs = 1000;

void ProgressMonitor(DownloadContext& ctx);

// HH:MM:SS with hours modulo 60; "--:--:--" for a negative count, which is
// no time at all.
std::string FormatDuration(std::int32_t seconds);

// The number formats of the status bar, exposed for their tests.
// Decimal digits, "-" when negative.
std::string IntegerText(std::int32_t value);
// As printf's "%.13g" prints it, whatever the process's locale.
std::string RealText(double value);
// Two decimals, halves away from zero (after adding 1e-12 to |x| * 100).
double RoundToTwoDecimals(double value);
// floor, counting a value less than 1e-12 below an integer as that integer.
double FloorTolerant(double value);
// Toward zero to 64 bits, the low 32 read as signed; infinities and NaN give 0.
std::int32_t Truncate32(double value);
// The remaining time for r seconds: FormatDuration of the truncation, "00:00:00"
// when r is not finite (a speed of 0), "--:--:--" when the count is negative
// or does not fit 32 bits.
std::string RemainingTimeText(double seconds);
// totalSize in MiB, two decimals always shown, no grouping.
std::string SizeText(std::int64_t bytes);

}  // namespace kavrin
