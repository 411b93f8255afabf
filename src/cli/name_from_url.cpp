/*
 * Takes the last path segment of a link and makes it usable as a file name. All cutting is done on
 * the encoded text and decoding comes last, so an encoded slash cannot act as a separator.
 */
#include "cli/name_from_url.h"

namespace kavrin::cli {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two more characters after the '%'; a cut-off or non-hex escape is copied as it stands.
    // One pass only: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string DecodedNameFromUrl(std::string_view url) {
  std::string_view rest = url.substr(0, url.find_first_of("?#"));
  std::size_t schemeEnd = rest.find("://");
  if (schemeEnd != std::string_view::npos) {
    std::size_t pathStart = rest.find('/', schemeEnd + 3);
    rest = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
  }
  std::size_t lastSlash = rest.rfind('/');
  if (lastSlash != std::string_view::npos)
    rest = rest.substr(lastSlash + 1);

  std::string name = PercentDecode(rest);
  for (char& c : name) {
    if (c == '/' || c == '\0')
      c = '_';
  }
  if (name.empty() || name == "." || name == "..")
    return "index.html";
  return name;
}

}  // namespace kavrin::cli
