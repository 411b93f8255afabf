// Code page 936 bytes as UTF-16, for links wrapped in that code page. The
// platform's own converter: cp936_icu.cpp (ICU's Windows table) or
// cp936_win.cpp (MultiByteToWideChar). Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::engine {

// Nothing when the converter cannot run.
std::optional<std::u16string> Cp936ToUtf16(std::string_view bytes);

}  // namespace kavrin::engine
