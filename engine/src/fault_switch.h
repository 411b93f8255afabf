// Tests reach the engine's failure paths through KAVRIN_FAULT: a list of
// places, "where" (every time) or "where*N" (the first N times), separated
// by commas, at which the engine's own code throws as if it had failed.
// Empty in any real run. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::engine {

class FaultSwitch {
 public:
  explicit FaultSwitch(std::string_view places = {});
  // Whether the code at where fails now; counts a firing.
  bool Fires(std::string_view where);
  // Throws as a failure of the engine's own code would, when where fires.
  void ThrowIfFires(std::string_view where);

 private:
  struct Place {
    std::string where;
    int left;  // -1: every time
  };
  std::mutex mutex_;
  std::vector<Place> places_;
};

}  // namespace kavrin::engine
