// The window's QStrings and the program's code page 936 texts meet here, so
// every text crosses between them the same way.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

QString FromGbk(std::string_view text);
// Characters code page 936 lacks become its default character.
std::string ToGbk(const QString& text);
// The code page 936 text that reads back as exactly text; nullopt when code
// page 936 cannot hold a character of it.
std::optional<std::string> ToGbkExactly(const QString& text);

}  // namespace kavrin
