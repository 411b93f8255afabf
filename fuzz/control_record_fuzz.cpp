// The control record kept beside a partial file. Two ways in: the input as a
// record text (whatever parses re-serialises and re-parses to the same
// record, with sorted, merged ranges inside the size), and the input as the
// fields of a record (which always survives its own text).
//
// Input: mode byte; mode even: the record text; mode odd: size (2 bytes),
// link 0x01 final link 0x01 etag 0x01 modified 0x01 range bytes (pairs of
// 2-byte numbers).
#include <cstdint>

#include "control_record.h"
#include "fuzz_input.h"

namespace kavrin::engine {
namespace {

void CheckRanges(const ControlRecord& r) {
  const auto& ranges = r.finished.ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    FUZZ_CHECK(ranges[i].begin >= 0 && ranges[i].begin < ranges[i].end);
    if (i > 0)
      FUZZ_CHECK(ranges[i - 1].end < ranges[i].begin);  // merged: no touching neighbours
  }
  if (r.size >= 0 && !ranges.empty())
    FUZZ_CHECK(ranges.back().end <= r.size);
}

void CheckRoundTrip(const ControlRecord& r) {
  const std::string text = SerializeControlRecord(r);
  const auto again = ParseControlRecord(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == r);
  FUZZ_CHECK(SerializeControlRecord(*again) == text);
}

}  // namespace
}  // namespace kavrin::engine

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  using namespace kavrin::engine;
  fuzz::FuzzInput in(data, size);
  if (in.Byte() % 2 == 0) {
    const auto record = ParseControlRecord(in.Rest());
    if (record) {
      FUZZ_CHECK(record->size >= -1);
      CheckRanges(*record);
      CheckRoundTrip(*record);
    }
    return 0;
  }

  ControlRecord r;
  r.size = in.Int16();
  r.size = r.size < -1 ? -1 : r.size;
  r.link = in.Text();
  r.finalLink = in.Text();
  r.etag = in.Text();
  r.lastModified = in.Text();
  const std::string_view bounds = in.Rest();
  for (std::size_t i = 0; i + 3 < bounds.size(); i += 4) {
    auto number = [&](std::size_t at) {
      return std::int64_t{static_cast<std::uint8_t>(bounds[at])} |
             (std::int64_t{static_cast<std::uint8_t>(bounds[at + 1])} << 8);
    };
    const std::int64_t a = number(i);
    const std::int64_t b = number(i + 2);
    if (a < b && (r.size < 0 || b <= r.size))
      r.finished.Add({a, b});
  }
  CheckRanges(r);
  CheckRoundTrip(r);
  return 0;
}
