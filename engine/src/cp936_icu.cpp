/*
 * Decodes code page 936 through ICU, with a converter opened for each call and closed on every
 * return path.
 */
#include "cp936.h"

#include <unicode/ucnv.h>

#include <memory>
#include <vector>

namespace kavrin::engine {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

std::optional<std::u16string> Cp936ToUtf16(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open("windows-936-2000", &status));
  if (U_FAILURE(status))
    return std::nullopt;
  // Two units a byte and two spare, so empty input still has a buffer: 3 bytes get 8 units.
  std::vector<UChar> buf(bytes.size() * 2 + 2);
  int32_t n = ucnv_toUChars(conv.get(), buf.data(), static_cast<int32_t>(buf.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status))
    return std::nullopt;
  // n leaves out the terminating NUL.
  return std::u16string(buf.begin(), buf.begin() + n);
}

}  // namespace kavrin::engine
