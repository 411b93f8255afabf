#include "text/text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kavrin {
namespace {

struct FindCase {
  std::string text;
  std::string sought;
  std::optional<int> start;  // nullopt: left out
  bool ignoreCase;
  int expected;
};

// Test names show the case in escaped form instead of raw struct bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " " << testing::PrintToString(c.sought) << " start "
      << (c.start ? std::to_string(*c.start) : std::string("left out"))
      << (c.ignoreCase ? " ignoreCase" : "");
}

class FindTextTable : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextTable, GivesPosition) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindText(c.text, c.sought, c.start.value_or(1), c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTable,
    testing::Values(FindCase{"abc", "c", 3, false, 3}, FindCase{"abc", "c", 4, false, -1},
                    FindCase{"abc", "c", 0, false, 3}, FindCase{"abc", "c", -7, false, 3},
                    FindCase{"abc", "", 2, false, 1}, FindCase{"", "", 1, false, -1},
                    FindCase{"abc", "", 4, false, -1},
                    // B0 41 is one double-byte character: the walk skips its 41.
                    FindCase{"\xb0\x41\x41", "A", 1, false, 3},
                    // A start on the second byte is still tried first.
                    FindCase{"\xb0\x41\x41", "A", 2, false, 2}, FindCase{"ABC", "b", 1, false, -1},
                    FindCase{"ABC", "b", 1, true, 2},
                    // The case rule covers second bytes too: B0 61 matches B0 41.
                    FindCase{"x\xb0\x61", "\xb0\x41", 1, true, 2},
                    FindCase{"x\xb0\x61", "\xb0\x41", 1, false, -1},
                    // Only ASCII letters fold: C1 and E1 stay different.
                    FindCase{"\xc1\xa1", "\xe1\xa1", 1, true, -1},
                    // A lead byte as the last byte ends the walk.
                    FindCase{"a\xb0", "\xb0", 1, false, 2}, FindCase{"abc", "abcd", 1, false, -1},
                    // The text ends at its first zero byte.
                    FindCase{std::string("ab\0c", 4), "c", 1, false, -1}));

class FindLastTextTable : public testing::TestWithParam<FindCase> {};

TEST_P(FindLastTextTable, GivesPosition) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindLastText(c.text, c.sought, c.start, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindLastTextTable,
    testing::Values(FindCase{"aXa", "a", std::nullopt, false, 3}, FindCase{"aXa", "a", 3, false, 1},
                    FindCase{"aXa", "a", 1, false, -1},
                    // Overlapping occurrences count.
                    FindCase{"aaa", "aa", std::nullopt, false, 2},
                    FindCase{"aaa", "aa", 99, false, 2}, FindCase{"aaa", "aa", 3, false, 1},
                    FindCase{"abc", "", std::nullopt, false, 1}, FindCase{"abc", "", 1, false, -1},
                    FindCase{"", "", std::nullopt, false, -1},
                    FindCase{"\xb0\x41\x41", "A", std::nullopt, false, 3},
                    FindCase{"\xb0\x41x", "A", std::nullopt, false, -1},
                    FindCase{"AbA", "a", std::nullopt, true, 3},
                    FindCase{"AbA", "a", std::nullopt, false, -1}));

TEST(MidText, CutsBytes) {
  EXPECT_EQ(MidText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidText("abcdef", 5, 10), "ef");
  EXPECT_EQ(MidText("abcdef", 6, 1), "f");
  EXPECT_EQ(MidText("abcdef", 0, 2), "");
  EXPECT_EQ(MidText("abcdef", 7, 2), "");
  EXPECT_EQ(MidText("abcdef", 2, 0), "");
  EXPECT_EQ(MidText("abcdef", 2, -1), "");
  // A cut may split a double-byte character.
  EXPECT_EQ(MidText("\xd6\xd0", 2, 1), "\xd0");
}

TEST(RightText, TakesLastBytes) {
  EXPECT_EQ(RightText("abcdef", 2), "ef");
  EXPECT_EQ(RightText("abcdef", 6), "abcdef");
  EXPECT_EQ(RightText("abcdef", 60), "abcdef");
  EXPECT_EQ(RightText("abcdef", 0), "");
  EXPECT_EQ(RightText("abcdef", -3), "");
}

// "#引号" in code page 936.
const std::string kQuoteMark = "#\xd2\xfd\xba\xc5";

TEST(ReplaceQuoteMarks, EachMarkBecomesOneDoubleQuote) {
  EXPECT_EQ(ReplaceQuoteMarks("a" + kQuoteMark + "b" + kQuoteMark), "a\"b\"");
  EXPECT_EQ(ReplaceQuoteMarks(kQuoteMark + kQuoteMark), "\"\"");
  EXPECT_EQ(ReplaceQuoteMarks(""), "");
  EXPECT_EQ(ReplaceQuoteMarks("#\xd2\xfd"), "#\xd2\xfd");
  // A mark whose "#" is the second byte of a double-byte character is no mark.
  EXPECT_EQ(ReplaceQuoteMarks("\xb0" + kQuoteMark), "\xb0" + kQuoteMark);
}

TEST(RemoveBlanks, DropsAsciiAndFullWidthSpaces) {
  EXPECT_EQ(RemoveBlanks(" a = 1 ;\xa1\xa1"
                         "b=\xa1\xa1"
                         "2 "),
            "a=1;b=2");
  EXPECT_EQ(RemoveBlanks("a\tb\r\n"), "a\tb\r\n");
  EXPECT_EQ(RemoveBlanks(""), "");
  // D6 A1 A1 A1: the first A1 belongs to the character D6 A1, so only the
  // second pair is a blank.
  EXPECT_EQ(RemoveBlanks("\xd6\xa1\xa1\xa1"), "\xd6\xa1");
}

TEST(TrimBlanks, TrimsBothEndsOnly) {
  EXPECT_EQ(TrimBlanks(" \xa1\xa1 id=5 x \xa1\xa1"), "id=5 x");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("\xd6\xa1\xa1\xa1"), "\xd6\xa1");
  EXPECT_EQ(TrimBlanks("\tx\t"), "\tx\t");
}

}  // namespace
}  // namespace kavrin
