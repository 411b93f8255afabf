#include "web/regex_position.h"

#include <string_view>

#include "text/code_page.h"
#include "text/text_rules.h"

namespace kavrin {

std::int32_t MatchByteOffset(const std::string& subject, const std::string& text,
                             std::size_t firstIndex, bool ignoreCase) {
  // Walk the subject character by character, as the text searches do, so the
  // search never starts inside a double-byte character.
  std::size_t b = 0;
  std::size_t units = 0;
  while (b < subject.size() && units < firstIndex) {
    std::size_t length =
        (static_cast<unsigned char>(subject[b]) >= 0x80 && b + 1 < subject.size()) ? 2 : 1;
    units += GbkToUtf16(std::string_view(subject).substr(b, length), true).size() / 2;
    b += length;
  }
  if (text.empty())
    return static_cast<std::int32_t>(b);
  return FindText(subject, text, static_cast<int>(b) + 1, ignoreCase) - 1;
}

}  // namespace kavrin
