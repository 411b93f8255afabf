// Click on 按钮5: the save folder opened by the shell's "open" verb.
#pragma once

#include <string>

namespace kavrin {

// folder is a code page 936 path. It goes to the shell as the item to open,
// never inside a command string, and only when it is a folder, so no text
// in the box can start a program. Nothing is shown when it cannot be opened.
void OpenFolderInShell(const std::string& folder);

}  // namespace kavrin
