// The engine's reading of an HTTP date (Retry-After): whatever it accepts is
// a moment of a real calendar day, and written back in the first of the
// three forms it reads back the same.
//
// Input: the header value.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin::engine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto when = ParseHttpDate(text);
  if (!when)
    return 0;
  const std::int64_t days = *when >= 0 ? *when / 86400 : (*when - 86399) / 86400;
  const std::int64_t second = *when - days * 86400;
  FUZZ_CHECK(second >= 0 && second < 86401);
  const std::chrono::year_month_day date{
      std::chrono::sys_days(std::chrono::days(static_cast<int>(days)))};
  FUZZ_CHECK(date.ok());
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999 || second >= 86400)
    return 0;  // a leap second or a year the first form cannot write
  char again[64];
  std::snprintf(again, sizeof again, "Mon, %02u %s %04d %02d:%02d:%02d GMT",
                static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                year, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60));
  const auto reread = ParseHttpDate(again);
  FUZZ_CHECK(reread && *reread == *when);
  return 0;
}
