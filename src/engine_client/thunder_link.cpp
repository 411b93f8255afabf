#include "engine_client/thunder_link.h"

#include <algorithm>

namespace kavrin {
namespace {

char16_t AsciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

bool HasThunderScheme(std::u16string_view link) {
  constexpr std::u16string_view kScheme = u"thunder://";
  return std::search(link.begin(), link.end(), kScheme.begin(), kScheme.end(),
                     [](char16_t a, char16_t b) { return AsciiLower(a) == b; }) != link.end();
}

std::optional<std::u16string> ParseThunderLink(EngineCalls& engine, std::u16string_view link,
                                               std::int32_t count) {
  const std::u16string in(link);  // c_str() ends it with a zero unit
  std::u16string out(static_cast<std::size_t>(std::max(count, 0)), u'\0');
  if (engine.ParseThunderPrivateUrl(in.c_str(), out.data(), count) == 0) {
    return std::nullopt;
  }
  // The engine ends the text with a zero unit within the area.
  out.resize(std::min(out.find(u'\0'), out.size()));
  return out;
}

}  // namespace kavrin
