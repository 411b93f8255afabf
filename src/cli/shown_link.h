// A link as kavrin-get prints it: a terminal, a log or a pasted report must
// never carry the password a link may hold.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::cli {

// url without the "user:password@" of its authority; anything else as given.
std::string ShownLink(std::string_view url);

}  // namespace kavrin::cli
