/*
 * Decodes code page 936 with two Windows calls, the first to measure and the second to fill.
 */
#include "cp936.h"

#include <windows.h>

#include <climits>

namespace kavrin::engine {

std::optional<std::u16string> Cp936ToUtf16(std::string_view bytes) {
  // MultiByteToWideChar fails on a length of zero, so empty input would otherwise count as a
  // failed conversion.
  if (bytes.empty())
    return std::u16string();
  if (bytes.size() > INT_MAX / 2)
    return std::nullopt;
  const int in = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(936, 0, bytes.data(), in, nullptr, 0);
  if (n <= 0)
    return std::nullopt;
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (MultiByteToWideChar(936, 0, bytes.data(), in, reinterpret_cast<wchar_t*>(out.data()), n) != n)
    return std::nullopt;
  return out;
}

}  // namespace kavrin::engine
