#include "app_win/period_timer_win.h"

#include "app_common/period_change.h"

namespace kavrin {
namespace {

UINT_PTR SystemSet(HWND window, UINT_PTR id, UINT milliseconds) {
  return SetTimer(window, id, milliseconds, nullptr);
}

BOOL SystemKill(HWND window, UINT_PTR id) {
  return KillTimer(window, id);
}

}  // namespace

TimerCalls SystemTimerCalls() {
  return {&SystemSet, &SystemKill};
}

void WinPeriodTimer::SetPeriod(int milliseconds) {
  const PeriodChange change = DecidePeriodChange(period_, milliseconds);
  period_ = change.period;
  if (change.action == PeriodChange::Action::kStop) {
    calls_.kill(window_, id_);
  } else if (change.action == PeriodChange::Action::kStart) {
    // The same id replaces the running timer: a restart with the new period.
    calls_.set(window_, id_, static_cast<UINT>(change.period));
  }
}

}  // namespace kavrin
