// A regular-expression object in the manner of a scripting regex component:
// one Search sets options, pattern and subject and keeps the matches; the
// object then answers counts, match and group texts, and replaces.
//
// Engines: on Windows the scripting component "VBScript.RegExp", by late
// binding (regex_object_win.cpp); elsewhere PCRE2, 16-bit, UTF mode, in the
// component's dialect (regex_object.cpp). Texts are code page 936 and cross
// to the engine as UTF-16, so match indexes count UTF-16 code units. The
// dialect: a dot never matches a line break, "$" without Multiline is the
// very end, \w and \d are ASCII, a reference to an unset group matches the
// empty text, and \uXXXX escapes are accepted. Global searches step past an
// empty match by one character.
//
// Nothing here fails loudly: a rejected pattern makes Search false and every
// reading operation the empty text or 0. Copies share the compiled pattern
// and the matches (immutable) and keep their own subject. An object is used
// on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kavrin {

class RegexObject {
 public:
  RegexObject() = default;

  // true when the pattern compiled and ran, whether or not anything matched.
  bool Search(const std::string& pattern, const std::string& subject, bool caseSensitive = false,
              bool multiline = true, bool global = true, bool expandQuotes = false);

  void NoOp() {}

  // The pattern of the last search after quote-mark expansion; empty before.
  std::string GetPattern() const;

  // The subject with the matches of the last search replaced. Replacement
  // syntax: $1..$99 a group, $& the match, $` the text before it, $' the text
  // after it, $$ a dollar; anything else stays as written. Empty before any
  // search and after a rejected pattern.
  std::string ReplaceMatches(const std::string& replacement) const;

  std::int32_t MatchCount() const;

  // Match n (from 1). With position, also its 0-based byte offset in the
  // subject, found by searching for the text from the match's place; -1 when
  // there is no match n, -2 when the text is not found there. Out-of-range n
  // gives the empty text.
  std::string MatchText(std::int32_t n, std::int32_t* position = nullptr) const;

  // Group m (from 1) of match n (from 1); an unset group is the empty text.
  // position as for MatchText, searched from the start of the whole match.
  std::string SubMatchText(std::int32_t n, std::int32_t m, std::int32_t* position = nullptr) const;

  // Groups of the first match; 0 when nothing matched.
  std::int32_t SubMatchCount() const;

 private:
  struct Engine;  // the compiled pattern with its options
  struct Matches;

  std::shared_ptr<const Engine> engine_;
  std::shared_ptr<const Matches> matches_;
  std::string subject_;
};

}  // namespace kavrin
