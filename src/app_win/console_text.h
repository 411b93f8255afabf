// The command line and the console of a window program: arguments as UTF-8
// (the line is UTF-16 on Windows), and --help or --version written to the
// console the program was started from, if any.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// The arguments without the program name, as UTF-8.
std::vector<std::string> Utf8Arguments();

std::string Utf8FromWide(std::wstring_view text);
// UTF-8 to code page 936; characters it lacks become "?".
std::string GbkFromUtf8(std::string_view text);

// UTF-8 text to the standard output (or error) handle, else to the parent's
// console; nothing when there is neither.
void WriteToConsole(const std::string& text, bool toError);

}  // namespace kavrin
