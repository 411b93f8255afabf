/*
 * Builds file names by byte operations alone, without looking at the disk, so finding out whether
 * a name is free is left to the caller. Text from a link passes through SanitizeFileName, while
 * numbered variants and side names are shortened with CutAt when they would exceed kNameMax.
 */
#include "file_naming.h"

#include <cstdint>

namespace kavrin::engine {

namespace {

// The longest prefix of s of at most size bytes that ends on a character.
std::string_view CutAt(std::string_view s, std::size_t size) {
  if (size >= s.size())
    return s;
  // A byte of the form 10xxxxxx continues a character, so the cut moves back to its start: "aé" (3
  // bytes) cut at 2 gives "a".
  while (size > 0 && (static_cast<unsigned char>(s[size]) & 0xC0) == 0x80)
    --size;
  return s.substr(0, size);
}

}  // namespace

std::string SanitizeFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Where char is signed, UTF-8 bytes would be negative and count as control characters without
    // this cast.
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
  // Without a slash after the host there is no path, and the host must not become the name.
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
  const std::string number = " (" + std::to_string(index) + ")";
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = name.substr(dot);
  if (stem.size() + number.size() + ext.size() > kNameMax) {
    if (number.size() + ext.size() < kNameMax) {
      // With " (1)" and ".zip", 247 bytes remain for the stem.
      stem = CutAt(stem, kNameMax - number.size() - ext.size());
    } else {
      stem = CutAt(name, kNameMax - number.size());  // an extension too long to keep
      ext = {};
    }
  }
  return std::string(stem) + number + std::string(ext);
}

std::string SideName(std::string_view name, std::string_view suffix) {
  if (name.size() + suffix.size() <= kNameMax)
    return std::string(name) + std::string(suffix);
  // Later attempts find side files by this name, so the hash must stay stable.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "~";
  for (int shift = 60; shift >= 0; shift -= 4)
    tag += kHex[(hash >> shift) & 15];
  // For ".kavrin.part" this keeps up to 226 bytes: 255 - 12 - 17.
  return std::string(CutAt(name, kNameMax - suffix.size() - tag.size())) + tag +
         std::string(suffix);
}

}  // namespace kavrin::engine
