// The program's message boxes: no owner window, modal for the whole program.
#pragma once

#include <string>

namespace kavrin {

// flags: 0 an OK button and no icon, 64 the information icon as well.
// Returns when the user closes the box.
void ShowTaskModalMessage(const std::wstring& text, int flags, const std::wstring& title);

// The MessageBoxW style for a flag value.
unsigned MessageBoxStyle(int flags);

}  // namespace kavrin
