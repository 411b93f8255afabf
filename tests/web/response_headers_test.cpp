/*
 * Feeds raw response heads to ReadResponseHeaders and checks the status text, the rewritten header
 * text, the collected cookies and the last Location value. The tests also fix how names are
 * matched and when the optional callback runs.
 */
#include "web/response_headers.h"

#include <gtest/gtest.h>

#include "web/gbk.h"

namespace kavrin {
namespace {

// Positions count from 1, so the text starts at index 9, just after "HTTP/1.1 ". With no status,
// index 8 is a CR and 9 its LF; the next CR LF is at 10, which leaves "\n".
TEST(ReadResponseHeaders, StatusTextRunsFromPositionTenToTheLineEnd) {
  EXPECT_EQ(ReadResponseHeaders("HTTP/1.1 404 Not Found\r\nA: b\r\n\r\n").statusText,
            "404 Not Found");
  EXPECT_EQ(ReadResponseHeaders("HTTP/1.1 200 OK\r\n\r\n").statusText, "200 OK");
  EXPECT_EQ(ReadResponseHeaders("HTTP/1.1 200 OK").statusText, "");  // no CR LF
  // The CR LF that begins at or after position 10 counts, not the one before.
  EXPECT_EQ(ReadResponseHeaders("HTTP/1.1\r\n\r\n").statusText, "\n");
  EXPECT_EQ(ReadResponseHeaders("").statusText, "");
}

// Only the part before the first semicolon goes into newCookies, while the header text keeps the
// attributes and gets the name respelled as Set-Cookie.
TEST(ReadResponseHeaders, SetCookieLinesAreNormalisedAndCollected) {
  auto info = ReadResponseHeaders(
      "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nSET-COOKIE: b=2\r\nX: y\r\n\r\n");
  EXPECT_EQ(info.newCookies, "a=1; b=2");
  EXPECT_EQ(info.headers,
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nX: y\r\n\r\n");
  EXPECT_FALSE(info.location);
}

struct CookieLine {
  std::string line;
  std::string cookie;
};

void PrintTo(const CookieLine& c, std::ostream* os) {
  *os << testing::PrintToString(c.line);
}

class CookieLineTable : public ::testing::TestWithParam<CookieLine> {};

TEST_P(CookieLineTable, TakesTheNameValuePart) {
  auto info = ReadResponseHeaders("HTTP/1.1 200 OK\r\n" + GetParam().line + "\r\n\r\n");
  EXPECT_EQ(info.newCookies, GetParam().cookie);
}

// The name is cut out wherever it stands in the line, so "X-Set-Cookie: k=v" leaves "X- k=v";
// without its colon it does not count. Blanks around the value go, the double-byte one included.
INSTANTIATE_TEST_SUITE_P(
    Lines, CookieLineTable,
    ::testing::Values(
        CookieLine{"Set-Cookie: id=5; path=/", "id=5"}, CookieLine{"Set-Cookie:   id=5   ", "id=5"},
        CookieLine{"Set-Cookie: " + test::G(u8"\u3000id=5\u3000") + ";", "id=5"},
        CookieLine{"X-Set-Cookie: k=v", "X- k=v"}, CookieLine{"X-Note: Set-Cookie later; here", ""},
        CookieLine{"Set-Cookie: t=x=y; Max-Age=5", "t=x=y"}, CookieLine{"Cookie: a=1", ""}));

// The name matches in any case but must begin the line, so XLocation is ignored. The trailing
// blank stays in the value.
TEST(ReadResponseHeaders, TheLastLocationLineCounts) {
  auto info = ReadResponseHeaders(
      "HTTP/1.1 302 Found\r\nlocation: /first\r\nLOCATION: /second \r\nXLocation: /x\r\n\r\n");
  ASSERT_TRUE(info.location);
  EXPECT_EQ(*info.location, "/second ");
  EXPECT_EQ(info.statusText, "302 Found");
}

TEST(ReadResponseHeaders, RunsTheCallbackAfterEveryLine) {
  int calls = 0;
  ReadResponseHeaders("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n\r\n", [&] { ++calls; });
  EXPECT_EQ(calls, 4);  // three lines and the empty one; no final empty piece
}

}  // namespace
}  // namespace kavrin
