/*
 * Tests two text cutters: one returns what follows the last marker, the other what lies between
 * two markers. Each has a table of rows that a parameterized test feeds to the function, with a
 * printer that makes a failing row readable. Positions count bytes from 1, and a marker that is
 * not found gives an empty string. A separate test covers ignoreCase for the second cutter,
 * because its table does not pass that argument.
 */
#include "text/text_cuts.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kavrin {
namespace {

struct AfterLastCase {
  std::string text;
  std::string marker;
  // Left unset, it is handed on unset, so the rows also cover a search without a limit.
  std::optional<int> start;
  bool ignoreCase;
  std::string expected;
};

// Test names show the case in escaped form instead of raw struct bytes.
void PrintTo(const AfterLastCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " after " << testing::PrintToString(c.marker)
      << (c.start ? " start " + std::to_string(*c.start) : "")
      << (c.ignoreCase ? " ignoreCase" : "");
}

class TextAfterLastTable : public testing::TestWithParam<AfterLastCase> {};

TEST_P(TextAfterLastTable, CutsToTheEnd) {
  const AfterLastCase& c = GetParam();
  EXPECT_EQ(TextAfterLast(c.text, c.marker, c.start, c.ignoreCase), c.expected);
}

// In "a</br>b</br>c" the markers take bytes 2-6 and 8-12, so the cut begins at byte 13 and gives
// "c". An empty marker gives the whole text, whereas a missing one gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAfterLastTable,
    testing::Values(AfterLastCase{"a</br>b</br>c", "</br>", std::nullopt, false, "c"},
                    AfterLastCase{"abc</br>", "</br>", std::nullopt, false, ""},
                    AfterLastCase{"abc", "</br>", std::nullopt, false, ""},
                    // The second marker ends at byte 12, past the limit: the
                    // first counts and the result still runs to the end.
                    AfterLastCase{"x</br>y</br>z", "</br>", 8, false, "y</br>z"},
                    AfterLastCase{"a</BR>b", "</br>", std::nullopt, false, ""},
                    AfterLastCase{"a</BR>b", "</br>", std::nullopt, true, "b"},
                    AfterLastCase{"abc", "", std::nullopt, false, "abc"},
                    AfterLastCase{"", "", std::nullopt, false, ""}));

struct BetweenCase {
  std::string text;
  std::string before;
  std::string after;
  std::optional<int> start;
  std::string expected;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the same
// namespace as BetweenCase.
void PrintTo(const BetweenCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " between " << testing::PrintToString(c.before)
      << " and " << testing::PrintToString(c.after)
      << (c.start ? " start " + std::to_string(*c.start) : "");
}

class TextBetweenTable : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTable, CutsBetweenMarkers) {
  const BetweenCase& c = GetParam();
  // An unset start becomes 1, the first byte.
  EXPECT_EQ(TextBetween(c.text, c.before, c.after, c.start.value_or(1)), c.expected);
}

// "#引号" in code page 936: a double quote inside a marker.
const std::string kQuoteMark = "#\xd2\xfd\xba\xc5";

// Both markers must be present: "Set-Cookie: id=5" lacks the ";" and gives an empty string, the
// same result as the adjacent markers in "ab". "x;y" has three bytes, so start 3 still lies within
// the text and start 4 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTable,
    testing::Values(BetweenCase{"Set-Cookie: id=5; path=/", "Set-Cookie:", ";", std::nullopt,
                                " id=5"},
                    BetweenCase{"Set-Cookie: id=5", "Set-Cookie:", ";", std::nullopt, ""},
                    BetweenCase{"ab", "a", "b", std::nullopt, ""},
                    BetweenCase{"x\"y\"", kQuoteMark, kQuoteMark, std::nullopt, "y"},
                    BetweenCase{"x;y", "", ";", std::nullopt, "x"},
                    // An empty `before` is found at 1 whenever start lies within the text.
                    BetweenCase{"x;y", "", ";", 3, "x"}, BetweenCase{"x;y", "", ";", 4, ""},
                    BetweenCase{"x;y", "x", "", std::nullopt, ""}));

TEST(TextBetween, IgnoreCaseAppliesToBothMarkers) {
  // Both markers differ from the text in case, so the cut succeeds only if each of them is
  // compared without case.
  EXPECT_EQ(TextBetween("set-cookie: a=1X", "Set-Cookie:", "x", 1, true), " a=1");
  EXPECT_EQ(TextBetween("set-cookie: a=1X", "Set-Cookie:", "x", 1, false), "");
}

}  // namespace
}  // namespace kavrin
