#include "web/charset_decoder.h"

#include <gtest/gtest.h>

#include "web/gbk.h"

namespace kavrin {
namespace {

// Copies char by char into unsigned bytes, so "\xff" becomes 255 even where char is signed.
std::vector<std::uint8_t> B(std::string_view bytes) {
  return {bytes.begin(), bytes.end()};
}

struct DecodeCase {
  const char* name;
  std::string charset;
  std::string body;
  std::u16string text;
  // Why Windows' charset table knows no such name, or null: the name then
  // decodes nothing there.
  const char* unknownOnWindows = nullptr;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesByName) {
  auto decoded = DecodeCharset(B(GetParam().body), GetParam().charset);
#ifdef _WIN32
  if (GetParam().unknownOnWindows) {
    EXPECT_FALSE(decoded) << GetParam().unknownOnWindows;
    return;
  }
#endif
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, DecodeTable,
    ::testing::Values(DecodeCase{"Utf8", "utf-8", "\xe4\xb8\xad\xe6\x96\x87", u"中文"},
                      DecodeCase{"Utf8UpperAlias", "UTF8", "a\xe4\xb8\xad", u"a中",
                                 "the MIME charset table names UTF-8 only as \"utf-8\" and "
                                 "its long forms"},
                      DecodeCase{"Utf8Upper", "UTF-8", "a\xe4\xb8\xad", u"a中"},
                      DecodeCase{"Utf8BomDropped", "utf-8", "\xef\xbb\xbfx", u"x"},
                      DecodeCase{"Big5", "big5", "\xa4\xa4\xa4\xe5", u"中文"},
                      DecodeCase{"GbkUpper", "GBK", "\xd6\xd0\xce\xc4", u"中文"},
                      DecodeCase{"Gb2312TakesTheWindowsTable", "GB2312", "\x81\x40", u"丂"},
                      DecodeCase{"Latin1", "iso-8859-1", "caf\xe9", u"café"},
                      DecodeCase{"InvalidUtf8IsReplaced", "utf-8", "a\xffz", u"a\uFFFDz"},
                      DecodeCase{"ZeroBytesAreKept", "utf-8", std::string("a\0b", 3),
                                 std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeCharset, UnknownNamesGiveNothing) {
  EXPECT_FALSE(DecodeCharset(B("abc"), "no-such-charset"));
  EXPECT_FALSE(DecodeCharset(B("abc"), ""));
}

TEST(DecodeCharset, EmptyBodyIsEmptyText) {
  auto decoded = DecodeCharset({}, "utf-8");
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->empty());
}

}  // namespace
}  // namespace kavrin
