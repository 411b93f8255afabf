/*
 * Checks the rules that decide whether a server's answer may be used for a download. The first
 * tables cover the parts, parsing Content-Range and comparing validators; the next two combine
 * them, CheckProbeAnswer for an answer that may still teach the file's size and CheckSegmentAnswer
 * for a piece of a file already known. The last tables cover ranges that were compressed on their
 * own and redirects. Builders make answers that match the known files by default, so a row changes
 * just what it is about.
 */
#include "response_checks.h"

#include <gtest/gtest.h>

namespace kavrin::engine {
namespace {

// Works for every case struct with a name member. GoogleTest accepts only unique names of letters,
// digits and underscores here.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

struct RangeCase {
  const char* name;
  std::string value;
  std::optional<ContentRange> parsed;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

// Total takes part as well, so an unknown total (-1) equals only another unknown one.
bool operator==(const ContentRange& a, const ContentRange& b) {
  return a.first == b.first && a.last == b.last && a.total == b.total;
}

class ContentRangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ContentRangeTable, Parses) {
  auto got = ParseContentRange(GetParam().value);
  // Stops the test when only one side has a value; after this line a parsed result means the
  // expected one can be dereferenced too.
  ASSERT_EQ(got.has_value(), GetParam().parsed.has_value());
  if (got) {
    // The operator== above sits in the unnamed namespace, where argument-dependent lookup from
    // inside GoogleTest does not search, so EXPECT_EQ would not find it. The comparison is made
    // here and the fields are printed by hand.
    EXPECT_TRUE(*got == *GetParam().parsed) << got->first << "-" << got->last << "/" << got->total;
  }
}

// Both ends are inclusive, so the last byte is at most total - 1: 0-99/100 is accepted and
// 0-100/100 is not. A total of "*" becomes -1. The Huge row uses the largest signed 64-bit number
// as its total and must still parse, while a total that does not fit must give no value and not a
// wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentRangeTable,
    ::testing::Values(RangeCase{"Whole", "bytes 0-99/100", ContentRange{0, 99, 100}},
                      RangeCase{"Middle", "bytes 10-19/100", ContentRange{10, 19, 100}},
                      RangeCase{"OneByte", "bytes 5-5/6", ContentRange{5, 5, 6}},
                      RangeCase{"UnknownTotal", "bytes 7-9/*", ContentRange{7, 9, -1}},
                      RangeCase{"Huge", "bytes 0-9223372036854775806/9223372036854775807",
                                ContentRange{0, 9223372036854775806, 9223372036854775807}},
                      RangeCase{"LastBeyondTotal", "bytes 0-100/100", std::nullopt},
                      RangeCase{"LastBeforeFirst", "bytes 9-8/100", std::nullopt},
                      RangeCase{"Unsatisfied", "bytes */100", std::nullopt},
                      RangeCase{"OtherUnit", "items 0-1/2", std::nullopt},
                      RangeCase{"NoUnitBlank", "bytes0-1/2", std::nullopt},
                      RangeCase{"Negative", "bytes -1-5/10", std::nullopt},
                      RangeCase{"Overflow", "bytes 0-1/99999999999999999999", std::nullopt},
                      RangeCase{"TrailingJunk", "bytes 0-1/2x", std::nullopt},
                      RangeCase{"Blanks", "bytes 0 - 1/2", std::nullopt},
                      RangeCase{"SlashFirst", "bytes 0/5-9", std::nullopt},
                      RangeCase{"Empty", "", std::nullopt}),
    CaseName<RangeCase>);

TEST(ResponseChecks, StrongEtagDropsWeakOnes) {
  EXPECT_EQ(StrongEtag("\"a\""), "\"a\"");
  // A weak tag does not promise identical bytes, so it is turned into the empty string, the same
  // as having no tag.
  EXPECT_EQ(StrongEtag("W/\"a\""), "");
  EXPECT_EQ(StrongEtag(""), "");
}

struct AgreeCase {
  const char* name;
  Validators known;
  Validators seen;
  bool agree;
};

void PrintTo(const AgreeCase& c, std::ostream* os) {
  *os << c.name;
}

class ValidatorsTable : public ::testing::TestWithParam<AgreeCase> {};

// Agreement here only means that nothing contradicts: a side with no validators at all agrees with
// anything. Resuming asks for more, see the probe table.
TEST_P(ValidatorsTable, Agree) {
  EXPECT_EQ(ValidatorsAgree(GetParam().known, GetParam().seen), GetParam().agree);
}

const std::string kMon = "Mon, 01 Jan 2024 00:00:00 GMT";
const std::string kTue = "Tue, 02 Jan 2024 00:00:00 GMT";

// If both sides have an ETag it alone decides: SameEtag agrees although the dates differ, and
// OtherEtag disagrees although they are equal. If one side lacks it, the dates are compared, so
// EtagOnOneSideDatesDiffer is false.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorsTable,
    ::testing::Values(AgreeCase{"SameEtag", {"\"a\"", kMon}, {"\"a\"", kTue}, true},
                      AgreeCase{"OtherEtag", {"\"a\"", kMon}, {"\"b\"", kMon}, false},
                      AgreeCase{"SameDateNoEtag", {"", kMon}, {"", kMon}, true},
                      AgreeCase{"OtherDateNoEtag", {"", kMon}, {"", kTue}, false},
                      AgreeCase{"EtagOnOneSideDatesDiffer", {"\"a\"", kMon}, {"", kTue}, false},
                      AgreeCase{"NothingSeen", {"\"a\"", kMon}, {"", ""}, true},
                      AgreeCase{"NothingKnown", {"", ""}, {"\"b\"", kTue}, true}),
    CaseName<AgreeCase>);

// The default tag and date are those of kResuming and kLearned, so an answer passes the version
// check unless a row gives another tag. An empty tag still leaves the date in place.
Answer Range206(const std::string& range, const std::string& etag = "\"v1\"") {
  Answer a;
  a.status = 206;
  a.contentRange = range;
  a.validators = {etag, kMon};
  return a;
}

// A length of -1 stands for an answer without Content-Length.
Answer Whole200(std::int64_t length) {
  Answer a;
  a.status = 200;
  a.contentLength = length;
  a.validators = {"\"v1\"", kMon};
  return a;
}

// Sets neither range nor validators, so rows built with it are decided by the status, and for
// redirects by whether a location came along.
Answer Status(long status, bool location = false) {
  Answer a;
  a.status = status;
  a.hasLocation = location;
  return a;
}

// The validators stay those of Range206, so only the coding and the length can turn the verdict.
// The length is the number of bytes sent in the body, which need not equal the size of the range.
Answer Coded206(const std::string& range, std::int64_t length, const std::string& coding) {
  Answer a = Range206(range);
  a.contentLength = length;
  a.contentEncoding = coding;
  return a;
}

struct ProbeCase {
  const char* name;
  Asked asked;
  KnownFile known;
  Answer answer;
  ProbeVerdict expected;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

class ProbeTable : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTable, Verdict) {
  const auto& c = GetParam();
  ProbeVerdict got = CheckProbeAnswer(c.asked, c.known, c.answer);
  EXPECT_EQ(got.verdict, c.expected.verdict);
  // Size and range support are compared only for an accepted answer; the other rows name just a
  // verdict and leave the rest of ProbeVerdict at its defaults.
  if (c.expected.verdict == Verdict::None) {
    EXPECT_EQ(got.size, c.expected.size);
    EXPECT_EQ(got.ranges, c.expected.ranges);
  }
}

// In these requests the last byte is inclusive and -1 means up to the end of the file: {0, 2047}
// asks for 2048 bytes, and {100, 999} for the remaining 900 of a file of 1000.
const Asked kFromZero{0, -1, true};
const Asked kResumeAt100{100, 999, true};
const Asked kResumeOpen{100, -1, true};
const Asked kFirstChunk{0, 2047, true};
const KnownFile kFresh{};
const KnownFile kResuming{1000, {"\"v1\"", kMon}, true};
const KnownFile kResumingByDate{1000, {"", kMon}, true};
// With neither tag nor date, an equal size is no proof of the same version, so the row using this
// expects StartOver although the range fits exactly.
const KnownFile kResumingNoValidator{1000, {"", ""}, true};
// Size -1 is unknown. An answer may then supply the total, as 100-499/500 does with 500, or leave
// it unknown with "*"; the tag must still match.
const KnownFile kResumingUnknownSize{-1, {"\"v1\"", ""}, true};

// The same flaw has different results depending on the request. An open request answered with
// 0-99/1000 is a BadRange, as it should reach byte 999, while a first chunk with a wrong range is
// retried with an open range. A chunk that ends early because the file does, 0-999/1000 for
// 0-2047, is fine. Status 416 drops the range on a fresh file but starts over on a resumed one.
// ResumeEtagGone starts over although the dates match: a known tag must be seen again.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeTable,
    ::testing::Values(
        ProbeCase{"RangesShown",
                  kFromZero,
                  kFresh,
                  Range206("bytes 0-999/1000"),
                  {Verdict::None, 1000, true}},
        ProbeCase{"WholeBody", kFromZero, kFresh, Whole200(1000), {Verdict::None, 1000, false}},
        ProbeCase{"WholeBodyNoLength", kFromZero, kFresh, Whole200(-1), {Verdict::None, -1, false}},
        ProbeCase{"RangeUnknownTotal",
                  kFromZero,
                  kFresh,
                  Range206("bytes 0-9/*"),
                  {Verdict::None, -1, true}},
        ProbeCase{
            "RangeNotAsked", kFromZero, kFresh, Range206("bytes 1-999/1000"), {Verdict::BadRange}},
        ProbeCase{
            "RangeShort", kFromZero, kFresh, Range206("bytes 0-99/1000"), {Verdict::BadRange}},
        ProbeCase{"RangeGarbled", kFromZero, kFresh, Range206("bytes x"), {Verdict::BadRange}},
        ProbeCase{"ChunkOfLargerFile",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 0-2047/10000"),
                  {Verdict::None, 10000, true}},
        ProbeCase{"ChunkPastSmallFile",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 0-999/1000"),
                  {Verdict::None, 1000, true}},
        ProbeCase{"ChunkShort",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 0-99/10000"),
                  {Verdict::RetryOpenRange}},
        ProbeCase{"ChunkLonger",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 0-4095/10000"),
                  {Verdict::RetryOpenRange}},
        ProbeCase{"ChunkEndPastItsTotal",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 0-2047/1000"),
                  {Verdict::RetryOpenRange}},
        ProbeCase{"ChunkNotFromZero",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 5-2047/10000"),
                  {Verdict::RetryOpenRange}},
        ProbeCase{"ChunkSizeUnknown",
                  kFirstChunk,
                  kFresh,
                  Range206("bytes 0-2047/*"),
                  {Verdict::RetryOpenRange}},
        ProbeCase{"ChunkGotWholeBody",
                  kFirstChunk,
                  kFresh,
                  Whole200(10000),
                  {Verdict::None, 10000, false}},
        ProbeCase{"ChunkRefused", kFirstChunk, kFresh, Status(416), {Verdict::RetryNoRange}},
        ProbeCase{"RangeRefusedFresh", kFromZero, kFresh, Status(416), {Verdict::RetryNoRange}},
        ProbeCase{
            "RangeRefusedResuming", kResumeAt100, kResuming, Status(416), {Verdict::StartOver}},
        ProbeCase{"Redirect", kFromZero, kFresh, Status(302, true), {Verdict::Redirect}},
        ProbeCase{"RedirectNowhere", kFromZero, kFresh, Status(302, false), {Verdict::HttpError}},
        ProbeCase{"NotFound", kFromZero, kFresh, Status(404), {Verdict::HttpError}},
        ProbeCase{"ResumeSameVersion",
                  kResumeAt100,
                  kResuming,
                  Range206("bytes 100-999/1000"),
                  {Verdict::None, 1000, true}},
        ProbeCase{"ResumeOtherEtag",
                  kResumeAt100,
                  kResuming,
                  Range206("bytes 100-999/1000", "\"v2\""),
                  {Verdict::StartOver}},
        ProbeCase{"ResumeEtagGone",
                  kResumeAt100,
                  kResuming,
                  Range206("bytes 100-999/1000", ""),
                  {Verdict::StartOver}},
        ProbeCase{"ResumeOtherSize",
                  {100, 999, true},
                  kResuming,
                  Range206("bytes 100-999/2000"),
                  {Verdict::StartOver}},
        ProbeCase{"ResumeByDate",
                  kResumeAt100,
                  kResumingByDate,
                  Range206("bytes 100-999/1000", ""),
                  {Verdict::None, 1000, true}},
        ProbeCase{"ResumeWithoutValidator",
                  kResumeAt100,
                  kResumingNoValidator,
                  Range206("bytes 100-999/1000", ""),
                  {Verdict::StartOver}},
        ProbeCase{
            "ResumeGotWholeBody", kResumeAt100, kResuming, Whole200(1000), {Verdict::StartOver}},
        ProbeCase{"ResumeUnknownSizeLearnsIt",
                  kResumeOpen,
                  kResumingUnknownSize,
                  Range206("bytes 100-499/500"),
                  {Verdict::None, 500, true}},
        ProbeCase{"ResumeUnknownSizeStill",
                  kResumeOpen,
                  kResumingUnknownSize,
                  Range206("bytes 100-120/*"),
                  {Verdict::None, -1, true}},
        ProbeCase{"ChunkCompressedAlone",
                  kFirstChunk,
                  kFresh,
                  Coded206("bytes 0-2047/10000", 900, "gzip"),
                  {Verdict::RetryNoRange}},
        ProbeCase{"ChunkOfStoredGzip",
                  kFirstChunk,
                  kFresh,
                  Coded206("bytes 0-2047/10000", 2048, "gzip"),
                  {Verdict::None, 10000, true}},
        ProbeCase{"ResumeCompressedAlone",
                  kResumeAt100,
                  kResuming,
                  Coded206("bytes 100-999/1000", -1, "gzip"),
                  {Verdict::StartOver}},
        ProbeCase{"ResumeUnknownSizeOtherEtag",
                  kResumeOpen,
                  kResumingUnknownSize,
                  Range206("bytes 100-499/500", "\"v2\""),
                  {Verdict::StartOver}}),
    CaseName<ProbeCase>);

// Expects a bare verdict: a segment belongs to a file that is already known, so there is no size
// to report back.
struct SegmentCase {
  const char* name;
  Asked asked;
  KnownFile known;
  Answer answer;
  Verdict expected;
};

void PrintTo(const SegmentCase& c, std::ostream* os) {
  *os << c.name;
}

class SegmentTable : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentTable, Verdict) {
  const auto& c = GetParam();
  EXPECT_EQ(CheckSegmentAnswer(c.asked, c.known, c.answer), c.expected);
}

// Unlike the kResuming files these have the last flag false; size and validators are the same as
// in kResuming and kResumingByDate.
const KnownFile kLearned{1000, {"\"v1\"", kMon}, false};
const KnownFile kLearnedByDate{1000, {"", kMon}, false};
// Bytes 500 to 749 inclusive, which makes 250 bytes; the compression rows compare their body
// length with this number.
const Asked kPiece{500, 749, true};
const Asked kOpenEnd{100, -1, true};

// Drops the tag so that the date is the only validator left to compare with kLearnedByDate.
Answer DateOnly206(const std::string& range, const std::string& date) {
  Answer a = Range206(range, "");
  a.validators.lastModified = date;
  return a;
}

// A request past the end is measured against the file: for 500-1499 of 1000 bytes the answer must
// end at 999, so 500-999 fits and 500-749 is cut short. A wrong range of the right file is a
// BadRange, but another total, tag or date means another file and starts over, even if the range
// itself fits. A 200 also starts over, because its body begins at byte 0 and not at the piece.
INSTANTIATE_TEST_SUITE_P(
    Table, SegmentTable,
    ::testing::Values(
        SegmentCase{"Fits", kPiece, kLearned, Range206("bytes 500-749/1000"), Verdict::None},
        SegmentCase{"OffByOne", kPiece, kLearned, Range206("bytes 501-749/1000"),
                    Verdict::BadRange},
        SegmentCase{"Longer", kPiece, kLearned, Range206("bytes 500-999/1000"), Verdict::BadRange},
        SegmentCase{"PastTheEndClipped",
                    {500, 1499, true},
                    kLearned,
                    Range206("bytes 500-999/1000"),
                    Verdict::None},
        SegmentCase{"PastTheEndCutShort",
                    {500, 1499, true},
                    kLearned,
                    Range206("bytes 500-749/1000"),
                    Verdict::BadRange},
        SegmentCase{"NoContentRange", kPiece, kLearned, Range206(""), Verdict::BadRange},
        SegmentCase{"WholeBody", kPiece, kLearned, Whole200(1000), Verdict::StartOver},
        SegmentCase{"OtherSize", kPiece, kLearned, Range206("bytes 500-749/2000"),
                    Verdict::StartOver},
        SegmentCase{"MirrorWithOtherEtag", kPiece, kLearned,
                    Range206("bytes 500-749/1000", "\"m2\""), Verdict::StartOver},
        SegmentCase{"MirrorWithOtherDate", kPiece, kLearnedByDate,
                    DateOnly206("bytes 500-749/1000", kTue), Verdict::StartOver},
        SegmentCase{"SameDate", kPiece, kLearnedByDate, DateOnly206("bytes 500-749/1000", kMon),
                    Verdict::None},
        SegmentCase{"Throttled", kPiece, kLearned, Status(503), Verdict::HttpError},
        SegmentCase{"Redirect", kPiece, kLearned, Status(307, true), Verdict::Redirect},
        SegmentCase{"CompressedAlone", kPiece, kLearned,
                    Coded206("bytes 500-749/1000", 120, "gzip"), Verdict::StartOver},
        SegmentCase{"SliceOfStoredGzip", kPiece, kLearned,
                    Coded206("bytes 500-749/1000", 250, "gzip"), Verdict::None},
        SegmentCase{"OpenEndUnknownSize", kOpenEnd, kResumingUnknownSize,
                    Range206("bytes 100-150/*"), Verdict::None}),
    CaseName<SegmentCase>);

// The field alone is true if the server compressed just this range, so that its bytes are not a
// slice of the file and cannot be written at the range's offset.
struct CodedCase {
  const char* name;
  Answer answer;
  bool alone;
};

void PrintTo(const CodedCase& c, std::ostream* os) {
  *os << c.name;
}

class CodedRangeTable : public ::testing::TestWithParam<CodedCase> {};

TEST_P(CodedRangeTable, RangeCodedAlone) {
  EXPECT_EQ(RangeCodedAlone(GetParam().answer), GetParam().alone);
}

// The test is whether the body is as long as the range. For 0-99, 100 bytes marked gzip are a
// slice of a file stored compressed, while 37 bytes were compressed on their own. If the length or
// the range cannot be read, a coded answer counts as coded alone, since nothing shows otherwise.
// "Identity" is no coding, in any case of letters, and a 200 has no range to be coded.
INSTANTIATE_TEST_SUITE_P(
    Table, CodedRangeTable,
    ::testing::Values(CodedCase{"Plain", Coded206("bytes 0-99/1000", 100, ""), false},
                      CodedCase{"Identity", Coded206("bytes 0-99/1000", 100, "Identity"), false},
                      CodedCase{"SliceOfStoredGzip", Coded206("bytes 0-99/1000", 100, "gzip"),
                                false},
                      CodedCase{"GzipShorter", Coded206("bytes 0-99/1000", 37, "gzip"), true},
                      CodedCase{"GzipNoLength", Coded206("bytes 0-99/1000", -1, "GZIP"), true},
                      CodedCase{"PlainNoLength", Coded206("bytes 0-99/1000", -1, ""), false},
                      CodedCase{"GzipBadRange", Coded206("bytes x", 100, "br"), true},
                      CodedCase{"WholeBodyGzip",
                                [] {
                                  // Only this row needs a coded 200, so it is built in place by a
                                  // lambda that is called at once.
                                  Answer a = Whole200(37);
                                  a.contentEncoding = "gzip";
                                  return a;
                                }(),
                                false}),
    CaseName<CodedCase>);

// The verdict depends on the schemes of both links and on hops; the last two rows keep the link
// the same and change only hops.
struct RedirectCase {
  const char* name;
  std::string from;
  std::string to;
  int hops;
  RedirectVerdict expected;
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
  *os << c.name;
}

class RedirectTable : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectTable, Verdict) {
  const auto& c = GetParam();
  EXPECT_EQ(CheckRedirect(c.from, c.to, c.hops), c.expected);
}

// Leaving https for http or ftp is a Downgrade, while https to ftps is followed. Schemes are
// compared without regard to case. A scheme that is not supported is reported as such even when
// coming from https, as the gopher row shows. The limit is taken from kMaxRedirects, so the two
// rows around it follow a change: the count just below it is still followed, the count equal to it
// is TooMany.
INSTANTIATE_TEST_SUITE_P(
    Table, RedirectTable,
    ::testing::Values(
        RedirectCase{"HttpToHttp", "http://a.test/", "http://b.test/f", 0, RedirectVerdict::Follow},
        RedirectCase{"HttpToHttps", "http://a.test/", "https://a.test/f", 0,
                     RedirectVerdict::Follow},
        RedirectCase{"HttpsToHttps", "https://a.test/", "https://b.test/f", 3,
                     RedirectVerdict::Follow},
        RedirectCase{"HttpsToFtps", "https://a.test/", "ftps://b.test/f", 0,
                     RedirectVerdict::Follow},
        RedirectCase{"HttpsToHttp", "https://a.test/", "http://a.test/f", 0,
                     RedirectVerdict::Downgrade},
        RedirectCase{"HttpsToFtp", "https://a.test/", "ftp://a.test/f", 0,
                     RedirectVerdict::Downgrade},
        RedirectCase{"UpperCaseHttp", "HTTPS://a.test/", "HTTP://a.test/f", 0,
                     RedirectVerdict::Downgrade},
        RedirectCase{"ToFile", "http://a.test/", "file:///etc/passwd", 0,
                     RedirectVerdict::Unsupported},
        RedirectCase{"ToOtherScheme", "https://a.test/", "gopher://a.test/", 0,
                     RedirectVerdict::Unsupported},
        RedirectCase{"ToNothing", "http://a.test/", "", 0, RedirectVerdict::Unsupported},
        RedirectCase{"LastAllowedHop", "http://a.test/", "http://a.test/", kMaxRedirects - 1,
                     RedirectVerdict::Follow},
        RedirectCase{"OneHopTooMany", "http://a.test/", "http://a.test/", kMaxRedirects,
                     RedirectVerdict::TooMany}),
    CaseName<RedirectCase>);

}  // namespace
}  // namespace kavrin::engine
