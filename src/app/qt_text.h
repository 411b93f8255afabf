// The window's QStrings and the program's code page 936 texts meet here, so
// every text crosses between them the same way.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kavrin {

QString FromGbk(std::string_view text);
// Characters code page 936 lacks become its default character.
std::string ToGbk(const QString& text);

}  // namespace kavrin
