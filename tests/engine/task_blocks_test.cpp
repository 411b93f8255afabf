/*
 * Checks the byte layouts through which tasks are described and reported, and the rules for naming
 * files. Parameter blocks are built by hand in a zeroed buffer and parsed; info blocks are written
 * over a buffer of 0xEE and read back at fixed offsets, so stray writes show up. The naming tests
 * work at the 255-byte limit of one path component, where numbers and suffixes only fit if the
 * name itself gives way.
 */
#include "task_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "file_naming.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

// Stores each UTF-16 unit low byte first and adds no zero unit. The text ends only because the
// caller's buffer was zeroed, and the caller must leave room for two bytes per unit.
void PutText(std::vector<std::uint8_t>& b, int offset, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    b[offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    b[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

TEST(TaskParamBlock, ReadsTextsAndFlags) {
  std::vector<std::uint8_t> b(XL_PARAM_SIZE, 0);
  PutText(b, XL_PARAM_URL, u"http://h/x");
  PutText(b, XL_PARAM_TEXT2, u"http://ref/");
  PutText(b, XL_PARAM_TEXT3, u"a=1; b=2");
  PutText(b, XL_PARAM_FILE_NAME, u"\u4e2d.bin");
  PutText(b, XL_PARAM_SAVE_FOLDER, u"/tmp/d");
  b[XL_PARAM_FIXED_5] = 5;
  b[XL_PARAM_FIXED_1] = 1;
  b[XL_PARAM_FLAG2] = 1;
  b[XL_PARAM_FLAG3] = 2;  // only exactly 1 counts
  auto p = ParseTaskParamBlock(b.data());
  EXPECT_EQ(p.url, u"http://h/x");
  EXPECT_EQ(p.referer, u"http://ref/");
  EXPECT_EQ(p.cookie, u"a=1; b=2");
  EXPECT_EQ(p.fileName, u"\u4e2d.bin");
  EXPECT_EQ(p.saveFolder, u"/tmp/d");
  EXPECT_FALSE(p.oneConnection);
  EXPECT_TRUE(p.overwrite);
  EXPECT_FALSE(p.startOver);
}

TEST(TaskParamBlock, TextWithoutZeroStopsAtItsFieldWidth) {
  std::vector<std::uint8_t> b(XL_PARAM_SIZE, 0);
  // File name field full of 'a' with no zero; the next field holds "zz".
  PutText(b, XL_PARAM_FILE_NAME, std::u16string(XL_PARAM_FILE_NAME_WIDTH / 2, u'a'));
  // A reader that looked only for a zero unit would run on into this text and return the name with
  // "zz" at its end. Widths are in bytes, hence the halving wherever units are counted.
  PutText(b, XL_PARAM_FILE_NAME + XL_PARAM_FILE_NAME_WIDTH, u"zz");
  PutText(b, XL_PARAM_URL, std::u16string(XL_PARAM_URL_WIDTH / 2, u'u'));
  PutText(b, XL_PARAM_TEXT2, u"r");
  auto p = ParseTaskParamBlock(b.data());
  EXPECT_EQ(p.fileName, std::u16string(XL_PARAM_FILE_NAME_WIDTH / 2, u'a'));
  EXPECT_EQ(p.url.size(), XL_PARAM_URL_WIDTH / 2u);
  EXPECT_EQ(p.referer, u"r");
}

TEST(TaskInfoBlock, WritesFieldsAtTheirOffsetsOnly) {
  // The filler is not zero, so a byte the writer cleared can be told from one it never touched.
  std::vector<std::uint8_t> b(XL_INFO_SIZE, 0xEE);
  TaskSnapshot s;
  s.status = 4;
  s.connections = 3;
  s.fileName = u"a (1).bin";
  // Every byte of this value differs, so a write that is cut to 32 bits or has its bytes in the
  // wrong order cannot pass.
  s.totalSize = 0x0102030405060708;
  s.downloadedSize = 77;
  s.fraction = 0.5f;
  s.errorCode = 14;
  s.httpStatus = 206;
  s.speed = 123456;
  s.retries = 2;
  s.maxConnections = 8;
  s.rangeSupported = true;
  WriteTaskInfoBlock(s, b.data());
  // Copying the bytes out avoids reading an integer through a pointer that may be misaligned in
  // the byte buffer.
  auto i32 = [&](int off) {
    std::int32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  };
  auto i64 = [&](int off) {
    std::int64_t v;
    std::memcpy(&v, b.data() + off, 8);
    return v;
  };
  EXPECT_EQ(i32(XL_INFO_STATUS), 4);
  EXPECT_EQ(i32(XL_INFO_CONNECTIONS), 3);
  EXPECT_EQ(b[8], 'a');
  EXPECT_EQ(b[9], 0);
  // The name has nine units, numbered 0 to 8, so its zero is unit 9, at byte 8 + 18 = 26.
  EXPECT_EQ(b[8 + 2 * 9], 0);  // the zero unit after "a (1).bin"
  // The name field is 260 units, or 520 bytes, from byte 8 to byte 527. Clearing all of it keeps
  // text from an earlier, longer name out of the block.
  EXPECT_EQ(b[8 + 519], 0);    // the rest of the name field is cleared
  EXPECT_EQ(b[528], 0xEE);     // between name and sizes: untouched
  EXPECT_EQ(i64(XL_INFO_TOTAL_SIZE), 0x0102030405060708);
  EXPECT_EQ(i64(XL_INFO_DOWNLOADED_SIZE), 77);
  float f;
  std::memcpy(&f, b.data() + XL_INFO_FRACTION, 4);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(i32(XL_INFO_ERROR_CODE), 14);
  EXPECT_EQ(i32(XL_INFO_HTTP_STATUS), 206);
  EXPECT_EQ(i32(XL_INFO_SPEED), 123456);
  EXPECT_EQ(i32(XL_INFO_RETRIES), 2);
  EXPECT_EQ(i32(XL_INFO_MAX_CONNECTIONS), 8);
  EXPECT_EQ(i32(XL_INFO_RANGE_SUPPORTED), 1);
  EXPECT_EQ(b[1080], 0xEE);  // gap after 1,076
  EXPECT_EQ(b[1168], 0xEE);  // after the last field
  EXPECT_EQ(b[XL_INFO_SIZE - 1], 0xEE);
}

TEST(TaskInfoBlock, LongNameIsCutToLeaveItsZero) {
  std::vector<std::uint8_t> b(XL_INFO_SIZE, 0xEE);
  TaskSnapshot s;
  s.fileName = std::u16string(400, u'n');
  WriteTaskInfoBlock(s, b.data());
  // Of the 400 units 259 are kept, numbers 0 to 258. Unit 259, the last of the field, is the zero,
  // and both of its bytes are checked.
  EXPECT_EQ(b[8 + 2 * 258], 'n');
  EXPECT_EQ(b[8 + 2 * 259], 0);
  EXPECT_EQ(b[8 + 2 * 259 + 1], 0);
}

struct NameCase {
  std::string name;
  int index;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the name and number instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name << " " << c.index;
}

class CandidateNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CandidateNames, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(CandidateName(GetParam().name, GetParam().index), GetParam().expected);
}

// Only the last extension counts, so "a.tar.gz" is split before ".gz". A leading dot starts no
// extension, which is why ".profile" gets its number at the end.
INSTANTIATE_TEST_SUITE_P(Table, CandidateNames,
                         ::testing::Values(NameCase{"a.bin", 0, "a.bin"},
                                           NameCase{"a.bin", 1, "a (1).bin"},
                                           NameCase{"a.tar.gz", 2, "a.tar (2).gz"},
                                           NameCase{"README", 3, "README (3)"},
                                           NameCase{".profile", 1, ".profile (1)"}));

// Free names of a name at the file system's limit still fit one component.
TEST(FileNames, CandidatesOfTheLongestNameFit) {
  const std::string stem(251, 'a');
  const std::string longest = stem + ".bin";
  ASSERT_EQ(longest.size(), kNameMax);
  EXPECT_EQ(CandidateName(longest, 0), longest);
  // The stem pays for the number: 247 + 4 for " (1)" + 4 for ".bin" is 255. With the two-digit
  // number below, one more byte goes: 246 + 5 + 4.
  EXPECT_EQ(CandidateName(longest, 1), std::string(247, 'a') + " (1).bin");
  EXPECT_EQ(CandidateName(longest, 12), std::string(246, 'a') + " (12).bin");
  // Two-byte characters are never cut in half.
  std::string wide;
  for (int i = 0; i < 125; ++i)
    wide += "\xc3\xa9";  // é
  wide += ".bin";        // 254 bytes
  // With its number the name would be 258 bytes. Dropping just three would split a character, so a
  // fourth has to go, leaving 123 whole characters and 254 bytes in all.
  const std::string cand = CandidateName(wide, 1);
  EXPECT_LE(cand.size(), kNameMax);
  EXPECT_TRUE(cand.ends_with("\xc3\xa9 (1).bin")) << cand;
  // An extension too long to keep with a number goes.
  const std::string dotted = "a." + std::string(253, 'x');
  // The extension with its dot is 254 bytes, which leaves no room for a stem and a number. The
  // whole name is then cut like a stem, to 251 bytes plus " (1)".
  EXPECT_EQ(CandidateName(dotted, 1).size(), kNameMax);
  EXPECT_TRUE(CandidateName(dotted, 1).ends_with(" (1)"));
}

struct SideCase {
  std::size_t nameSize;
  std::string_view suffix;
};

void PrintTo(const SideCase& c, std::ostream* os) {
  *os << c.nameSize << " " << c.suffix;
}

class SideNames : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideNames, FitOneComponentAndStayApart) {
  // The two names differ in one byte just before ".bin", so a side name made by merely cutting the
  // end off would be the same for both. The size must be at least 5, or the unsigned subtraction
  // wraps around.
  const std::string a = std::string(GetParam().nameSize - 5, 'n') + "a.bin";
  const std::string b = std::string(GetParam().nameSize - 5, 'n') + "b.bin";
  const std::string side = SideName(a, GetParam().suffix);
  EXPECT_LE(side.size(), kNameMax);
  EXPECT_TRUE(side.ends_with(GetParam().suffix)) << side;
  EXPECT_NE(side, SideName(b, GetParam().suffix));  // differ only at the end
  // The side name depends on nothing but its inputs, so a later call with the same name arrives at
  // the same file.
  EXPECT_EQ(side, SideName(a, GetParam().suffix));
  if (a.size() + GetParam().suffix.size() <= kNameMax) {
    EXPECT_EQ(side, a + std::string(GetParam().suffix));
  }
}

// A name of 255 bytes fills the component by itself, so those rows must take the shortening path,
// while the 10-byte name keeps its full text.
INSTANTIATE_TEST_SUITE_P(Table, SideNames,
                         ::testing::Values(SideCase{10, kPartSuffix}, SideCase{243, kPartSuffix},
                                           SideCase{244, kPartSuffix}, SideCase{255, kPartSuffix},
                                           SideCase{255, kControlSuffix},
                                           SideCase{240, kControlTempSuffix},
                                           SideCase{241, kControlTempSuffix},
                                           SideCase{255, kControlTempSuffix}));

TEST(FileNames, SanitizedAndTakenFromTheUrl) {
  EXPECT_EQ(SanitizeFileName("../../etc/passwd"), ".._.._etc_passwd");
  // Replacing separators does nothing for a bare "..", which would still mean the parent
  // directory, so it is replaced as a whole.
  EXPECT_EQ(SanitizeFileName(".."), "_");
  EXPECT_EQ(SanitizeFileName("a\nb"), "a_b");
  // The query and fragment are dropped before the last path segment is taken. A URL with no such
  // segment falls back to "download".
  EXPECT_EQ(DefaultNameFromUrl("http://h/dir/file.zip?x=1#y"), "file.zip");
  EXPECT_EQ(DefaultNameFromUrl("http://h/"), "download");
  EXPECT_EQ(DefaultNameFromUrl("http://h"), "download");
  EXPECT_EQ(DefaultNameFromUrl("ftp://h/pub/x.iso"), "x.iso");
}

}  // namespace
}  // namespace kavrin::engine
