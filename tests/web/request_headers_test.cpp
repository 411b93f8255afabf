/*
 * Checks the two steps that turn a caller's headers into request lines. BuildRequestHeaderBlock
 * puts the extra text first, then the default lines it does not find there, then the cookies; the
 * table compares the whole block, so order and spelling count. ApplyHeaderBlock reads such a block
 * into name and value pairs, or gives no list if a line is not a header.
 */
#include "web/request_headers.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*\r\n";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312\r\n";
const std::string kLanguage = "Accept-Language: zh-cn\r\n";
const std::string kType = "Content-Type: application/x-www-form-urlencoded\r\n";
const std::string kCache = "Cache-Control: no-cache\r\n";
// Must stay below its parts, since objects at namespace scope in one file are initialised in the
// order they are defined.
const std::string kDefaults = kUserAgent + kAccept + kEncoding + kLanguage + kType + kCache;

// cookies without a value is passed as a null pointer, an empty string as a pointer to empty text;
// neither may add a Cookie line.
struct BlockCase {
  const char* name;
  std::string extra;
  std::optional<std::string> cookies;
  std::string block;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class HeaderBlockTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HeaderBlockTable, AppendsTheDefaultsNotFound) {
  const BlockCase& c = GetParam();
  const std::string* cookies = c.cookies ? &*c.cookies : nullptr;
  EXPECT_EQ(BuildRequestHeaderBlock(c.extra, cookies), c.block);
}

// The search for User-Agent ignores case, but the one for Content-Type does not, so "content-type"
// still gets the default as well. A name is found inside a longer one too: "X-Accept: y" drops the
// default Accept line. A Cookie line in the extra text makes the supplied "b=2" disappear.
INSTANTIATE_TEST_SUITE_P(
    Rules, HeaderBlockTable,
    ::testing::Values(
        BlockCase{"Defaults", "", std::nullopt, kDefaults},
        BlockCase{"SuppliedEmptyCookiesSendNoLine", "", std::string(), kDefaults},
        BlockCase{"Cookies", "", std::string("a=1"), kDefaults + "Cookie: a=1\r\n"},
        BlockCase{"UserAgentAnyCase", "user-agent: X", std::nullopt,
                  "user-agent: X\r\n" + kAccept + kEncoding + kLanguage + kType + kCache},
        BlockCase{"ContentTypeCaseMatters", "content-type: text/plain", std::nullopt,
                  "content-type: text/plain\r\n" + kDefaults},
        BlockCase{"SearchLooksAnywhere", "X-Accept: y", std::nullopt,
                  "X-Accept: y\r\n" + kUserAgent + kEncoding + kLanguage + kType + kCache},
        BlockCase{"AcceptEncodingAlsoHidesNothingElse", "Accept-Encoding: br", std::nullopt,
                  "Accept-Encoding: br\r\n" + kUserAgent + kAccept + kLanguage + kType + kCache},
        BlockCase{
            "ContentTypeWithoutBlank", "Content-Type:text/plain", std::nullopt,
            "Content-Type:text/plain\r\n" + kUserAgent + kAccept + kEncoding + kLanguage + kCache},
        BlockCase{"OwnCookieLineWins", "Cookie: a=1", std::string("b=2"),
                  "Cookie: a=1\r\n" + kDefaults},
        BlockCase{"TwoExtraLines", "A: 1\r\nB: 2", std::nullopt, "A: 1\r\nB: 2\r\n" + kDefaults}),
    [](const auto& info) { return std::string(info.param.name); });

// Names compare without case. The later value takes the place of the earlier one, which keeps its
// position and its spelling.
TEST(ApplyHeaderBlock, LaterLinesReplaceEarlierOnesOfTheSameName) {
  auto lines = ApplyHeaderBlock("content-type: text/plain\r\nX: 1\r\n" + kType);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0], HeaderLine("content-type", "application/x-www-form-urlencoded"));
  EXPECT_EQ((*lines)[1], HeaderLine("X", "1"));
}

// The last line has no value, so it removes "A: 1" despite the other case. The empty line is
// passed over and does not end the block, or B would be lost.
TEST(ApplyHeaderBlock, EmptyValueRemovesAndEmptyLinesAreSkipped) {
  auto lines = ApplyHeaderBlock("A: 1\r\n\r\nB: 2\r\na:\r\n");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0], HeaderLine("B", "2"));
}

// A lone line feed ends a line as CR LF does, so B becomes an entry of its own.
TEST(ApplyHeaderBlock, BareLineFeedsCannotSmuggleALine) {
  auto lines = ApplyHeaderBlock("A: 1\nB: 2\r\n");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[1], HeaderLine("B", "2"));
}

// In turn: no colon, an empty name, and a blank inside the name.
TEST(ApplyHeaderBlock, RejectsLinesThatAreNoHeaders) {
  EXPECT_FALSE(ApplyHeaderBlock("no colon here\r\n"));
  EXPECT_FALSE(ApplyHeaderBlock(": value\r\n"));
  EXPECT_FALSE(ApplyHeaderBlock("Two Words: v\r\n"));
}

}  // namespace
}  // namespace kavrin
