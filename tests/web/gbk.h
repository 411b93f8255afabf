// Code page 936 texts written as UTF-8 literals in the tests.
#pragma once

#include <string>
#include <string_view>

#include "text/code_page.h"

namespace kavrin::test {

inline std::string G(std::u8string_view utf8) {
  return Utf8ToGbk(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace kavrin::test
