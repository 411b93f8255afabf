#include "cli/shown_link.h"

#include <gtest/gtest.h>

namespace kavrin::cli {
namespace {

TEST(ShownLinkTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@h/f.bin", "http://h/f.bin"},
      {"https://user@h:8443/f.bin", "https://h:8443/f.bin"},
      {"ftp://u:p@ss@h/f", "ftp://h/f"},  // the last '@' of the authority ends them
      {"http://u:p@h", "http://h"},
      {"http://h/a@b/c", "http://h/a@b/c"},  // an '@' in the path is no credential
      {"http://h/?to=x@y", "http://h/?to=x@y"},
      {"http://h/#me@there", "http://h/#me@there"},
      {"http://h/plain", "http://h/plain"},
      {"not a link @ all", "not a link @ all"},
  };
  for (const auto& [url, shown] : cases)
    EXPECT_EQ(ShownLink(url), shown) << url;
}

}  // namespace
}  // namespace kavrin::cli
