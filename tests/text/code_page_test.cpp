#include "text/code_page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kavrin {
namespace {

Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int value : values)
    out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

// UTF-16LE bytes of code units, without terminator.
Bytes Units(std::u16string_view units) {
  Bytes out;
  for (char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

TEST(GbkToUtf16, AppendsTerminatorUnlessDropped) {
  EXPECT_EQ(GbkToUtf16("A"), B({0x41, 0, 0, 0}));
  EXPECT_EQ(GbkToUtf16("A", true), B({0x41, 0}));
  // D6 D0 is U+4E2D.
  EXPECT_EQ(GbkToUtf16("\xd6\xd0"), B({0x2d, 0x4e, 0, 0}));
  EXPECT_EQ(GbkToUtf16(""), Bytes{});
  EXPECT_EQ(GbkToUtf16("", true), Bytes{});
}

TEST(GbkToUtf16, StopsAtFirstZeroByte) {
  EXPECT_EQ(GbkToUtf16(std::string("A\0B", 3)), B({0x41, 0, 0, 0}));
  EXPECT_EQ(GbkToUtf16(std::string("\0B", 2)), Bytes{});
}

// What stands in for invalid input and for a character code page 936 lacks
// is the platform converter's own, and the program keeps it: ICU on Linux,
// MultiByteToWideChar and WideCharToMultiByte on Windows. Rows where the two
// differ give both results and say why.
#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

struct DecodeRow {
  std::string input;
  Bytes onLinux;
  Bytes onWindows;
};

TEST(GbkToUtf16, InvalidBytesBecomeThePlatformsReplacement) {
  const DecodeRow rows[] = {
      // 81 is a lead byte, 20 no trail byte. ICU replaces the lead byte alone
      // and the space survives; Windows takes the pair as one bad character.
      {"\x81 A", B({0xfd, 0xff, 0x20, 0, 0x41, 0, 0, 0}), B({0x3f, 0, 0x41, 0, 0, 0})},
      // A lead byte with nothing behind it: U+FFFD from ICU, '?' from Windows.
      {"A\xb0", B({0x41, 0, 0xfd, 0xff, 0, 0}), B({0x41, 0, 0x3f, 0, 0, 0})},
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.input));
    EXPECT_EQ(GbkToUtf16(row.input), kOnWindows ? row.onWindows : row.onLinux);
  }
}

struct EncodeRow {
  std::u16string input;
  std::string onLinux;
  std::string onWindows;
};

TEST(Utf16ToGbk, CharactersThePageLacksBecomeThePlatformsDefault) {
  const EncodeRow rows[] = {
      // No best fit in ICU's table; Windows writes a look-alike, here the
      // small letter (A8 A6 is U+00E9).
      {u"A\u00c9B", "A?B", "A\xa8\xa6"
                                      "B"},
      {u"x\u00b2", "x?", "x2"},
      // Invisible characters: ICU leaves them out; Windows writes a hyphen
      // for the soft hyphen and '?' for the zero-width space.
      {u"a\u00adb", "ab", "a-b"},
      {u"a\u200bb", "ab", "a?b"},
  };
  for (const EncodeRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(Units(row.input)));
    const std::string& expected = kOnWindows ? row.onWindows : row.onLinux;
    EXPECT_EQ(Utf16ToGbk(Units(row.input)), expected);
    EXPECT_EQ(Utf16ToMultiByte(Units(row.input), kCodePageGbk), expected);
  }
}

TEST(CodePage936, EuroSignBothWays) {
  EXPECT_EQ(GbkToUtf16("\x80"), B({0xac, 0x20, 0, 0}));
  EXPECT_EQ(Utf16ToGbk(B({0xac, 0x20})), "\x80");
  EXPECT_EQ(Utf8ToGbk("\xe2\x82\xac"), "\x80");
}

struct Utf16Case {
  Bytes input;
  std::string expected;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
  *os << "utf16le";
  for (std::uint8_t byte : c.input)
    *os << ' ' << std::hex << int{byte};
}

class Utf16ToGbkTable : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToGbkTable, Converts) {
  EXPECT_EQ(Utf16ToGbk(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16ToGbkTable,
                         testing::Values(
                             // Stops at the first terminator.
                             Utf16Case{B({0x41, 0, 0, 0, 0x42, 0}), "A"},
                             // No terminator: every unit.
                             Utf16Case{B({0x41, 0, 0x42, 0}), "AB"},
                             // An odd final byte is ignored.
                             Utf16Case{B({0x41, 0, 0x42}), "A"}, Utf16Case{Bytes{}, ""},
                             Utf16Case{B({0, 0}), ""}, Utf16Case{B({0x2d, 0x4e}), "\xd6\xd0"},
                             // e + combining acute composes to U+00E9, which 936 has (A8 A6).
                             Utf16Case{Units(u"e\u0301x"), "\xa8\xa6x"},
                             // u + combining diaeresis: U+00FC, A8 B9.
                             Utf16Case{Units(u"u\u0308"), "\xa8\xb9"},
                             // a + tilde composes to U+00E3, which 936 lacks: kept apart, the mark
                             // becomes the default character.
                             Utf16Case{Units(u"a\u0303"), "a?"},
                             // Unmappable characters become '?', the rest converts.
                             Utf16Case{Units(u"A\u00e3B"), "A?B"},
                             // A lone surrogate is invalid input.
                             Utf16Case{Units(u"A\xd800"
                                             u"B"),
                                       "A?B"},
                             // Compatibility ideograph U+F92C keeps its own bytes FD 9C instead of
                             // becoming U+90DE (E0 4F).
                             Utf16Case{Units(u"\uf92c"), "\xfd\x9c"}));

TEST(Utf16ToMultiByte, ConvertsWithoutComposition) {
  EXPECT_EQ(Utf16ToMultiByte(Units(u"e\u0301"), kCodePageGbk), "e?");
  EXPECT_EQ(Utf16ToMultiByte(B({0x2d, 0x4e, 0, 0, 0x41, 0}), kCodePageUtf8), "\xe4\xb8\xad");
  EXPECT_EQ(Utf16ToMultiByte(B({0x41, 0, 0x42}), kCodePageUtf8), "A");
  EXPECT_EQ(Utf16ToMultiByte(Bytes{}), "");
  // The default page is 936.
  EXPECT_EQ(Utf16ToMultiByte(B({0x2d, 0x4e})), "\xd6\xd0");
}

TEST(MultiByteToUtf16, DecodesUtf8ByDefault) {
  EXPECT_EQ(MultiByteToUtf16("\xe4\xb8\xad"
                             "A"),
            B({0x2d, 0x4e, 0x41, 0, 0, 0}));
  // A character beyond the BMP gives a surrogate pair.
  EXPECT_EQ(MultiByteToUtf16("\xf0\xa0\x80\x80"), B({0x40, 0xd8, 0x00, 0xdc, 0, 0}));
  EXPECT_EQ(MultiByteToUtf16(""), Bytes{});
  EXPECT_EQ(MultiByteToUtf16("\xd6\xd0", kCodePageGbk), GbkToUtf16("\xd6\xd0"));
}

TEST(Utf8ToGbk, ConvertsValidText) {
  EXPECT_EQ(Utf8ToGbk("\xe4\xb8\xad"
                      "A"),
            "\xd6\xd0"
            "A");
}

TEST(Utf8ToGbk, InvalidSequencesBecomeReplacementRestConverts) {
  EXPECT_EQ(MultiByteToUtf16("A\xff"
                             "B"),
            B({0x41, 0, 0xfd, 0xff, 0x42, 0, 0, 0}));
  // U+FFFD has no 936 form, so it arrives as the default character.
  EXPECT_EQ(Utf8ToGbk("A\xff"
                      "B"),
            "A?B");
  // A cut-off three-byte sequence before valid text.
  EXPECT_EQ(Utf8ToGbk("\xe4\xb8"
                      "A\xe4\xb8\xad"),
            "?A\xd6\xd0");
  EXPECT_EQ(Utf8ToGbk(""), "");
}

TEST(CodePage936, LongTextRoundTripsUnchanged) {
  // 3,000 characters: CJK ideographs with an ASCII letter every tenth place
  // and the compatibility ideograph FD 9C.
  std::u16string units;
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 == 9) {
      units.push_back(static_cast<char16_t>(u'a' + i % 26));
    } else if (i == 1500) {
      units.push_back(u'\uf92c');
    } else {
      units.push_back(static_cast<char16_t>(0x4e00 + i));
    }
  }
  const std::string gbk = Utf16ToGbk(Units(units));
  ASSERT_EQ(gbk.size(), 300u + 2700u * 2u);
  ASSERT_EQ(gbk.find('?'), std::string::npos);

  const Bytes wide = GbkToUtf16(gbk);
  Bytes expected = Units(units);
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(wide, expected);
  EXPECT_EQ(Utf16ToGbk(wide), gbk);
}

}  // namespace
}  // namespace kavrin
