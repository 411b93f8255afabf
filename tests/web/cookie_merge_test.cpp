#include "web/cookie_merge.h"

#include <gtest/gtest.h>

#include "text/text_rules.h"
#include "web/gbk.h"

namespace kavrin {
namespace {

struct MergeCase {
  std::string existing;
  std::string incoming;
  std::string result;
  std::string incomingAfter;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.existing) << " + " << testing::PrintToString(c.incoming);
}

class MergeCookiesTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTable, MergesAndRewritesBoth) {
  const MergeCase& c = GetParam();
  std::string existing = c.existing;
  std::string incoming = c.incoming;
  EXPECT_EQ(MergeCookies(existing, incoming), c.result);
  EXPECT_EQ(existing, c.result);
  EXPECT_EQ(incoming, c.incomingAfter);
  if (!incoming.empty() && !existing.empty()) {
    // Read by characters, a rebuilt string holds no blank and its last
    // character is a ";" of its own.
    EXPECT_EQ(RemoveBlanks(existing), existing);
    EXPECT_EQ(FindLastText(existing, ";"), static_cast<int>(existing.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTable,
    ::testing::Values(
        // Empty incoming: blanks go, nothing is rebuilt (no ";" added).
        MergeCase{"a = 1; b=2", "", "a=1;b=2", ""}, MergeCase{"a=1;;b=2", "  ", "a=1;;b=2", ""},
        MergeCase{"", "a=1", "a=1;", "a=1"},
        MergeCase{"a=1;b=2", "b=3; c=4", "a=1;b=3;c=4;", "b=3;c=4"},
        MergeCase{"a=1", "a=deleted", "", "a=deleted"},
        MergeCase{"a=1", "a=Deleted", "a=Deleted;", "a=Deleted"},
        MergeCase{"A=1", "a=2", "A=1;a=2;", "a=2"}, MergeCase{"a=1", "a", "", "a"},
        MergeCase{"a=1", "x", "a=1;", "x"}, MergeCase{"", "a=1;a=2", "a=2;", "a=1;a=2"},
        MergeCase{"a=1;a=2", "a=3", "a=3;a=2;", "a=3"}, MergeCase{"", "t=x=y", "t=x=y;", "t=x=y"},
        MergeCase{"a=1;;b=2", "c=3", "a=1;b=2;c=3;", "c=3"},
        MergeCase{"=5;a=1", "b=2;", "a=1;b=2;", "b=2;"}, MergeCase{"a=1;", ";", "a=1;", ";"},
        // A lead byte takes the next byte with it: behind one, ";", "=" and
        // blanks are the second byte of a character, not marks.
        MergeCase{"", "a=1\x81;", "a=1\x81;;", "a=1\x81;"},
        MergeCase{"a=1\x81;b=2", "b=3", "a=1\x81;b=2;b=3;", "b=3"},
        MergeCase{"a=1", "a\x81=2;b=3", "a=1;b=3;", "a\x81=2;b=3"},
        MergeCase{"", "a=\x81 1; b=2", "a=\x81 1;b=2;", "a=\x81 1;b=2"},
        MergeCase{"n\xa1\xa1=1", "\x81\xa1\xa1=2", "n=1;", "\x81\xa1\xa1=2"},
        // A lead byte that ends a string has lost its second byte: it goes,
        // or it would take the ";" behind its pair.
        MergeCase{"", "a=1\x81", "a=1;", "a=1\x81"},
        MergeCase{"a=caf\xe9", "b=2", "a=caf;b=2;", "b=2"},
        MergeCase{"a=.\xff\xff\xff\xff\xff\xff\xff", "=\x01", "a=.\xff\xff\xff\xff\xff\xff;",
                  "=\x01"},
        MergeCase{"a=1", "b=\x81", "a=1;", "b=\x81"}));

TEST(MergeCookies, MergingTheSameCookiesAgainChangesNothing) {
  // Existing strings ending in a lead byte without its second byte.
  for (std::string start : {"a=caf\xe9", "k=1;a=\x81", "a=.\xff\xff\xff"}) {
    std::string existing = start;
    std::string incoming = "b=2";
    const std::string once = MergeCookies(existing, incoming);
    EXPECT_EQ(MergeCookies(existing, incoming), once) << start;
  }
}

TEST(MergeCookies, FullWidthSpaceIsABlankButTabIsNot) {
  std::string existing = test::G(u8"a\u3000=1");
  std::string incoming = "b=\t2";
  EXPECT_EQ(MergeCookies(existing, incoming), "a=1;b=\t2;");
}

TEST(MergeCookies, ChineseValuesSurvive) {
  std::string existing = "n=" + test::G(u8"中文");
  std::string incoming = "m=" + test::G(u8"值");
  EXPECT_EQ(MergeCookies(existing, incoming),
            "n=" + test::G(u8"中文") + ";m=" + test::G(u8"值") + ";");
}

}  // namespace
}  // namespace kavrin
