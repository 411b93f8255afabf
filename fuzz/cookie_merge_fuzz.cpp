// Cookie merge over arbitrary strings: the rebuilt string has its promised
// form, the last value an incoming name brings is the one kept, and merging
// the same cookies twice changes nothing more.
//
// Input: existing 0x01 incoming.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "text/text_rules.h"
#include "web/cookie_merge.h"

namespace kavrin {
namespace {

struct Pair {
  std::string name;
  std::string value;
};

// The pairs of a blank-free string as the merge reads them: ";" and "=" are
// found character by character, so behind a lead byte they are no marks.
std::vector<Pair> Pairs(std::string_view text) {
  std::vector<Pair> pairs;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const int semicolon = FindText(text, ";", static_cast<int>(begin) + 1);
    const std::size_t end = semicolon == -1 ? text.size() : static_cast<std::size_t>(semicolon) - 1;
    const std::string_view piece = text.substr(begin, end - begin);
    const int eq = FindText(piece, "=");
    if (eq == -1) {
      pairs.push_back({std::string(piece), {}});
    } else {
      const auto at = static_cast<std::size_t>(eq) - 1;
      pairs.push_back({std::string(piece.substr(0, at)), std::string(piece.substr(at + 1))});
    }
    begin = end + 1;
  }
  return pairs;
}

// The merge drops a lead byte that ends the text without its second byte:
// the last byte is such a one when a character starts there.
std::string_view WithoutCutCharacter(std::string_view text) {
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80 &&
      FindLastText(text, text.substr(text.size() - 1)) == static_cast<int>(text.size())) {
    text.remove_suffix(1);
  }
  return text;
}

void CheckRebuiltForm(const std::string& merged) {
  FUZZ_CHECK(merged.empty() || merged.ends_with(';'));
  FUZZ_CHECK(FindText(merged, ";;") == -1);
  FUZZ_CHECK(RemoveBlanks(merged) == merged);
  for (const Pair& p : Pairs(merged)) {
    FUZZ_CHECK(!p.name.empty() && !p.value.empty() && p.value != "deleted");
  }
}

}  // namespace
}  // namespace kavrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  fuzz::FuzzInput in(data, size);
  std::string existing = in.Text();
  const std::string incomingGiven(in.Rest());
  std::string incoming = incomingGiven;

  const std::string result = MergeCookies(existing, incoming);
  FUZZ_CHECK(result == existing);
  FUZZ_CHECK(incoming == RemoveBlanks(incomingGiven));
  if (incoming.empty())
    return 0;
  CheckRebuiltForm(result);

  // An incoming name whose last value keeps it holds that value on its first
  // pair. (One that drops it may leave a later pair of the same name.)
  const std::vector<Pair> arriving = Pairs(WithoutCutCharacter(incoming));
  const std::vector<Pair> kept = Pairs(result);
  for (std::size_t i = 0; i < arriving.size(); ++i) {
    const Pair& a = arriving[i];
    bool later = false;
    for (std::size_t k = i + 1; k < arriving.size() && !later; ++k)
      later = arriving[k].name == a.name;
    if (later || a.name.empty() || a.value.empty() || a.value == "deleted")
      continue;
    auto first =
        std::find_if(kept.begin(), kept.end(), [&](const Pair& p) { return p.name == a.name; });
    FUZZ_CHECK(first != kept.end() && first->value == a.value);
  }

  // Cookies that all keep their names change nothing when they come again.
  // (One that drops its name drops a further pair of that name each time.)
  const bool allKept = std::none_of(arriving.begin(), arriving.end(), [](const Pair& a) {
    return a.value.empty() || a.value == "deleted";
  });
  if (allKept) {
    std::string again = result;
    std::string incomingAgain = incoming;
    FUZZ_CHECK(MergeCookies(again, incomingAgain) == result);
  }
  return 0;
}
