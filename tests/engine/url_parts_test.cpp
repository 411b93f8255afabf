/*
 * Checks the URL helpers with tables of cases: each row pairs an input with the exact result
 * expected, and one parameterized body per table makes the call and compares. The tables cover
 * encoding, taking an origin apart, comparing two origins and resolving a reference against a
 * base. A plain test at the end covers the scheme, host key and secure-scheme helpers. The rows
 * share no state, so they can run in any order.
 */
#include "url_parts.h"

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

// The name becomes the last part of the test's name, so it must be unique within its table and
// hold only letters, digits and underscores.
struct EncodeCase {
  const char* name;
  std::string in;
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EncodeCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << c.name;
}

class EncodeUrlTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUrlTable, EncodesWhatLibcurlWouldSendRaw) {
  EXPECT_EQ(EncodeUrl(GetParam().in), GetParam().out);
}

// Blanks at the ends are dropped, while one inside becomes %20. Encoding goes by byte, not by
// character: the three bytes E4 B8 8B give %E4%B8%8B. A percent sign already there stays, so %41
// turns into neither %2541 nor A.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeUrlTable,
    ::testing::Values(EncodeCase{"Plain", "http://h/a?b=c#d", "http://h/a?b=c#d"},
                      EncodeCase{"BlanksAround", " \t http://h/a \r\n", "http://h/a"},
                      EncodeCase{"BlankInside", "http://h/a b", "http://h/a%20b"},
                      EncodeCase{"Utf8", "http://h/\xE4\xB8\x8B", "http://h/%E4%B8%8B"},
                      EncodeCase{"ControlAndDelete", "http://h/\x01\x7F", "http://h/%01%7F"},
                      EncodeCase{"PercentKept", "http://h/%41", "http://h/%41"},
                      EncodeCase{"Empty", "  ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An origin of nullopt means the URL must be refused as a whole, not returned with some parts
// empty.
struct OriginCase {
  const char* name;
  std::string url;
  std::optional<Origin> origin;
};

void PrintTo(const OriginCase& c, std::ostream* os) {
  *os << c.name;
}

class OriginTable : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTable, SchemeHostAndPort) {
  EXPECT_EQ(OriginOf(GetParam().url), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OriginTable,
    ::testing::Values(
        OriginCase{"HttpDefaultPort", "http://a.test/x", Origin{"http", "a.test", 80}},
        OriginCase{"HttpsDefaultPort", "https://a.test/x", Origin{"https", "a.test", 443}},
        OriginCase{"FtpDefaultPort", "ftp://a.test/x", Origin{"ftp", "a.test", 21}},
        OriginCase{"PortWritten", "http://127.0.0.1:8080/x", Origin{"http", "127.0.0.1", 8080}},
        OriginCase{"CaseFolded", "HTTP://A.Test/X", Origin{"http", "a.test", 80}},
        OriginCase{"UserInfoIsNotTheHost", "http://a.test@b.test/x", Origin{"http", "b.test", 80}},
        OriginCase{"Ipv6", "http://[::1]:81/", Origin{"http", "[::1]", 81}},
        OriginCase{"Relative", "/x/y", std::nullopt},
        OriginCase{"NoHost", "file:///etc/x", std::nullopt},
        OriginCase{"Garbage", "::::", std::nullopt},
        OriginCase{"PortOutOfRange", "http://a.test:65536/", std::nullopt},
        OriginCase{"BlankInHost", "http://a b/", std::nullopt},
        OriginCase{"UnclosedIpv6", "http://[::1/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct SameCase {
  const char* name;
  std::string a;
  std::string b;
  bool same;
};

void PrintTo(const SameCase& c, std::ostream* os) {
  *os << c.name;
}

class SameOriginTable : public ::testing::TestWithParam<SameCase> {};

// Asked in both orders, since the answer must not depend on which URL comes first.
TEST_P(SameOriginTable, OnlySchemeHostAndPortCount) {
  EXPECT_EQ(SameOrigin(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(SameOrigin(GetParam().b, GetParam().a), GetParam().same);
}

// The https row writes port 80 so that both ports are equal and the scheme alone makes the
// difference.
INSTANTIATE_TEST_SUITE_P(
    Table, SameOriginTable,
    ::testing::Values(SameCase{"OtherPath", "http://a.test/x", "http://a.test/y?z", true},
                      SameCase{"DefaultPortWritten", "http://a.test/x", "http://a.test:80/y", true},
                      SameCase{"HostCase", "http://A.test/x", "http://a.TEST/x", true},
                      SameCase{"OtherHost", "http://a.test/x", "http://b.test/x", false},
                      SameCase{"SubHost", "http://a.test/x", "http://x.a.test/x", false},
                      SameCase{"OtherPort", "http://a.test/x", "http://a.test:81/x", false},
                      SameCase{"OtherScheme", "http://a.test/x", "https://a.test:80/x", false},
                      SameCase{"Unparsable", "http://a.test/x", "nonsense", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResolveCase {
  const char* name;
  std::string base;
  std::string reference;
  std::string resolved;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << c.name;
}

class ResolveTable : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTable, LocationMadeAbsolute) {
  EXPECT_EQ(ResolveUrl(GetParam().base, GetParam().reference), GetParam().resolved);
}

// For ../y/./z against /d/e/x, the last segment x goes first, .. then removes e and the single dot
// vanishes, leaving /d/y/z. Surplus .. segments stop at the root. A query alone keeps the base's
// path and replaces its query. An empty reference gives an empty result, not the base. A file URL
// comes back unchanged: resolving does not judge the scheme, so that is left to the caller.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTable,
    ::testing::Values(
        ResolveCase{"Absolute", "http://a.test/d/x", "https://b.test/y", "https://b.test/y"},
        ResolveCase{"RootRelative", "http://a.test:81/d/x", "/y?q=1", "http://a.test:81/y?q=1"},
        ResolveCase{"PathRelative", "http://a.test/d/x", "y", "http://a.test/d/y"},
        ResolveCase{"SchemeRelative", "https://a.test/d/x", "//b.test/y", "https://b.test/y"},
        ResolveCase{"BlankEncoded", "http://a.test/", "/a b", "http://a.test/a%20b"},
        ResolveCase{"OtherScheme", "http://a.test/", "file:///etc/passwd", "file:///etc/passwd"},
        ResolveCase{"Empty", "http://a.test/", "", ""},
        ResolveCase{"DotSegments", "http://a.test/d/e/x", "../y/./z", "http://a.test/d/y/z"},
        ResolveCase{"AboveTheRoot", "http://a.test/d/x", "../../../y", "http://a.test/y"},
        ResolveCase{"QueryOnly", "http://a.test/d/x?a=1", "?b=2", "http://a.test/d/x?b=2"},
        ResolveCase{"EmptyPathGetsRoot", "http://a.test", "https://b.test", "https://b.test/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlParts, SchemeHostKeyAndSecureSchemes) {
  EXPECT_EQ(SchemeOf("HtTpS://a.test/"), "https");
  EXPECT_EQ(SchemeOf("no scheme"), std::nullopt);
  EXPECT_EQ(HostKey("http://user:pw@A.test:8080/x"), "a.test:8080");
  EXPECT_EQ(HostKey("https://a.test/x"), "a.test:443");
  EXPECT_EQ(HostKey("nonsense"), "");
  EXPECT_TRUE(IsSecureScheme("https"));
  EXPECT_TRUE(IsSecureScheme("ftps"));
  EXPECT_FALSE(IsSecureScheme("http"));
  EXPECT_FALSE(IsSecureScheme("ftp"));
}

}  // namespace
}  // namespace kavrin::engine
