/*
 * Tests the conversions between code page 936 text, UTF-16 units and UTF-16 bytes with the low
 * byte first. Reading bytes stops at the first zero unit, and writing adds a terminator only on
 * request. The last test joins both directions and expects the same units back.
 */
#include "text/utf16_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

// A u8 literal has char8_t elements, while Utf8ToGbk takes chars; the cast views the same bytes as
// char.
std::string G(std::u8string_view utf8) {
  return Utf8ToGbk(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

TEST(Utf16Text, RoundTripsProgramText) {
  std::string text = G(u8"中文ab");
  EXPECT_EQ(GbkToU16(text), u"中文ab");
  EXPECT_EQ(U16ToGbk(u"中文ab"), text);
  // The explicit length keeps the zero unit inside the input; the conversion ends there and drops
  // the "b".
  EXPECT_EQ(U16ToGbk(std::u16string(u"a\0b", 3)), "a");
}

struct UnitsCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  Bytes bytes;
  std::u16string units;
};

void PrintTo(const UnitsCase& c, std::ostream* os) {
  *os << c.name;
}

class Utf16UnitsTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(Utf16UnitsTest, ReadsLowByteFirstUpToTheFirstZeroUnit) {
  EXPECT_EQ(Utf16Units(GetParam().bytes), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16UnitsTest,
    ::testing::Values(UnitsCase{"empty", {}, u""},
                      UnitsCase{"low_byte_first", {0x2D, 0x4E, 0x41, 0x00}, u"\u4e2dA"},
                      UnitsCase{"stops_at_zero_unit", {0x41, 0, 0, 0, 0x42, 0}, u"A"},
                      // A zero byte is no zero unit: U+0100 has a zero low byte.
                      UnitsCase{"zero_low_byte_is_data", {0x00, 0x01, 0x41, 0}, u"\u0100A"},
                      UnitsCase{"odd_final_byte_ignored", {0x41, 0, 0x42}, u"A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Bytes, LowByteFirstWithTerminatorOnlyWhenAsked) {
  EXPECT_EQ(Utf16Bytes(u"\u4e2dA", false), (Bytes{0x2D, 0x4E, 0x41, 0x00}));
  EXPECT_EQ(Utf16Bytes(u"\u4e2dA", true), (Bytes{0x2D, 0x4E, 0x41, 0x00, 0, 0}));
  EXPECT_EQ(Utf16Bytes(u"", true), (Bytes{0, 0}));
  EXPECT_TRUE(Utf16Bytes(u"", false).empty());
}

TEST(Utf16Bytes, UnitsSurviveTheRoundTrip) {
  // Mixes units that have a 00 or FF byte with a surrogate pair. A zero unit would not survive,
  // since Utf16Units stops at it.
  const std::u16string units = u"\u00ff\u0100\uffff\xd83d\xde00z";
  EXPECT_EQ(Utf16Units(Utf16Bytes(units, false)), units);
}

}  // namespace
}  // namespace kavrin
