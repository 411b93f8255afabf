/*
 * Pins the byte layout of the parameter block that a TaskRequest is turned into. Texts arrive in
 * code page 936 and are stored as little-endian UTF-16 in fixed fields, each with room for a NUL;
 * flags become single bytes, and the remaining bytes are zero apart from two fixed values. A text
 * that does not fit yields the name of its field and an empty block. Offsets are written as plain
 * numbers here, so a change to the layout constants cannot shift the expectations along with the
 * code.
 */
#include "download/task_param_block.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "xldl_blocks.h"

namespace kavrin {
namespace {

// Byte ranges [begin, end) that hold nothing in any block.
const std::vector<std::pair<std::size_t, std::size_t>> kZeroRegions = {
    {0, 4},         {17052, 17572}, {18092, 18356}, {18357, 18360},
    {18361, 18364}, {18365, 18368}, {18369, 18372}, {18373, 26564}};

std::size_t NonZeroCount(const Bytes& block, std::size_t begin, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i)
    count += block[i] != 0;
  return count;
}

// The regions leave out the text fields, the three flag bytes and the two fixed bytes. A text
// running past its field or a flag written wider than one byte shows up here.
void ExpectZeroRegions(const Bytes& block) {
  for (const auto& [begin, end] : kZeroRegions) {
    EXPECT_EQ(NonZeroCount(block, begin, end), 0u) << "region " << begin << ".." << end;
  }
}

// The size check does not end the test, so a block of the wrong size is replaced by a zeroed one
// of full length. The callers index by fixed offsets and would otherwise read past its end.
Bytes BuildFitting(const TaskRequest& request) {
  TaskParamBlockResult result = BuildTaskParamBlock(request);
  EXPECT_FALSE(result.fieldTooLong.has_value());
  EXPECT_EQ(result.block.size(), std::size_t{XL_PARAM_SIZE});
  if (result.block.size() != XL_PARAM_SIZE)
    result.block.assign(XL_PARAM_SIZE, 0);
  // A member of a local object is not moved implicitly on return; without the move the whole block
  // would be copied.
  return std::move(result.block);
}

TEST(BuildTaskParamBlock, FreshRequestHasOnlyTheTwoFixedBytes) {
  const Bytes block = BuildFitting(TaskRequest{});
  EXPECT_EQ(block.size(), 26564u);
  EXPECT_EQ(NonZeroCount(block, 0, block.size()), 2u);
  EXPECT_EQ(block[18360], 5);
  EXPECT_EQ(block[18372], 1);
}

TEST(BuildTaskParamBlock, UrlStandsAsUtf16WithItsNulFromOffsetFour) {
  TaskRequest request;
  request.url = "http://a/b";  // ten characters
  const Bytes block = BuildFitting(request);
  for (std::size_t i = 0; i < request.url.size(); ++i) {
    EXPECT_EQ(block[4 + 2 * i], static_cast<std::uint8_t>(request.url[i]));
    EXPECT_EQ(block[5 + 2 * i], 0);
  }
  // Offsets 4 to 23 hold the text, 24 and 25 its NUL, the rest of the field zero.
  EXPECT_EQ(NonZeroCount(block, 24, 4172), 0u);
  EXPECT_EQ(NonZeroCount(block, 4, 24), 10u);
  ExpectZeroRegions(block);
}

// The bytes D6 D0 are U+4E2D in code page 936 and are stored low byte first, as 2D 4E. One short
// text per field is enough to show that no field starts early or late.
TEST(BuildTaskParamBlock, EveryFieldStartsAtItsOffset) {
  TaskRequest request;
  request.url = "u";
  request.text2 = "r";
  request.text3 = "c";
  request.fileName = "\xd6\xd0";  // one Chinese character, U+4E2D
  request.saveFolder = "/s";
  const Bytes block = BuildFitting(request);
  EXPECT_EQ(block[4], 'u');
  EXPECT_EQ(block[4172], 'r');
  EXPECT_EQ(block[8340], 'c');
  EXPECT_EQ(block[16532], 0x2d);
  EXPECT_EQ(block[16533], 0x4e);
  EXPECT_EQ(NonZeroCount(block, 16534, 17052), 0u);
  EXPECT_EQ(block[17572], '/');
  EXPECT_EQ(block[17574], 's');
  ExpectZeroRegions(block);
}

struct FlagCase {
  std::int32_t value;
  std::uint8_t expected;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << "value " << c.value;
}

class FlagBytes : public testing::TestWithParam<FlagCase> {};

// Only the value 1 sets the byte. 2 and -1 would pass a test for non-zero, and 257 is 0x101, which
// would become 1 if it were cut to its low byte.
TEST_P(FlagBytes, OneOnlyForExactlyOne) {
  const FlagCase& c = GetParam();
  for (auto [member, offset] :
       {std::pair{&TaskRequest::flag1, 18356}, std::pair{&TaskRequest::flag2, 18364},
        std::pair{&TaskRequest::flag3, 18368}}) {
    TaskRequest request;
    request.*member = c.value;
    const Bytes block = BuildFitting(request);
    EXPECT_EQ(block[static_cast<std::size_t>(offset)], c.expected) << "offset " << offset;
    // The two fixed bytes are always there, so a set flag makes three non-zero bytes and a cleared
    // one leaves two.
    EXPECT_EQ(NonZeroCount(block, 0, block.size()), 2u + c.expected);
    ExpectZeroRegions(block);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, FlagBytes,
                         testing::Values(FlagCase{1, 1}, FlagCase{0, 0}, FlagCase{2, 0},
                                         FlagCase{-1, 0}, FlagCase{257, 0},
                                         FlagCase{INT32_MIN, 0}));

// The last character stands at 16532 + 2 * 258 = 17048 and the NUL takes 17050 and 17051, the
// final two bytes of the field.
TEST(BuildTaskParamBlock, FileNameOf259UnitsFillsItsField) {
  TaskRequest request;
  request.fileName = std::string(259, 'n');
  request.saveFolder = "/d";
  const Bytes block = BuildFitting(request);
  EXPECT_EQ(block[16532 + 2 * 258], 'n');
  EXPECT_EQ(block[17050], 0);  // its NUL
  EXPECT_EQ(block[17051], 0);
  EXPECT_EQ(block[17052], 0);
  EXPECT_EQ(block[17572], '/');
  ExpectZeroRegions(block);
}

// The member pointer lets one test body fill whichever text the case names.
struct TooLongCase {
  TaskField field;
  std::string TaskRequest::*member;
  std::size_t capacity;  // UTF-16 units before the NUL
};

void PrintTo(const TooLongCase& c, std::ostream* os) {
  *os << "field " << static_cast<int>(c.field) << " capacity " << c.capacity;
}

class FieldCapacity : public testing::TestWithParam<TooLongCase> {};

// A capacity is the field's width in units less one for the NUL: the name's field runs from 16532
// to 17052, which is 520 bytes or 260 units, so 259 remain.
TEST_P(FieldCapacity, FullTextFitsOneMoreIsRefused) {
  const TooLongCase& c = GetParam();
  TaskRequest request;
  request.*(c.member) = std::string(c.capacity, 'x');
  EXPECT_FALSE(BuildTaskParamBlock(request).fieldTooLong.has_value());

  request.*(c.member) = std::string(c.capacity + 1, 'x');
  const TaskParamBlockResult refused = BuildTaskParamBlock(request);
  ASSERT_TRUE(refused.fieldTooLong.has_value());
  EXPECT_EQ(*refused.fieldTooLong, c.field);
  // The empty block keeps a caller from passing on a partly filled one.
  EXPECT_TRUE(refused.block.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCapacity,
    testing::Values(TooLongCase{TaskField::url, &TaskRequest::url, 2083},
                    TooLongCase{TaskField::text2, &TaskRequest::text2, 2083},
                    TooLongCase{TaskField::text3, &TaskRequest::text3, 4095},
                    TooLongCase{TaskField::fileName, &TaskRequest::fileName, 259},
                    TooLongCase{TaskField::saveFolder, &TaskRequest::saveFolder, 259}));

// Counted in bytes, this name would be 518 long and refused. One more character makes 260 units,
// which leaves no room for the NUL.
TEST(BuildTaskParamBlock, CapacityCountsUtf16UnitsNotBytes) {
  TaskRequest request;
  // 259 Chinese characters: 518 bytes of code page 936, 259 UTF-16 units.
  std::string name;
  for (int i = 0; i < 259; ++i)
    name += "\xd6\xd0";
  request.fileName = name;
  const Bytes block = BuildFitting(request);
  EXPECT_EQ(block[17048], 0x2d);
  EXPECT_EQ(block[17049], 0x4e);
  EXPECT_EQ(block[17050], 0);

  request.fileName += "\xd6\xd0";
  EXPECT_EQ(BuildTaskParamBlock(request).fieldTooLong, TaskField::fileName);
}

// Both texts are over their limits, 3000 against 2083 and 300 against 259, but a single field is
// reported. The folder is named only once the URL fits.
TEST(BuildTaskParamBlock, NamesTheFirstFieldThatDoesNotFit) {
  TaskRequest request;
  request.url = std::string(3000, 'u');
  request.saveFolder = std::string(300, 's');
  EXPECT_EQ(BuildTaskParamBlock(request).fieldTooLong, TaskField::url);
  request.url = "http://a/";
  EXPECT_EQ(BuildTaskParamBlock(request).fieldTooLong, TaskField::saveFolder);
}

}  // namespace
}  // namespace kavrin
