// What a window timer does when asked for a period, whatever the toolkit:
// the period it already has changes nothing (a running timer keeps its next
// tick), 0 stops it, any other period (re)starts it. Negative counts as 0.
#pragma once

namespace kavrin {

struct PeriodChange {
  enum class Action { kNothing, kStop, kStart };
  Action action = Action::kNothing;
  int period = 0;  // the timer's period afterwards, in milliseconds
  bool operator==(const PeriodChange&) const = default;
};

PeriodChange DecidePeriodChange(int current, int requested);

}  // namespace kavrin
