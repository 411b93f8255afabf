// The engine's reading of a Content-Range header: whatever it accepts is an
// ordered range inside a known total, and written back in the header's own
// form it reads back the same.
//
// Input: the header value.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "response_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  using namespace kavrin::engine;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto range = ParseContentRange(value);
  if (!range)
    return 0;
  FUZZ_CHECK(range->first >= 0 && range->first <= range->last);
  FUZZ_CHECK(range->total == -1 || range->last < range->total);
  const std::string again = "bytes " + std::to_string(range->first) + "-" +
                            std::to_string(range->last) + "/" +
                            (range->total == -1 ? "*" : std::to_string(range->total));
  const auto reread = ParseContentRange(again);
  FUZZ_CHECK(reread && reread->first == range->first && reread->last == range->last &&
             reread->total == range->total);
  return 0;
}
