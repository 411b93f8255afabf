// WinHTTP's errors as the engine's platform-free TransferResult.
#pragma once

#include <windows.h>

#include "transfer_result.h"

namespace kavrin::engine {

// 0 (no error) is Ok.
TransferResult ClassifyWinHttpError(DWORD error);

}  // namespace kavrin::engine
