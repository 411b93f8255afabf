// The "thunder://" decoder. Mode even: the input is a link as UTF-16LE, and
// the exported call's writer is given an area of exactly the count it is
// told (anything past it is another allocation, which ASan guards): it
// writes the decoded link and its zero unit, or nothing at all. Mode odd: the
// input is an inner link, wrapped as the format says, which must come back.
//
// Input: mode byte, count byte; mode even: UTF-16LE units; mode odd: flags
// byte (bit 0 no padding, bit 1 upper-case scheme, bit 2 trailing "/"),
// then the inner link's bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "link_decoder.h"
#include "support/base64.h"
#include "utf.h"

namespace kavrin::engine {
namespace {

constexpr char16_t kUntouched = 0xA5A5;

void CheckWriter(std::u16string_view input, int count) {
  const auto decoded = DecodeThunderLink(input);
  if (decoded) {
    FUZZ_CHECK(!decoded->empty());
    FUZZ_CHECK(decoded->find(u'\0') == std::u16string::npos);
  }
  // A heap area of exactly count units, so that one unit more is an overflow.
  const auto area = std::make_unique<char16_t[]>(static_cast<std::size_t>(count));
  std::fill_n(area.get(), count, kUntouched);
  const bool written = DecodeThunderLinkInto(input, area.get(), count);
  FUZZ_CHECK(written == (decoded && decoded->size() + 1 <= static_cast<std::size_t>(count)));
  if (written) {
    FUZZ_CHECK(std::u16string_view(area.get(), decoded->size()) == *decoded);
    FUZZ_CHECK(area[decoded->size()] == u'\0');
    std::fill_n(area.get(), decoded->size() + 1, kUntouched);
  }
  for (int i = 0; i < count; ++i)
    FUZZ_CHECK(area[i] == kUntouched);  // nothing else was written
}

}  // namespace
}  // namespace kavrin::engine

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  using namespace kavrin::engine;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  // 1 to 256 units, so that links both fit and do not.
  const int count = in.Byte() + 1;

  if (mode % 2 == 0) {
    const std::u16string input = in.RestAsUnits();
    CheckWriter(input, count);
    // The exported call reads the link up to its zero unit.
    CheckWriter(std::u16string_view(input.c_str()), count);
    return 0;
  }

  const std::uint8_t flags = in.Byte();
  const std::string inner(in.Rest());
  std::string link = (flags & 2) ? "THUNDER://" : "thunder://";
  link += test::Base64("AA" + inner + "ZZ", (flags & 1) == 0);
  if (flags & 4)
    link += '/';
  const std::u16string input(link.begin(), link.end());
  const auto decoded = DecodeThunderLink(input);
  if (inner.empty() || inner.find('\0') != std::string::npos) {
    FUZZ_CHECK(!decoded);
  } else if (const auto utf8 = Utf8ToUtf16(inner)) {
    FUZZ_CHECK(decoded && *decoded == *utf8);
  } else {
    FUZZ_CHECK(decoded.has_value());  // read as code page 936
  }
  CheckWriter(input, count);
  return 0;
}
