// The text rules and cuts over arbitrary bytes: every position they give is
// in range and holds what was sought, the two searches and the quote-mark
// scan walk the same characters, and the cuts return pieces of the text.
//
// Input: flags byte (bit 0 ignoreCase, bit 1 leave start out), start (2
// bytes), count (2 bytes), text 0x01 sought.
#include <algorithm>
#include <cstdint>

#include "fuzz_input.h"
#include "text/text_cuts.h"
#include "text/text_rules.h"

namespace kavrin {
namespace {

constexpr std::string_view kQuoteMark = "#\xd2\xfd\xba\xc5";

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

void CheckFindText(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  const std::string_view t = UpToNul(text);
  const std::string_view s = UpToNul(sought);
  const int first = std::max(start, 1);
  const int p = FindText(text, sought, start, ignoreCase);
  if (p == -1)
    return;
  if (s.empty()) {
    // Found at 1 whenever the searched range is not empty, whatever start.
    FUZZ_CHECK(p == 1 && static_cast<std::size_t>(first) <= t.size());
    return;
  }
  FUZZ_CHECK(p >= first && static_cast<std::size_t>(p) <= t.size());
  FUZZ_CHECK(p - 1 + s.size() <= t.size());
  FUZZ_CHECK(SameText(t.substr(static_cast<std::size_t>(p) - 1, s.size()), s, ignoreCase));
  // The found place is a candidate of its own search.
  FUZZ_CHECK(FindText(text, sought, p, ignoreCase) == p);
}

void CheckFindLastText(std::string_view text, std::string_view sought, std::optional<int> start,
                       bool ignoreCase) {
  const std::string_view t = UpToNul(text);
  const std::string_view s = UpToNul(sought);
  const int p = FindLastText(text, sought, start, ignoreCase);
  const std::int64_t limit =
      std::min<std::int64_t>(start ? std::int64_t{*start} - 1 : t.size(), t.size());
  if (p == -1) {
    // Without a limit both searches try the same candidates from the first byte.
    if (!start)
      FUZZ_CHECK(FindText(text, sought, 1, ignoreCase) == -1);
    return;
  }
  FUZZ_CHECK(p >= 1 && limit > 0);
  if (s.empty()) {
    FUZZ_CHECK(p == 1);
    return;
  }
  FUZZ_CHECK(static_cast<std::int64_t>(p - 1 + s.size()) <= limit);
  FUZZ_CHECK(SameText(t.substr(static_cast<std::size_t>(p) - 1, s.size()), s, ignoreCase));
  FUZZ_CHECK(FindText(text, sought, p, ignoreCase) == p);
  if (!start) {
    const int firstFound = FindText(text, sought, 1, ignoreCase);
    FUZZ_CHECK(firstFound != -1 && firstFound <= p);
  }
}

void CheckCuts(std::string_view text, int start, int count) {
  const std::string_view t = UpToNul(text);
  const std::string mid = MidText(text, start, count);
  if (start < 1 || static_cast<std::size_t>(start) > t.size() || count <= 0) {
    FUZZ_CHECK(mid.empty());
  } else {
    FUZZ_CHECK(mid ==
               t.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count)));
  }
  const std::string right = RightText(text, count);
  const std::size_t want =
      count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), t.size());
  FUZZ_CHECK(right.size() == want);
  FUZZ_CHECK(t.ends_with(right));
}

void CheckQuoteMarks(std::string_view text) {
  const std::string_view t = UpToNul(text);
  const std::string out = ReplaceQuoteMarks(text);
  // The scan meets the marks that the exact forward search meets, stepping
  // behind each one.
  std::size_t marks = 0;
  for (int p = FindText(t, kQuoteMark); p != -1;
       p = FindText(t, kQuoteMark, p + static_cast<int>(kQuoteMark.size()))) {
    ++marks;
  }
  FUZZ_CHECK(out.size() + marks * (kQuoteMark.size() - 1) == t.size());
  if (marks == 0)
    FUZZ_CHECK(out == t);
}

void CheckBlanks(std::string_view text) {
  const std::string removed = RemoveBlanks(text);
  FUZZ_CHECK(removed.size() <= UpToNul(text).size());
  FUZZ_CHECK(RemoveBlanks(removed) == removed);
  const std::string trimmed = TrimBlanks(text);
  FUZZ_CHECK(UpToNul(text).find(trimmed) != std::string_view::npos);
  FUZZ_CHECK(TrimBlanks(trimmed) == trimmed);
  FUZZ_CHECK(!trimmed.starts_with(' ') && !trimmed.starts_with("\xa1\xa1"));
  FUZZ_CHECK(RemoveBlanks(trimmed) == RemoveBlanks(text));
}

void CheckTextCuts(std::string_view text, std::string_view marker, int start,
                   std::optional<int> limit, bool ignoreCase) {
  const std::string_view t = UpToNul(text);
  const std::string after = TextAfterLast(text, marker, limit, ignoreCase);
  FUZZ_CHECK(t.ends_with(after));
  if (FindLastText(text, marker, limit, ignoreCase) == -1)
    FUZZ_CHECK(after.empty());

  const std::string between = TextBetween(text, marker, marker, start, ignoreCase);
  if (!between.empty()) {
    const int p = FindText(text, ReplaceQuoteMarks(marker), start, ignoreCase);
    FUZZ_CHECK(p != -1);
    const std::size_t c = static_cast<std::size_t>(p) - 1 + ReplaceQuoteMarks(marker).size();
    FUZZ_CHECK(t.substr(c, between.size()) == between);
  }
}

}  // namespace
}  // namespace kavrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const bool ignoreCase = flags & 1;
  const int start = in.Int16();
  const int count = in.Int16();
  const std::optional<int> limit = (flags & 2) ? std::nullopt : std::optional<int>(start);
  const std::string text = in.Text();
  const std::string sought(in.Rest());

  CheckFindText(text, sought, start, ignoreCase);
  CheckFindLastText(text, sought, limit, ignoreCase);
  CheckFindLastText(text, sought, std::nullopt, ignoreCase);
  CheckCuts(text, start, count);
  CheckQuoteMarks(text);
  CheckBlanks(text);
  CheckTextCuts(text, sought, start, limit, ignoreCase);
  return 0;
}
