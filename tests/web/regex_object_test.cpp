#include "web/regex_object.h"

#include <gtest/gtest.h>

#include "web/gbk.h"

namespace kavrin {
namespace {

using test::G;

TEST(RegexObject, FreshObjectAnswersEmpty) {
  RegexObject regex;
  EXPECT_EQ(regex.GetPattern(), "");
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.SubMatchText(1, 1), "");
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.ReplaceMatches("x"), "");
}

// The parenthesis is never closed, so the pattern does not compile. ReplaceMatches then gives
// empty text, not the subject "ab"; after a valid search without matches it gives the subject
// unchanged, as the next test shows.
TEST(RegexObject, RejectedPatternFailsTheSearchButKeepsThePattern) {
  RegexObject regex;
  EXPECT_FALSE(regex.Search("a(b", "ab"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.ReplaceMatches("x"), "");
  EXPECT_EQ(regex.GetPattern(), "a(b");
}

TEST(RegexObject, NoMatchIsASuccessfulSearch) {
  RegexObject regex;
  EXPECT_TRUE(regex.Search("z", "abc"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.ReplaceMatches("x"), "abc");
}

struct SearchCase {
  const char* name;
  std::string pattern;
  std::string subject;
  bool caseSensitive;
  bool multiline;
  bool global;
  std::vector<std::string> matches;
  // Why the row cannot be run on Windows as tested here, or null.
  const char* notUnderWine = nullptr;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of SearchCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, FindsTheMatches) {
  const SearchCase& c = GetParam();
#ifdef _WIN32
  if (c.notUnderWine)
    GTEST_SKIP() << c.notUnderWine;
#endif
  RegexObject regex;
  ASSERT_TRUE(regex.Search(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global));
  ASSERT_EQ(regex.MatchCount(), static_cast<int>(c.matches.size()));
  for (std::size_t i = 0; i < c.matches.size(); ++i) {
    EXPECT_EQ(regex.MatchText(static_cast<int>(i) + 1), c.matches[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SearchTable,
    ::testing::Values(
        SearchCase{"DefaultsIgnoreCase", "ab", "AB ab aB", false, true, true, {"AB", "ab", "aB"}},
        SearchCase{"CaseSensitive", "ab", "AB ab aB", true, true, true, {"ab"}},
        SearchCase{"NotGlobalTakesTheFirst", "a.", "a1 a2", false, true, false, {"a1"}},
        SearchCase{"MultilineAnchors",
                   "^\\w+$",
                   "one\ntwo\r\nthree",
                   false,
                   true,
                   true,
                   {"one", "two", "three"}},
        SearchCase{"WithoutMultilineDollarIsTheEnd", "\\w+$", "one\ntwo\n", false, false, true, {}},
        SearchCase{"DotNeverMatchesALineBreak", "a.b", "a\nb a\rb a b", false, true, true, {"a b"}},
        SearchCase{
            "DotStopsAtLineBreaksEvenGreedy", "x.*", "x12\nx3", false, true, true, {"x12", "x3"}},
        SearchCase{"LazyQuantifier", "<.+?>", "<a><b>", false, true, true, {"<a>", "<b>"}},
        SearchCase{"EmptyMatchesStepOn",
                   "x*",
                   "axb",
                   false,
                   true,
                   true,
                   {"", "x", "", ""},
                   "Wine 8's component never ends a global Execute that finds an empty match"},
        SearchCase{"EmptyMatchAlone", "x*", "axb", false, true, false, {""}},
        SearchCase{"ChineseCharacters",
                   G(u8"中."),
                   G(u8"一中文中国"),
                   false,
                   true,
                   true,
                   {G(u8"中文"), G(u8"中国")}},
        SearchCase{"WordIsAscii", "\\w+", G(u8"ab中cd"), false, true, true, {"ab", "cd"}},
        SearchCase{"UnicodeEscape", "\\u4e2d", G(u8"中"), false, true, true, {G(u8"中")}},
        SearchCase{"UnsetBackReferenceMatchesEmpty", "(a)?b\\1", "b", false, true, true, {"b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The matches are "a1" and "b". SubMatchCount gives the groups of the pattern, so it is 2 although
// the second match sets only one. Numbers that are zero, negative or too large give empty text.
TEST(RegexObject, SubMatchesAndOutOfRangeNumbers) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(\\w)(\\d)?", "a1 b"));
  EXPECT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.SubMatchCount(), 2);
  EXPECT_EQ(regex.SubMatchText(1, 1), "a");
  EXPECT_EQ(regex.SubMatchText(1, 2), "1");
  EXPECT_EQ(regex.SubMatchText(2, 1), "b");
  EXPECT_EQ(regex.SubMatchText(2, 2), "");  // unset group
  EXPECT_EQ(regex.SubMatchText(1, 3), "");
  EXPECT_EQ(regex.SubMatchText(3, 1), "");
  EXPECT_EQ(regex.SubMatchText(0, 1), "");
  EXPECT_EQ(regex.SubMatchText(1, 0), "");
  EXPECT_EQ(regex.MatchText(0), "");
  EXPECT_EQ(regex.MatchText(3), "");
  EXPECT_EQ(regex.MatchText(-1), "");
}

// Search ignores case by default, so the lower-case pattern finds META and CHARSET. The optional
// class takes the quote before UTF-8 and nothing before gb2312; the group then ends at the first
// character that is neither a word character nor a hyphen.
TEST(RegexObject, CharsetPatternOfThePageFetcher) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("<meta.+?charset=[^\\w]?([-\\w]+)",
                           "<HTML><META http-equiv=\"Content-Type\" content=\"text/html; "
                           "CHARSET=\"UTF-8\"\">"));
  EXPECT_EQ(regex.SubMatchText(1, 1), "UTF-8");
  ASSERT_TRUE(regex.Search("<meta.+?charset=[^\\w]?([-\\w]+)", "<meta charset=gb2312>"));
  EXPECT_EQ(regex.SubMatchText(1, 1), "gb2312");
}

// The sixth argument makes Search replace the quote token by a double quote, and GetPattern
// returns the expanded text. Left out, the token stays literal and finds nothing in the second
// subject.
TEST(RegexObject, QuoteMarksExpandOnlyWhenAsked) {
  const std::string quote = G(u8"#引号");
  RegexObject regex;
  ASSERT_TRUE(regex.Search("a" + quote + "(\\w)" + quote, "a\"b\"", false, true, true, true));
  EXPECT_EQ(regex.GetPattern(), "a\"(\\w)\"");
  EXPECT_EQ(regex.SubMatchText(1, 1), "b");

  ASSERT_TRUE(regex.Search("a" + quote, "a\""));
  EXPECT_EQ(regex.GetPattern(), "a" + quote);
  EXPECT_EQ(regex.MatchCount(), 0);
}

// Three matches with two groups are followed by one match with none, so anything left from the
// first search would show up in MatchText(2) or SubMatchCount.
TEST(RegexObject, SecondSearchReplacesTheFirst) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(a)(b)", "ab ab ab"));
  ASSERT_EQ(regex.MatchCount(), 3);
  ASSERT_TRUE(regex.Search("c", "xcx"));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.SubMatchCount(), 0);
  EXPECT_EQ(regex.MatchText(2), "");
  EXPECT_EQ(regex.GetPattern(), "c");
}

// A new search on the copy must leave the original's matches, pattern and subject alone. Both
// searches find two matches, so the counts cannot tell the objects apart; the text, pattern and
// replacement checks on the original do.
TEST(RegexObject, CopySharesMatchesAndKeepsItsOwnSubject) {
  RegexObject original;
  ASSERT_TRUE(original.Search("b+", "abbcb"));
  RegexObject copy = original;
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.MatchText(1), "bb");
  EXPECT_EQ(copy.ReplaceMatches("-"), "a-c-");
  ASSERT_TRUE(copy.Search("x", "xx"));
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(original.MatchCount(), 2);
  EXPECT_EQ(original.MatchText(1), "bb");
  EXPECT_EQ(original.GetPattern(), "b+");
  original.NoOp();
  EXPECT_EQ(original.ReplaceMatches("-"), "a-c-");
}

struct ReplaceCase {
  std::string pattern;
  std::string subject;
  bool global;
  std::string replacement;
  std::string result;
};

// The suite below has no name generator, so gtest numbers its rows; this label shows which one
// failed.
void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.pattern) << (c.global ? " all " : " first ")
      << testing::PrintToString(c.replacement);
}

class ReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTable, UsesTheReplacementSyntax) {
  const ReplaceCase& c = GetParam();
  RegexObject regex;
  // global also decides how much ReplaceMatches changes: "a1 b2" becomes "1a 2b" with it and "1a
  // b2" without.
  ASSERT_TRUE(regex.Search(c.pattern, c.subject, false, true, c.global));
  EXPECT_EQ(regex.ReplaceMatches(c.replacement), c.result);
}

// A reference takes two digits if such a group exists: with twelve groups "$12$11$10$01" gives
// "lkja". "$0", a number above the group count and a lone "$" stay as written, while an unset
// group gives nothing. The empty pattern matches at 0, 1 and 2 of "ab", hence "-a-b-".
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReplaceTable,
    ::testing::Values(ReplaceCase{"(\\w)(\\d)", "a1 b2", true, "$2$1", "1a 2b"},
                      ReplaceCase{"(\\w)(\\d)", "a1 b2", false, "$2$1", "1a b2"},
                      ReplaceCase{"b", "abc", true, "[$&]", "a[b]c"},
                      ReplaceCase{"b", "abc", true, "[$`]", "a[a]c"},
                      ReplaceCase{"b", "abc", true, "[$']", "a[c]c"},
                      ReplaceCase{"b", "abc", true, "$$", "a$c"},
                      ReplaceCase{"(b)", "abc", true, "$12", "ab2c"},  // one group: $1, then 2
                      ReplaceCase{"(b)", "abc", true, "$0$2$", "a$0$2$c"},
                      ReplaceCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "abcdefghijkl", true,
                                  "$12$11$10$01", "lkja"},
                      ReplaceCase{"(x)?b", "ab", true, "[$1]", "a[]"},
                      ReplaceCase{"", "ab", true, "-", "-a-b-"},
                      ReplaceCase{G(u8"中"), G(u8"一中二"), true, G(u8"[$&]"), G(u8"一[中]二")}));

TEST(RegexObject, PositionsAreByteOffsetsInTheSubject) {
  RegexObject regex;
  const std::string subject = G(u8"中文ab中文ab");
  ASSERT_TRUE(regex.Search("(a)b", subject));
  ASSERT_EQ(regex.MatchCount(), 2);
  // Starts at a value no call here should give, so a position that is not written would be
  // noticed. Offsets count from 0, and a number out of range writes -1.
  int position = 99;
  EXPECT_EQ(regex.MatchText(2, &position), "ab");
  EXPECT_EQ(position, 10);  // four double-byte characters and "ab" before it
  EXPECT_EQ(regex.MatchText(1, &position), "ab");
  EXPECT_EQ(position, 4);
  EXPECT_EQ(regex.SubMatchText(2, 1, &position), "a");
  EXPECT_EQ(position, 10);
  EXPECT_EQ(regex.MatchText(3, &position), "");
  EXPECT_EQ(position, -1);
}

// The position is found by looking for the group's text from the start of the match, not taken
// from where the group matched. In "zaxa" the match starts at 2 and the "a" is at 3. In "zaaa" the
// match starts at 1 and the group matched at 3, yet 1 is reported.
TEST(RegexObject, GroupPositionIsTheFirstOccurrenceInsideTheMatch) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("x(a)", "zaxa"));
  int position = 0;
  EXPECT_EQ(regex.SubMatchText(1, 1, &position), "a");
  EXPECT_EQ(position, 3);
  ASSERT_TRUE(regex.Search("a.(a)", "zaaa"));
  EXPECT_EQ(regex.SubMatchText(1, 1, &position), "a");
  EXPECT_EQ(position, 1);  // the group's text occurs at the match's own start
}

}  // namespace
}  // namespace kavrin
