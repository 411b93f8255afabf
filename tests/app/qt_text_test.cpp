/*
 * Checks conversion between code page 936 bytes and QString in both directions, the replacement of
 * characters the code page lacks, and the strict conversion that gives no result instead of
 * replacing.
 */
#include "app/qt_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavrin {
namespace {

TEST(QtTextTest, CodePage936ToQStringAndBack) {
  const std::pair<std::string, QString> cases[] = {
      {"", QString()},
      {"abc", QStringLiteral("abc")},
      {"\xcf\xc2\xd4\xd8\xc4\xbf\xc2\xbc", QStringLiteral("下载目录")},  // 下载目录
      {"\xa1\xa1", QStringLiteral("\u3000")},                            // full-width space
      {"/a/\xce\xc4\xbc\xfe.zip", QStringLiteral("/a/文件.zip")},        // 文件
  };
  // Both directions are checked on the same row, so a row must survive the round trip unchanged.
  for (const auto& [gbk, text] : cases) {
    EXPECT_EQ(FromGbk(gbk), text);
    EXPECT_EQ(ToGbk(text), gbk);
  }
}

TEST(QtTextTest, WhatCodePage936LacksBecomesItsDefaultCharacter) {
  // The emoji takes two UTF-16 units but must give a single question mark.
  EXPECT_EQ(ToGbk(QString::fromUtf16(u"a\U0001F600b")), "a?b");
}

TEST(QtTextTest, ExactlyOnlyWhenEveryCharacterFits) {
  // A question mark already in the text is a real character, so that row converts and is not taken
  // for a replacement.
  const std::vector<std::pair<QString, std::optional<std::string>>> rows = {
      {QStringLiteral("/home/u/下载"), std::optional<std::string>("/home/u/\xcf\xc2\xd4\xd8")},
      {QStringLiteral("/home/u/Stažené"), std::nullopt},
      {QStringLiteral("/home/u/Tải xuống"), std::nullopt},
      {QStringLiteral("/home/u/?"), std::optional<std::string>("/home/u/?")},
      {QString(), std::optional<std::string>("")},
  };
  for (const auto& [text, gbk] : rows) {
    EXPECT_EQ(ToGbkExactly(text), gbk) << text.toStdString();
  }
}

TEST(QtTextTest, TextEndsAtItsFirstZero) {
  EXPECT_EQ(ToGbk(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), "ab");
  // The explicit length 5 keeps the zero and the bytes after it in the string; without it the
  // literal would already end at "ab".
  EXPECT_EQ(FromGbk(std::string("ab\0cd", 5)), QStringLiteral("ab"));
}

}  // namespace
}  // namespace kavrin
