/*
 * Checks how a thunder link is recognised and how the engine turns it into the link it holds.
 * Recognition is a parameterised test over whole strings and needs no engine. Parsing runs against
 * a fake engine whose result and output are set before the call, and which records the links and
 * counts it was handed.
 */
#include "engine_client/thunder_link.h"

#include <gtest/gtest.h>

#include <string>

#include "download/fake_engine.h"

namespace kavrin::test {
namespace {

struct SchemeCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::u16string link;
  bool thunder;
};

// gtest finds this by argument-dependent lookup, so it must stay in SchemeCase's namespace;
// failures then show the case's name instead of raw bytes.
void PrintTo(const SchemeCase& c, std::ostream* os) {
  *os << c.name;
}

class HasThunderSchemeTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(HasThunderSchemeTest, FindsTheSchemeAnywhereInAnyCase) {
  EXPECT_EQ(HasThunderScheme(GetParam().link), GetParam().thunder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasThunderSchemeTest,
    ::testing::Values(SchemeCase{"plain", u"thunder://QUFa", true},
                      SchemeCase{"upper_case", u"THUNDER://QUFa", true},
                      SchemeCase{"mixed_case", u"ThUnDeR://QUFa", true},
                      SchemeCase{"after_other_text", u"\u4e2d thunder://QUFa", true},
                      // A character right before it must not swallow its "t".
                      SchemeCase{"after_cjk_character", u"\u4e2dthunder://QUFa", true},
                      SchemeCase{"http_link", u"http://127.0.0.1/thunder/a", false},
                      SchemeCase{"no_slashes", u"thunder:QUFa", false},
                      SchemeCase{"cut_short", u"thunder:/", false},
                      // Full-width letters are no ASCII letters.
                      SchemeCase{"full_width", u"\uff54hunder://QUFa", false},
                      SchemeCase{"empty", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseThunderLink, HandsTheLinkTerminatedAndTheCount) {
  FakeEngine engine;
  engine.parseOutput = u"http://127.0.0.1/\u6587.zip";
  EXPECT_EQ(ParseThunderLink(engine, u"thunder://QUFa", 260), u"http://127.0.0.1/\u6587.zip");
  EXPECT_EQ(engine.parsed, std::vector<std::u16string>{u"thunder://QUFa"});
  // The caller's room, in UTF-16 units, must reach the engine unchanged.
  EXPECT_EQ(engine.parseCounts, std::vector<std::int32_t>{260});
}

TEST(ParseThunderLink, RefusalOrNoRoomGivesNothing) {
  FakeEngine engine;
  // Result 0 is the engine's refusal and must come back as nullopt, not as an empty string.
  engine.parseResult = 0;
  EXPECT_EQ(ParseThunderLink(engine, u"thunder://QUFa", 260), std::nullopt);
  // With the engine accepting again only the room decides: 10 must fail and 11, the exact fit,
  // must pass.
  engine.parseResult = 1;
  engine.parseOutput = u"http://a/b";  // 10 units and the zero unit need 11
  EXPECT_EQ(ParseThunderLink(engine, u"thunder://QUFa", 10), std::nullopt);
  EXPECT_EQ(ParseThunderLink(engine, u"thunder://QUFa", 11), u"http://a/b");
}

}  // namespace
}  // namespace kavrin::test
