// Win32 error codes as the errno values the engine's file layer speaks.
#pragma once

#include <windows.h>

namespace kavrin::engine {

// EIO for a code without a closer errno.
int ErrnoForWinError(DWORD error);

}  // namespace kavrin::engine
