#include "link_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/base64.h"

namespace kavrin::engine {
namespace {

using test::Base64;

// Widens byte by byte, which is right only for ASCII. Expected links with other characters are
// therefore written as u"" literals in the table.
std::u16string Ascii(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

struct DecodeCase {
  const char* what;
  std::u16string input;
  std::optional<std::u16string> expected;
};

// GoogleTest finds this through the argument's namespace; without it a failing row would be shown
// as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.what;
}

class ThunderTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ThunderTable, Decodes) {
  const auto& c = GetParam();
  EXPECT_EQ(DecodeThunderLink(c.input), c.expected) << c.what;
}

const std::string kLink = "http://example.com/a.zip";  // 24 bytes: "AA"+link+"ZZ" is 28, padded

// The bytes d6 d0 ce c4 are not valid UTF-8, and that row expects them read as code page 936. The
// zero byte row passes the length 7 because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Table, ThunderTable,
    ::testing::Values(
        DecodeCase{"plain", Ascii("thunder://" + Base64("AA" + kLink + "ZZ")), Ascii(kLink)},
        DecodeCase{"upper case scheme", Ascii("THUNDER://" + Base64("AA" + kLink + "ZZ")),
                   Ascii(kLink)},
        DecodeCase{"mixed case", Ascii("ThUnDeR://" + Base64("AA" + kLink + "ZZ")), Ascii(kLink)},
        DecodeCase{"text before it", Ascii("download: thunder://" + Base64("AA" + kLink + "ZZ")),
                   Ascii(kLink)},
        DecodeCase{"no padding", Ascii("thunder://" + Base64("AA" + kLink + "ZZ", false)),
                   Ascii(kLink)},
        DecodeCase{"trailing slash", Ascii("thunder://" + Base64("AA" + kLink + "ZZ") + "/"),
                   Ascii(kLink)},
        DecodeCase{"utf-8 inside", Ascii("thunder://" + Base64("AAhttp://x/\xe4\xb8\xad.txtZZ")),
                   std::u16string(u"http://x/\u4e2d.txt")},
        DecodeCase{"code page 936 inside",
                   Ascii("thunder://" + Base64("AAhttp://x/\xd6\xd0\xce\xc4.txtZZ")),
                   std::u16string(u"http://x/\u4e2d\u6587.txt")},
        DecodeCase{"no AA", Ascii("thunder://" + Base64("XX" + kLink + "ZZ")), std::nullopt},
        DecodeCase{"no ZZ", Ascii("thunder://" + Base64("AA" + kLink + "QQ")), std::nullopt},
        DecodeCase{"empty inside", Ascii("thunder://" + Base64("AAZZ")), std::nullopt},
        DecodeCase{"zero byte inside", Ascii("thunder://" + Base64(std::string("AAa\0bZZ", 7))),
                   std::nullopt},
        DecodeCase{"not base64", Ascii("thunder://QUFo*dHRw"), std::nullopt},
        DecodeCase{"too much padding", Ascii("thunder://QUFodHRwWlo==="), std::nullopt},
        DecodeCase{"no scheme", Ascii(Base64("AA" + kLink + "ZZ")), std::nullopt},
        DecodeCase{"other scheme", Ascii("http://" + Base64("AA" + kLink + "ZZ")), std::nullopt},
        DecodeCase{"scheme only", Ascii("thunder://"), std::nullopt},
        DecodeCase{"empty", u"", std::nullopt}));

TEST(ThunderInto, WritesOnlyWhenLinkAndZeroFit) {
  const std::u16string in = Ascii("thunder://" + Base64("AA" + kLink + "ZZ"));
  // The count includes the terminating zero: 24 characters and one more make 25.
  const int need = static_cast<int>(kLink.size()) + 1;
  std::u16string out(40, u'#');
  EXPECT_TRUE(DecodeThunderLinkInto(in, out.data(), need));
  EXPECT_EQ(out.substr(0, kLink.size()), Ascii(kLink));
  EXPECT_EQ(out[kLink.size()], u'\0');
  EXPECT_EQ(out[kLink.size() + 1], u'#');  // nothing past count

  // With 24 units the link itself would fit but its zero would not, so the call must fail and
  // leave the buffer as it was, with no shortened link in it.
  std::u16string small(40, u'#');
  EXPECT_FALSE(DecodeThunderLinkInto(in, small.data(), need - 1));
  EXPECT_EQ(small, std::u16string(40, u'#'));
  EXPECT_FALSE(DecodeThunderLinkInto(in, small.data(), 0));
  EXPECT_FALSE(DecodeThunderLinkInto(in, small.data(), -3));
  EXPECT_FALSE(DecodeThunderLinkInto(Ascii("nothing"), small.data(), 40));
  // The buffer is not refilled between the calls, so this one comparison covers all four refusals.
  EXPECT_EQ(small, std::u16string(40, u'#'));
}

}  // namespace
}  // namespace kavrin::engine
