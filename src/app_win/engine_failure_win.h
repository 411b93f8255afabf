// The run cannot go on without the engine.
#pragma once

#include <string>

namespace kavrin {

// The engine library or one of its functions is missing: an error box names
// both (UTF-8 texts), then the process ends at once with -1, without the exit
// cleanup.
[[noreturn]] void EngineLoadFailed(const std::string& library, const std::string& function);

}  // namespace kavrin
