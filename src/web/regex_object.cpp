/*
 * Compiles a pattern with 16-bit PCRE2, runs it over the subject and stores each match as UTF-16
 * spans, from which the readers cut their answers. Search must come first: it replaces the engine,
 * matches and subject together, and the const readers start no matching of their own. Matches are
 * stored only after a complete run, and always after the engine, so stored matches imply a
 * compiled engine. Texts enter and leave in code page 936; the byte subject is kept beside the
 * UTF-16 one because reported positions are byte offsets.
 */
#include "web/regex_object.h"

// Must precede pcre2.h: it binds the generic pcre2_ names to the 16-bit library.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <vector>

#include "text/code_page.h"
#include "text/text_rules.h"
#include "text/utf16_text.h"
#include "web/c_handle.h"
#include "web/regex_position.h"

namespace kavrin {
namespace {

constexpr std::size_t kUnset = PCRE2_UNSET;

const PCRE2_UCHAR* Units(const std::u16string& text) {
  return reinterpret_cast<const PCRE2_UCHAR*>(text.data());
}

}  // namespace

struct RegexObject::Engine {
  std::string pattern;  // as written to the engine, code page 936
  bool ignoreCase = true;
  bool global = true;
  CHandle<pcre2_code, pcre2_code_free> code;  // empty when rejected
  std::uint32_t groupCount = 0;
};

struct RegexObject::Matches {
  std::u16string subject;
  // Per match: [start, end) of the match, then of each group (kUnset if unset).
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> spans;
};

bool RegexObject::Search(const std::string& pattern, const std::string& subject, bool caseSensitive,
                         bool multiline, bool global, bool expandQuotes) {
  // Both go before any work, so a failed search cannot answer with earlier matches. Copies of the
  // object still hold the old ones.
  engine_.reset();
  matches_.reset();

  auto engine = std::make_shared<Engine>();
  engine->ignoreCase = !caseSensitive;
  engine->global = global;
  // The component's "Singleline" write is refused and changes nothing: the
  // dot keeps excluding line breaks, so there is no DOTALL here.
  engine->pattern = expandQuotes ? ReplaceQuoteMarks(pattern) : pattern;
  std::u16string pattern16 = GbkToU16(engine->pattern);
  // PCRE2_UTF makes a surrogate pair one character, and \C, which could split a pair, is refused
  // at compile time. PCRE2 ignores DOLLAR_ENDONLY once MULTILINE is set, so it matters only for
  // single-line searches.
  std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                          PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (engine->ignoreCase)
    options |= PCRE2_CASELESS;
  if (multiline)
    options |= PCRE2_MULTILINE;
  CHandle<pcre2_compile_context, pcre2_compile_context_free> context(
      pcre2_compile_context_create(nullptr));
  // Without this, the line breaks that dot, ^ and $ recognise would depend on how the PCRE2
  // library was built.
  if (context)
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  engine->code.reset(pcre2_compile(Units(pattern16), pattern16.size(), options, &error,
                                   &errorOffset, context.get()));
  if (engine->code) {
    pcre2_pattern_info(engine->code.get(), PCRE2_INFO_CAPTURECOUNT, &engine->groupCount);
  }
  // Stored even when compilation failed, so GetPattern still reports a rejected pattern.
  engine_ = engine;

  subject_ = std::string(subject.c_str());  // a text ends at its first zero byte
  if (!engine->code)
    return false;

  auto matches = std::make_shared<Matches>();
  matches->subject = GbkToU16(subject_);
  const std::u16string& text = matches->subject;
  // Sized from the pattern, so there is room for every group's offsets.
  CHandle<pcre2_match_data, pcre2_match_data_free> data(
      pcre2_match_data_create_from_pattern(engine->code.get(), nullptr));
  if (!data)
    return false;
  std::size_t offset = 0;
  // The end itself is a valid start: an empty subject gets one attempt, and a* on "aab" gives
  // [0,2), [2,2) and [3,3).
  while (offset <= text.size()) {
    // The whole text is passed with an offset, not a suffix, so lookbehind sees earlier characters
    // and ^ does not match afresh at each restart.
    int rc =
        pcre2_match(engine->code.get(), Units(text), text.size(), offset, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH)
      break;
    if (rc < 0)
      return false;  // a run that fails (limits) is a failed search
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::uint32_t g = 0; g <= engine->groupCount; ++g) {
      // rc is one more than the highest group that took part. For (a)|(b)|(c) on "b" it is 3:
      // group 1 is unset below it, group 3 lies beyond it, and both are stored as unset.
      if (static_cast<int>(g) < rc && ovector[2 * g] != PCRE2_UNSET) {
        spans.emplace_back(ovector[2 * g], ovector[2 * g + 1]);
      } else {
        spans.emplace_back(kUnset, kUnset);
      }
    }
    std::size_t start = spans[0].first;
    std::size_t end = spans[0].second;
    matches->spans.push_back(std::move(spans));
    if (!global)
      break;
    if (end > start) {
      offset = end;
    } else {
      // Past an empty match by one character; a surrogate pair is one.
      offset = end + 1;
      // Restarting between the halves of a pair would make pcre2_match report an error and the
      // whole search fail.
      if (end + 1 < text.size() && text[end] >= 0xD800 && text[end] <= 0xDBFF &&
          text[end + 1] >= 0xDC00 && text[end + 1] <= 0xDFFF) {
        offset = end + 2;
      }
    }
  }
  // Reached with zero matches too; ReplaceMatches then returns the subject unchanged.
  matches_ = matches;
  return true;
}

std::string RegexObject::GetPattern() const {
  return engine_ ? engine_->pattern : std::string();
}

std::string RegexObject::ReplaceMatches(const std::string& replacement) const {
  if (!engine_ || !matches_)
    return {};
  const std::u16string& text = matches_->subject;
  std::u16string with = GbkToU16(replacement);
  auto groupText = [&](const std::vector<std::pair<std::size_t, std::size_t>>& spans,
                       std::size_t g) -> std::u16string_view {
    if (spans[g].first == kUnset)
      return {};
    return std::u16string_view(text).substr(spans[g].first, spans[g].second - spans[g].first);
  };
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  const std::size_t groups = engine_->groupCount;

  std::u16string out;
  // End of the last match handled, so text between matches is copied once. Replacing \d in "a1b2"
  // with "<$&>" builds "a<1>", then "b<2>".
  std::size_t copied = 0;
  for (const auto& spans : matches_->spans) {
    out.append(text, copied, spans[0].first - copied);
    for (std::size_t i = 0; i < with.size(); ++i) {
      char16_t c = with[i];
      // A dollar in last place has nothing to introduce and is kept.
      if (c != u'$' || i + 1 == with.size()) {
        out += c;
        continue;
      }
      char16_t next = with[i + 1];
      if (next == u'$') {
        // Both dollars are consumed, so "$$1" yields the literal "$1".
        out += u'$';
        ++i;
      } else if (next == u'&') {
        out += groupText(spans, 0);
        ++i;
      } else if (next == u'`') {
        out.append(text, 0, spans[0].first);
        ++i;
      } else if (next == u'\'') {
        out.append(text, spans[0].second);
        ++i;
      } else if (isDigit(next)) {
        // Two digits when they name a group, else one digit when it does.
        std::size_t one = static_cast<std::size_t>(next - u'0');
        // With 5 groups, "$12" is group 1 followed by "2", while "$05" is group 5. "$0" names no
        // group and stays as written.
        std::size_t two = (i + 2 < with.size() && isDigit(with[i + 2]))
                              ? one * 10 + static_cast<std::size_t>(with[i + 2] - u'0')
                              : 0;
        if (two >= 1 && two <= groups) {
          out += groupText(spans, two);
          i += 2;
        } else if (one >= 1 && one <= groups) {
          out += groupText(spans, one);
          i += 1;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
    copied = spans[0].second;
  }
  out.append(text, copied);
  return U16ToGbk(out);
}

std::int32_t RegexObject::MatchCount() const {
  return matches_ ? static_cast<std::int32_t>(matches_->spans.size()) : 0;
}

std::string RegexObject::MatchText(std::int32_t n, std::int32_t* position) const {
  if (!matches_ || n < 1 || static_cast<std::size_t>(n) > matches_->spans.size()) {
    if (position)
      *position = -1;
    return {};
  }
  const auto& spans = matches_->spans[static_cast<std::size_t>(n) - 1];
  std::string value = U16ToGbk(std::u16string_view(matches_->subject)
                                   .substr(spans[0].first, spans[0].second - spans[0].first));
  if (position)
    *position = MatchByteOffset(subject_, value, spans[0].first, engine_->ignoreCase);
  return value;
}

std::string RegexObject::SubMatchText(std::int32_t n, std::int32_t m,
                                      std::int32_t* position) const {
  if (!matches_ || n < 1 || static_cast<std::size_t>(n) > matches_->spans.size() || m < 1 ||
      static_cast<std::size_t>(m) > engine_->groupCount) {
    if (position)
      *position = -1;
    return {};
  }
  const auto& spans = matches_->spans[static_cast<std::size_t>(n) - 1];
  const auto& group = spans[static_cast<std::size_t>(m)];
  std::string value;
  if (group.first != kUnset) {
    value = U16ToGbk(
        std::u16string_view(matches_->subject).substr(group.first, group.second - group.first));
  }
  // An unset or empty group reports the start of the match. Otherwise the first occurrence counts:
  // group 2 of (a)b(a) on "aba" gives 0, not 2.
  if (position)
    *position = MatchByteOffset(subject_, value, spans[0].first, engine_->ignoreCase);
  return value;
}

std::int32_t RegexObject::SubMatchCount() const {
  if (!matches_ || matches_->spans.empty())
    return 0;
  // The count belongs to the pattern, so it is the same for every match and includes unset groups.
  return static_cast<std::int32_t>(engine_->groupCount);
}

}  // namespace kavrin
