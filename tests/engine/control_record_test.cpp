#include "control_record.h"

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

ControlRecord Sample() {
  ControlRecord r;
  r.link = "http://127.0.0.1:8080/a b.bin";
  r.finalLink = "http://127.0.0.1:8080/files/a.bin";
  r.size = 10'000'000;
  r.etag = "\"abc\\def\nx\"";  // backslash and line break survive
  r.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
  r.finished = RangeSet({{0, 1000}, {5000, 9000}});
  return r;
}

TEST(ControlRecord, RoundTrips) {
  auto r = Sample();
  auto text = SerializeControlRecord(r);
  EXPECT_TRUE(text.starts_with("kavrin-control 1\n"));
  auto back = ParseControlRecord(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
}

TEST(ControlRecord, EmptyValuesRoundTrip) {
  ControlRecord r;
  r.link = "ftp://127.0.0.1/x";
  r.size = 0;
  auto back = ParseControlRecord(SerializeControlRecord(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
}

struct BadCase {
  const char* what;
  std::string from;
  std::string to;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.what;
}

class ControlRecordRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ControlRecordRefuses, MalformedOrForeignRecords) {
  std::string text = SerializeControlRecord(Sample());
  const auto& c = GetParam();
  size_t at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.what;
  text.replace(at, c.from.size(), c.to);
  EXPECT_FALSE(ParseControlRecord(text)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlRecordRefuses,
    ::testing::Values(BadCase{"other version", "kavrin-control 1", "kavrin-control 2"},
                      BadCase{"torn: last line unended", "end\n", "end"},
                      BadCase{"torn: end missing", "\nend\n", "\n"},
                      BadCase{"line missing", "etag ", "x"},
                      BadCase{"lines swapped", "size 10000000\netag", "etag x\nsize 1\netag"},
                      BadCase{"size not a number", "size 10000000", "size ten"},
                      BadCase{"backwards range", "5000-9000", "9000-5000"},
                      BadCase{"range past the size", "5000-9000", "5000-10000001"},
                      BadCase{"range without dash", "0-1000", "01000"},
                      BadCase{"bad escape", "abc\\\\def", "abc\\qdef"}));

TEST(ControlRecord, RefusesGarbage) {
  EXPECT_FALSE(ParseControlRecord(""));
  EXPECT_FALSE(ParseControlRecord("hello\n"));
}

struct CredentialCase {
  const char* url;
  const char* stored;
};

void PrintTo(const CredentialCase& c, std::ostream* os) {
  *os << c.url;
}

class RecordLinks : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(RecordLinks, KeepNoCredentials) {
  EXPECT_EQ(WithoutCredentials(GetParam().url), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordLinks,
    ::testing::Values(CredentialCase{"http://user:secret@127.0.0.1:8080/a.bin",
                                     "http://127.0.0.1:8080/a.bin"},
                      CredentialCase{"ftp://user@127.0.0.1/a.bin", "ftp://127.0.0.1/a.bin"},
                      CredentialCase{"https://u:p@ss@127.0.0.1/a", "https://127.0.0.1/a"},
                      CredentialCase{"http://u:p@127.0.0.1", "http://127.0.0.1"},
                      // An @ after the host belongs to the path or query, not to credentials.
                      CredentialCase{"http://127.0.0.1/a@b.bin", "http://127.0.0.1/a@b.bin"},
                      CredentialCase{"http://127.0.0.1/x?to=a@b", "http://127.0.0.1/x?to=a@b"},
                      CredentialCase{"http://127.0.0.1:8080/a.bin", "http://127.0.0.1:8080/a.bin"},
                      CredentialCase{"not a link", "not a link"}));

}  // namespace
}  // namespace kavrin::engine
