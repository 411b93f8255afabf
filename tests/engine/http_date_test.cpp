/*
 * Runs ParseHttpDate over a table of texts and expects either the seconds since 1970 in UTC or no
 * value at all. The first three rows write the same second in the three forms HTTP allows.
 */
#include "http_date.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::engine {
namespace {

TEST(HttpDate, TheThreeFormsAndWhatIsNoDate) {
  const std::int64_t nov6 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  // Zero is a valid result (the 1970 row), so failure has to be an empty optional and not 0.
  // 1835481599 is the last second of a leap day.
  const std::pair<std::string, std::optional<std::int64_t>> rows[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994", nov6},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"Wed, 21 Oct 2015 07:28:30 GMT", 1445412510},
      {"Wed, 31 Feb 2015 07:28:30 GMT", std::nullopt},  // no such day
      {"Wed, 21 Foo 2015 07:28:30 GMT", std::nullopt},
      {"Wed, 21 Oct 2015 25:28:30 GMT", std::nullopt},
      {"Wed, 21 Oct 2015 07:28 GMT", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:30 CET", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, when] : rows)
    EXPECT_EQ(ParseHttpDate(text), when) << text;
}

}  // namespace
}  // namespace kavrin::engine
