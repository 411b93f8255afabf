// The code-page converter on Windows' own calls, the twin of
// code_page_icu.cpp. Flags as the conversions are defined: 0 when decoding;
// WC_COMPOSITECHECK alone when composing marks, 0 otherwise; never a default
// character of ours. So invalid input and unmappable characters come out as
// Windows makes them: '?' for an invalid byte sequence (a lead byte takes the
// byte after it along), its best-fit look-alike or '?' for a character the
// page lacks.
#include "text/code_page_converter.h"

#include <windows.h>

#include <climits>

namespace kavrin {

std::u16string DecodeCodePage(std::string_view bytes, int codePage) {
  if (bytes.empty() || bytes.size() > INT_MAX)
    return {};
  const int length = static_cast<int>(bytes.size());
  const int count =
      MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytes.data(), length, nullptr, 0);
  if (count <= 0)
    return {};
  std::u16string units(static_cast<std::size_t>(count), u'\0');
  const int written = MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytes.data(), length,
                                          reinterpret_cast<wchar_t*>(units.data()), count);
  units.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return units;
}

std::string EncodeCodePage(std::u16string_view units, int codePage, bool composeMarks) {
  if (units.empty() || units.size() > INT_MAX)
    return {};
  const DWORD flags = composeMarks ? WC_COMPOSITECHECK : 0;
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int length = static_cast<int>(units.size());
  const int count = WideCharToMultiByte(static_cast<UINT>(codePage), flags, wide, length, nullptr,
                                        0, nullptr, nullptr);
  if (count <= 0)
    return {};
  std::string out(static_cast<std::size_t>(count), '\0');
  const int written = WideCharToMultiByte(static_cast<UINT>(codePage), flags, wide, length,
                                          out.data(), count, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace kavrin
