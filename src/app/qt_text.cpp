#include "app/qt_text.h"

#include "text/code_page.h"
#include "text/utf16_text.h"

namespace kavrin {

QString FromGbk(std::string_view text) {
  return QString::fromStdU16String(GbkToU16(text));
}

std::string ToGbk(const QString& text) {
  // Up to the first zero unit, like every text of the program.
  return Utf16ToGbk(Utf16Bytes(text.toStdU16String(), true));
}

std::optional<std::string> ToGbkExactly(const QString& text) {
  std::string gbk = ToGbk(text);
  if (FromGbk(gbk) != text) {
    return std::nullopt;
  }
  return gbk;
}

}  // namespace kavrin
