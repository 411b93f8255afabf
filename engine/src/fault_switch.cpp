/*
 * Parses a list of named places once, then counts down under the lock how often each may still
 * fire. A place not listed doesn't fire, so an empty list has no effect.
 */
#include "fault_switch.h"

#include <charconv>
#include <stdexcept>

namespace kavrin::engine {

FaultSwitch::FaultSwitch(std::string_view places) {
  while (!places.empty()) {
    const std::size_t comma = places.find(',');
    std::string_view item = places.substr(0, comma);
    places = comma == std::string_view::npos ? std::string_view() : places.substr(comma + 1);
    int times = -1;
    // body*2 becomes the place body with 2 firings left; plain body keeps -1, which is not counted
    // down.
    if (const std::size_t star = item.find('*'); star != std::string_view::npos) {
      const std::string_view count = item.substr(star + 1);
      std::from_chars(count.data(), count.data() + count.size(), times);
      item = item.substr(0, star);
    }
    if (!item.empty())
      places_.push_back({std::string(item), times});
  }
}

bool FaultSwitch::Fires(std::string_view where) {
  std::lock_guard lock(mutex_);
  for (Place& p : places_) {
    if (p.where != where || p.left == 0)
      continue;
    if (p.left > 0)
      --p.left;
    return true;
  }
  return false;
}

void FaultSwitch::ThrowIfFires(std::string_view where) {
  if (Fires(where))
    throw std::runtime_error("injected fault at " + std::string(where));
}

}  // namespace kavrin::engine
