#include "web/cookie_merge.h"

#include <string_view>
#include <vector>

#include "text/text_rules.h"

namespace kavrin {
namespace {

struct CookieList {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

// A lead byte that ends the text has lost its second byte. Kept, it would
// take the ";" the rebuilt string puts behind its pair, and the next merge
// would read that pair and the one after it as one.
std::string_view WithoutCutCharacter(std::string_view text) {
  std::size_t at = 0;
  while (at + 1 < text.size())
    at += static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1;
  if (at + 1 == text.size() && static_cast<unsigned char>(text[at]) >= 0x80)
    text.remove_suffix(1);
  return text;
}

// Pieces at ";": an empty piece between two ";" counts, the one after a final
// ";" does not. ";" and "=" are found character by character, as the blanks
// are: after a lead byte they are the second byte of a character, not marks.
CookieList ReadPairs(std::string_view text) {
  text = WithoutCutCharacter(text);
  CookieList list;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const int semicolon = FindText(text, ";", static_cast<int>(begin) + 1);
    const std::size_t end = semicolon == -1 ? text.size() : static_cast<std::size_t>(semicolon - 1);
    std::string_view piece = text.substr(begin, end - begin);
    const int eq = FindText(piece, "=");
    if (eq == -1) {
      list.names.push_back(TrimBlanks(piece));
      list.values.emplace_back();
    } else {
      const auto at = static_cast<std::size_t>(eq - 1);
      list.names.push_back(TrimBlanks(piece.substr(0, at)));
      list.values.emplace_back(piece.substr(at + 1));
    }
    begin = end + 1;
  }
  return list;
}

}  // namespace

std::string MergeCookies(std::string& existing, std::string& incoming) {
  existing = RemoveBlanks(existing);
  incoming = RemoveBlanks(incoming);
  if (incoming.empty())
    return existing;

  CookieList kept = ReadPairs(existing);
  CookieList arriving = ReadPairs(incoming);
  for (std::size_t i = 0; i < arriving.names.size(); ++i) {
    bool replaced = false;
    for (std::size_t k = 0; k < kept.names.size(); ++k) {
      if (kept.names[k] == arriving.names[i]) {
        kept.values[k] = arriving.values[i];
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      kept.names.push_back(arriving.names[i]);
      kept.values.push_back(arriving.values[i]);
    }
  }

  existing.clear();
  for (std::size_t k = 0; k < kept.names.size(); ++k) {
    const std::string& value = kept.values[k];
    if (kept.names[k].empty() || value.empty() || value == "deleted")
      continue;
    existing += kept.names[k];
    existing += '=';
    existing += value;
    existing += ';';
  }
  return existing;
}

}  // namespace kavrin
