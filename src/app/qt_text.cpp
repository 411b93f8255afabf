#include "app/qt_text.h"

#include <cstdint>

#include "text/code_page.h"

namespace kavrin {

QString FromGbk(std::string_view text) {
  const Bytes utf16 = GbkToUtf16(text, /*dropTerminator=*/true);
  QString result(static_cast<qsizetype>(utf16.size() / 2), Qt::Uninitialized);
  for (qsizetype i = 0; i < result.size(); ++i) {
    const auto lo = utf16[static_cast<std::size_t>(2 * i)];
    const auto hi = utf16[static_cast<std::size_t>(2 * i + 1)];
    result[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
  }
  return result;
}

std::string ToGbk(const QString& text) {
  Bytes utf16;
  utf16.reserve(static_cast<std::size_t>(text.size() + 1) * 2);
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    utf16.push_back(static_cast<std::uint8_t>(unit & 0xff));
    utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  utf16.push_back(0);
  utf16.push_back(0);
  return Utf16ToGbk(utf16);
}

}  // namespace kavrin
