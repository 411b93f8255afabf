/*
 * Checks how a URL becomes a file name: the last path segment, percent-decoded, with index.html
 * where no usable name remains.
 */
#include "cli/name_from_url.h"

#include <gtest/gtest.h>

namespace kavrin::cli {
namespace {

TEST(DecodedNameFromUrlTest, Table) {
  // Dots are judged after decoding, so "%2E%2E" also gives index.html. Incomplete or invalid
  // escapes such as "%zz%4" stay as written, while a decoded slash or zero byte becomes an
  // underscore.
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/a/b/file.iso", "file.iso"},
      {"http://h/file.iso?download=1", "file.iso"},
      {"http://h/file.iso#part", "file.iso"},
      {"http://h/a?next=/x/y.bin", "a"},  // a slash in the query is no segment
      {"http://h", "index.html"},
      {"ftp://h:21/", "index.html"},
      {"http://h/dir/", "index.html"},
      {"http://h/..", "index.html"},
      {"http://h/%2E%2E", "index.html"},
      {"http://h/a%20b%2Bc.txt", "a b+c.txt"},
      {"http://h/%e4%b8%ad.txt", "\xe4\xb8\xad.txt"},
      {"http://h/100%", "100%"},
      {"http://h/%zz%4", "%zz%4"},
      {"http://h/x%2Fy%00z", "x_y_z"},
      {"http://user@h:8080/p/q.tar.gz", "q.tar.gz"},
      {"plain-name.bin", "plain-name.bin"},
  };
  for (const auto& [url, name] : cases)
    EXPECT_EQ(DecodedNameFromUrl(url), name) << url;
}

}  // namespace
}  // namespace kavrin::cli
