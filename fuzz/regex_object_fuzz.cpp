// The regular-expression object over arbitrary patterns, subjects and
// replacements: a rejected pattern leaves every reading empty, positions lie
// in the subject and point at the text reported, out-of-range numbers give
// nothing, and replacing every match by itself gives the subject back.
//
// Input: flags byte (bit 0 caseSensitive, 1 multiline, 2 global, 3
// expandQuotes), pattern 0x01 subject 0x01 replacement.
#include <algorithm>
#include <cstdint>

#include "fuzz_input.h"
#include "text/text_rules.h"
#include "text/utf16_text.h"
#include "web/regex_object.h"

namespace kavrin {
namespace {

// Checks the position reported for text: -1 never (the match exists), -2
// when the text is not found from the match's place, else where it is.
void CheckPosition(const std::string& subject, const std::string& text, std::int32_t position,
                   bool ignoreCase) {
  FUZZ_CHECK(position >= -2 && position != -1);
  if (position < 0)
    return;
  FUZZ_CHECK(static_cast<std::size_t>(position) + text.size() <= subject.size());
  FUZZ_CHECK(
      SameText(std::string_view(subject).substr(static_cast<std::size_t>(position), text.size()),
               text, ignoreCase));
}

}  // namespace
}  // namespace kavrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const bool caseSensitive = flags & 1;
  const bool multiline = flags & 2;
  const bool global = flags & 4;
  const bool expandQuotes = flags & 8;
  const std::string pattern = in.Text();
  const std::string subjectGiven = in.Text();
  const std::string replacement(in.Rest());
  // A text ends at its first zero byte, as the object reads it.
  const std::string subject(subjectGiven.c_str());

  RegexObject re;
  const bool ran = re.Search(pattern, subjectGiven, caseSensitive, multiline, global, expandQuotes);
  FUZZ_CHECK(re.GetPattern() == (expandQuotes ? ReplaceQuoteMarks(pattern) : pattern));

  const RegexObject copy = re;
  FUZZ_CHECK(copy.MatchCount() == re.MatchCount());
  FUZZ_CHECK(copy.SubMatchCount() == re.SubMatchCount());

  std::int32_t position = 0;
  if (!ran) {
    FUZZ_CHECK(re.MatchCount() == 0 && re.SubMatchCount() == 0);
    FUZZ_CHECK(re.MatchText(1, &position).empty() && position == -1);
    FUZZ_CHECK(re.ReplaceMatches(replacement).empty());
    return 0;
  }

  const std::int32_t count = re.MatchCount();
  FUZZ_CHECK(count >= 0);
  if (!global)
    FUZZ_CHECK(count <= 1);
  FUZZ_CHECK(re.MatchText(count + 1, &position).empty() && position == -1);
  FUZZ_CHECK(re.MatchText(0).empty());
  const std::int32_t groups = re.SubMatchCount();
  FUZZ_CHECK(groups >= 0 && (count > 0 || groups == 0));

  const bool ignoreCase = !caseSensitive;
  for (std::int32_t n = 1; n <= std::min(count, 64); ++n) {
    const std::string text = re.MatchText(n, &position);
    FUZZ_CHECK(copy.MatchText(n) == text);
    CheckPosition(subject, text, position, ignoreCase);
    for (std::int32_t m = 1; m <= std::min(groups, 16); ++m) {
      const std::string group = re.SubMatchText(n, m, &position);
      CheckPosition(subject, group, position, ignoreCase);
    }
    FUZZ_CHECK(re.SubMatchText(n, groups + 1, &position).empty() && position == -1);
  }

  // Only a subject that survives the trip through UTF-16 can come back whole.
  const std::string replaced = re.ReplaceMatches(replacement);
  if (U16ToGbk(GbkToU16(subject)) == subject) {
    FUZZ_CHECK(re.ReplaceMatches("$&") == subject);
    if (count == 0)
      FUZZ_CHECK(replaced == subject);
  }
  return 0;
}
