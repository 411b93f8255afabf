// A window timer driven by its period: 0 stops it, the period it already has
// changes nothing (a running timer keeps its next tick, since SetTimer with
// the same id would restart it), any other positive period (re)starts it.
// Ticks arrive as WM_TIMER with the timer's id on the window thread.
#pragma once

#include <windows.h>

namespace kavrin {

// SetTimer and KillTimer, replaceable so tests can see which calls are made.
struct TimerCalls {
  UINT_PTR (*set)(HWND window, UINT_PTR id, UINT milliseconds) = nullptr;
  BOOL (*kill)(HWND window, UINT_PTR id) = nullptr;
};
TimerCalls SystemTimerCalls();

class WinPeriodTimer {
 public:
  WinPeriodTimer(HWND window, UINT_PTR id, TimerCalls calls = SystemTimerCalls())
      : window_(window), id_(id), calls_(calls) {}
  ~WinPeriodTimer() { SetPeriod(0); }
  WinPeriodTimer(const WinPeriodTimer&) = delete;
  WinPeriodTimer& operator=(const WinPeriodTimer&) = delete;

  // Milliseconds; a negative value counts as 0.
  void SetPeriod(int milliseconds);
  int period() const { return period_; }
  UINT_PTR id() const { return id_; }

 private:
  HWND window_;
  UINT_PTR id_;
  TimerCalls calls_;
  int period_ = 0;
};

}  // namespace kavrin
