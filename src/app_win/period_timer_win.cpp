#include "app_win/period_timer_win.h"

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
  const int period = milliseconds < 0 ? 0 : milliseconds;
  if (period == period_) {
    return;
  }
  period_ = period;
  if (period == 0) {
    calls_.kill(window_, id_);
  } else {
    // The same id replaces the running timer: a restart with the new period.
    calls_.set(window_, id_, static_cast<UINT>(period));
  }
}

}  // namespace kavrin
