#include "text/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

TEST(WideText, ConvertsFromAndToBothPages) {
  // U+4E2D: D6 D0 in code page 936, E4 B8 AD in UTF-8.
  EXPECT_EQ(WideFromText("\xd6\xd0"
                         "A",
                         kCodePageGbk),
            L"\u4e2dA");
  EXPECT_EQ(TextFromWide(L"\u4e2dA", kCodePageGbk),
            "\xd6\xd0"
            "A");
  EXPECT_EQ(WideFromUtf8("\xe4\xb8\xad"), L"\u4e2d");
  EXPECT_EQ(Utf8FromWide(L"\u4e2d"), "\xe4\xb8\xad");
  // A character beyond the BMP is a surrogate pair either way.
  EXPECT_EQ(Utf8FromWide(WideFromUtf8("\xf0\xa0\x80\x80")), "\xf0\xa0\x80\x80");
  EXPECT_EQ(WideFromUtf8(""), L"");
  EXPECT_EQ(Utf8FromWide(L""), "");
}

TEST(WideText, AbsolutePathsAreOnlyThoseNoSearchCanReinterpret) {
  const struct {
    const wchar_t* path;
    bool absolute;
  } cases[] = {
      {L"C:\\k\\xldl.dll", true},
      {L"z:/work", true},
      {L"\\\\server\\share", true},
      {L"\\\\?\\C:\\k", true},
      {L"C:k\\xldl.dll", false},
      {L"\\k\\xldl.dll", false},
      {L"xldl.dll", false},
      {L"..\\xldl.dll", false},
      {L"\\\\\\x", false},
      {L"C:", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAbsoluteWindowsPath(c.path), c.absolute) << Utf8FromWide(c.path);
  }
}

}  // namespace
}  // namespace kavrin
