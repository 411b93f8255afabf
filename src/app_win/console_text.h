// The console of a window program: --help or --version written to the
// console the program was started from, if any.
#pragma once

#include <string>

namespace kavrin {

// UTF-8 text to the standard output (or error) handle, else to the parent's
// console; nothing when there is neither.
void WriteToConsole(const std::string& text, bool toError);

}  // namespace kavrin
