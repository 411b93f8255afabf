#include "file_naming.h"

namespace kavrin {

std::string SanitizeFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    out += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  if (out == "." || out == "..")
    out = "_";
  return out;
}

std::string DefaultNameFromUrl(std::string_view url) {
  size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos)
    url = url.substr(0, end);
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  size_t slash = url.find('/');
  std::string_view segment;
  if (slash != std::string_view::npos) {
    std::string_view path = url.substr(slash);
    segment = path.substr(path.rfind('/') + 1);
  }
  std::string name = SanitizeFileName(segment);
  return name.empty() || name == "_" ? "download" : name;
}

std::string CandidateName(std::string_view name, int index) {
  if (index == 0)
    return std::string(name);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(index) + ")" +
         std::string(name.substr(dot));
}

}  // namespace kavrin
