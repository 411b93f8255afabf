#include "app_win/period_timer_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin {
namespace {

std::vector<std::string> gCalls;

UINT_PTR RecordSet(HWND, UINT_PTR id, UINT milliseconds) {
  gCalls.push_back("set " + std::to_string(id) + " " + std::to_string(milliseconds));
  return id;
}

BOOL RecordKill(HWND, UINT_PTR id) {
  gCalls.push_back("kill " + std::to_string(id));
  return TRUE;
}

struct PeriodCase {
  std::vector<int> periods;  // set in turn
  std::vector<std::string> calls;
};

TEST(WinPeriodTimer, OnlyAChangedPeriodReachesTheSystem) {
  const PeriodCase cases[] = {
      {{1000}, {"set 2 1000"}},
      // The same period again keeps the running timer and its next tick.
      {{1000, 1000}, {"set 2 1000"}},
      {{1000, 500}, {"set 2 1000", "set 2 500"}},
      {{1000, 0}, {"set 2 1000", "kill 2"}},
      {{1000, -3}, {"set 2 1000", "kill 2"}},
      // A stopped timer is not stopped again.
      {{0}, {}},
      {{-1}, {}},
      {{1000, 0, 0, 1000}, {"set 2 1000", "kill 2", "set 2 1000"}},
  };
  for (const PeriodCase& c : cases) {
    gCalls.clear();
    {
      WinPeriodTimer timer(nullptr, 2, TimerCalls{&RecordSet, &RecordKill});
      for (int period : c.periods) {
        timer.SetPeriod(period);
      }
      EXPECT_EQ(gCalls, c.calls) << "after " << c.periods.size() << " periods";
      EXPECT_EQ(timer.period(), c.periods.back() < 0 ? 0 : c.periods.back());
      gCalls.clear();
    }
    // Destroyed: a running timer is killed, a stopped one left alone.
    const bool running = c.periods.back() > 0;
    EXPECT_EQ(gCalls, running ? std::vector<std::string>{"kill 2"} : std::vector<std::string>{});
  }
}

TEST(WinPeriodTimer, TicksArriveAsTimerMessagesOfItsId) {
  HWND window =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    WinPeriodTimer timer(window, 5);
    timer.SetPeriod(20);
    int ticks = 0;
    const ULONGLONG end = GetTickCount64() + 10000;
    MSG message;
    while (ticks < 3 && GetTickCount64() < end) {
      if (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        ticks += message.wParam == 5 ? 1 : 0;
      } else {
        Sleep(5);
      }
    }
    EXPECT_EQ(ticks, 3);
    timer.SetPeriod(0);
    // Stopped: nothing more arrives after the ones already queued are gone.
    while (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    Sleep(100);
    EXPECT_FALSE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace kavrin
