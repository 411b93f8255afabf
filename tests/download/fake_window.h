// A window that records what the download logic does to it, with the
// behaviour of the real operations (timer periods, clamping, part range).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/window_ops.h"

namespace kavrin::test {

// The title stays optional so that a test can tell a message sent without one from a message with
// an empty one.
struct RecordedMessage {
  std::string text;
  int flags = 0;
  std::optional<std::string> title;
};

// Each operation updates the public state and appends to events, so a test can check both the
// result and the order. Tests may also set the state directly, which leaves no event.
class FakeWindow final : public WindowOps {
 public:
  std::map<Box, std::string> boxes;
  int mode = 0;
  // Both timers start at 0, so setting 0 first counts as no change.
  std::map<Timer, int> timerPeriods{{Timer::时钟1, 0}, {Timer::时钟2, 0}};
  std::set<Control> shown;
  int progress = 0;
  std::array<std::string, 8> statusParts{};
  std::vector<RecordedMessage> messages;
  std::vector<int> endProgramCalls;
  // Every change, in order: "timer 1 1000", "message <text>", "status 3 50%",
  // "progress 500", "box 4 <text>", "show", "end 0".
  std::vector<std::string> events;
  // Runs inside ShowMessage, as a modal box lets other handlers run.
  std::function<void()> onMessage;

  std::string BoxText(Box box) const override {
    // A box that was never written reads as empty; find keeps this const method from inserting an
    // entry.
    const auto found = boxes.find(box);
    return found == boxes.end() ? std::string() : found->second;
  }
  void SetBoxText(Box box, const std::string& text) override {
    // Logged even when the text is unchanged, so repeated writes can be counted. The logged number
    // is the enumerator's value plus one.
    boxes[box] = text;
    events.push_back("box " + std::to_string(static_cast<int>(box) + 1) + " " + text);
  }
  int ModeSelection() const override { return mode; }
  void SetTimerPeriod(Timer timer, int milliseconds) override {
    // The period is clamped before the comparison: -5 on a stopped timer equals 0 and logs
    // nothing.
    const int period = milliseconds < 0 ? 0 : milliseconds;
    if (timerPeriods[timer] == period) {
      return;
    }
    timerPeriods[timer] = period;
    events.push_back("timer " + std::to_string(static_cast<int>(timer) + 1) + " " +
                     std::to_string(period));
  }
  void ShowControl(Control control) override {
    shown.insert(control);
    events.push_back("show");
  }
  void SetProgressPosition(int position) override {
    // The event carries the clamped position, so 1500 is logged as "progress 1000".
    progress = position < 0 ? 0 : (position > 1000 ? 1000 : position);
    events.push_back("progress " + std::to_string(progress));
  }
  void SetStatusPartText(int part, const std::string& text) override {
    if (part < 0 || part > 7) {
      return;
    }
    statusParts[static_cast<std::size_t>(part)] = text;
    events.push_back("status " + std::to_string(part) + " " + text);
  }
  void ShowMessage(const std::string& text, int flags,
                   const std::optional<std::string>& title) override {
    // Recorded before the callback runs, so whatever the callback triggers comes after this
    // message in events.
    messages.push_back({text, flags, title});
    events.push_back("message " + text);
    if (onMessage) {
      onMessage();
    }
  }
  void EndProgram(int exitCode) override {
    // Control returns to the caller, so a test can see what is done after the end was requested.
    endProgramCalls.push_back(exitCode);
    events.push_back("end " + std::to_string(exitCode));
  }
};

}  // namespace kavrin::test
