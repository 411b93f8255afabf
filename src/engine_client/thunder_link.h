// "thunder://" links: recognising one, and having the engine unwrap it
// through XL_ParseThunderPrivateUrl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine_client/engine_calls.h"

namespace kavrin {

// Whether the link holds "thunder://" anywhere, in any letter case.
bool HasThunderScheme(std::u16string_view link);

// The decoded link, or nullopt when the engine refuses it. The engine gets
// the link ended by a zero unit and an output area of `count` code units.
std::optional<std::u16string> ParseThunderLink(EngineCalls& engine, std::u16string_view link,
                                               std::int32_t count);

}  // namespace kavrin
