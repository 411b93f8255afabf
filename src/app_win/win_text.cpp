#include "app_win/win_text.h"

#include <windows.h>

namespace kavrin {
namespace {

constexpr UINT kGbk = 936;

}  // namespace

std::wstring WideFromGbk(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(kGbk, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(kGbk, 0, text.data(), size, wide.data(), units);
  }
  // Like every text of the program, up to its first zero.
  if (const auto nul = wide.find(L'\0'); nul != std::wstring::npos) {
    wide.resize(nul);
  }
  return wide;
}

std::string GbkFromWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(kGbk, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string gbk(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(kGbk, 0, text.data(), size, gbk.data(), bytes, nullptr, nullptr);
  }
  if (const auto nul = gbk.find('\0'); nul != std::string::npos) {
    gbk.resize(nul);
  }
  return gbk;
}

}  // namespace kavrin
