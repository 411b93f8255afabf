/*
 * Splits a date into words and picks the form by how many there are, so forms that differ only in
 * commas and hyphens share one path. ParseHttpDate reads the year, then At joins it with month,
 * day and time and counts seconds from 1970. A helper that can't read its word returns nothing,
 * and that empties the whole result. The weekday is neither checked nor used.
 */
#include "http_date.h"

#include <array>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace kavrin::engine {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The date's words: runs of letters or digits, with ':' kept inside times.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '-'))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '-')
      ++i;
    if (i > start)
      out.push_back(text.substr(start, i - start));
  }
  return out;
}

// One to four digits and nothing else, so a sign fails. The length limit keeps n at 9999 or below.
std::optional<int> Number(std::string_view s) {
  if (s.empty() || s.size() > 4)
    return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<unsigned> Month(std::string_view s) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (s == kMonths[i])
      return static_cast<unsigned>(i + 1);
  }
  return std::nullopt;
}

// "hh:mm:ss" as seconds into the day.
std::optional<int> Time(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':')
    return std::nullopt;
  auto h = Number(s.substr(0, 2)), m = Number(s.substr(3, 2)), sec = Number(s.substr(6, 2));
  // 60 is let through for a leap second: 23:59:60 gives 86400, the same count as midnight of the
  // next day.
  if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 60)
    return std::nullopt;
  return *h * 3600 + *m * 60 + *sec;
}

std::optional<std::int64_t> At(int year, std::string_view month, std::optional<int> day,
                               std::string_view time) {
  auto m = Month(month);
  auto t = Time(time);
  if (!m || !t || !day)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(*m),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // The day is weighed against its month and year only here, so 31 Feb or day 0 ends at this test.
  if (!date.ok())
    return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  // 06 Nov 1994 08:49:37 is day 9075 and second 31777: 9075 * 86400 + 31777 = 784111777.
  return static_cast<std::int64_t>(days) * 86400 + *t;
}

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
  const auto w = Words(text);
  if (w.size() == 6 && w[5] == "GMT") {
    // "Sun, 06 Nov 1994 08:49:37 GMT" or "Sunday, 06-Nov-94 08:49:37 GMT"
    auto year = Number(w[3]);
    if (!year)
      return std::nullopt;
    if (w[3].size() == 2)
      *year += *year < 70 ? 2000 : 1900;  // two digits: the nearer century
    return At(*year, w[2], Number(w[1]), w[4]);
  }
  if (w.size() == 5) {
    // "Sun Nov  6 08:49:37 1994"
    auto year = Number(w[4]);
    // The year must have four digits in this form, so "94" is refused rather than read as the year
    // 94.
    if (!year || w[4].size() != 4)
      return std::nullopt;
    return At(*year, w[1], Number(w[2]), w[3]);
  }
  return std::nullopt;
}

}  // namespace kavrin::engine
