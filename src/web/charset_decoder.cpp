/*
 * Turns a page body into UTF-16 with a converter opened for the one call and closed on every
 * return path. The body is converted twice, first to measure and then to fill a buffer of that
 * size.
 */
#include "web/charset_decoder.h"

#include "text/text_rules.h"

#include <unicode/ucnv.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace kavrin {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

}  // namespace

std::optional<std::u16string> DecodeCharset(std::span<const std::uint8_t> body,
                                            std::string_view charsetName) {
  std::string name(charsetName);
  // c_str() would cut the name at an inner zero byte, and ICU would then open whatever charset the
  // front part names.
  if (name.empty() || name.find('\0') != std::string::npos)
    return std::nullopt;
  if (SameText(name, "gb2312", true) || SameText(name, "gbk", true)) {
    name = "windows-936-2000";
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status) || !converter)
    return std::nullopt;

  std::u16string out;
  if (body.empty())
    return out;
  // ICU takes lengths as int32_t, so a larger size would not survive the casts below.
  if (body.size() > static_cast<std::size_t>(INT32_MAX))
    return std::nullopt;
  const char* source = reinterpret_cast<const char*>(body.data());
  status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter.get(), nullptr, 0, source,
                                 static_cast<int32_t>(body.size()), &status);
  // With no buffer, overflow is the expected answer and length still holds the units needed.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return std::nullopt;
  // The extra unit leaves room for ICU's terminating zero, which the later resize cuts off.
  out.resize(static_cast<std::size_t>(length) + 1);
  status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter.get());
  length = ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), source,
                         static_cast<int32_t>(body.size()), &status);
  if (U_FAILURE(status))
    return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  if (!out.empty() && out.front() == u'\xFEFF')
    out.erase(0, 1);
  return out;
}

}  // namespace kavrin
