// Cuts built on the text rules: the direct link after the resolver's last
// "</br>", a cookie between "Set-Cookie:" and ";".
#include "text/text_cuts.h"

#include "text/text_rules.h"

namespace kavrin {
namespace {

// Lengths here are of NUL-terminated texts, as the rules see them.
int TextLength(std::string_view text) {
  return static_cast<int>(text.substr(0, text.find('\0')).size());
}

}  // namespace

std::string TextAfterLast(std::string_view text, std::string_view marker, std::optional<int> start,
                          bool ignoreCase) {
  const int length = TextLength(text);
  const int found = FindLastText(text, marker, start ? *start : length + 1, ignoreCase);
  if (found == -1)
    return {};
  // The limit only chose the occurrence; the result runs to the end.
  return RightText(text, length - TextLength(marker) - found + 1);
}

std::string TextBetween(std::string_view text, std::string_view before, std::string_view after,
                        int start, bool ignoreCase) {
  const std::string opening = ReplaceQuoteMarks(before);
  const std::string closing = ReplaceQuoteMarks(after);
  const int found = FindText(text, opening, start, ignoreCase);
  if (found == -1)
    return {};
  const int behind = found + static_cast<int>(opening.size());
  const int end = FindText(text, closing, behind, ignoreCase);
  if (end == -1)
    return {};
  return MidText(text, behind, end - behind);
}

}  // namespace kavrin
