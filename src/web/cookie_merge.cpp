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

// Pieces at ";": an empty piece between two ";" counts, the one after a final
// ";" does not. ";" and "=" are never the second byte of a code page 936
// character, so a byte search is safe.
CookieList ReadPairs(std::string_view text) {
  CookieList list;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find(';', begin);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view piece = text.substr(begin, end - begin);
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      list.names.push_back(TrimBlanks(piece));
      list.values.emplace_back();
    } else {
      list.names.push_back(TrimBlanks(piece.substr(0, eq)));
      list.values.emplace_back(piece.substr(eq + 1));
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
