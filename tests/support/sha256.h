// SHA-256 as lower-case hex, to compare a saved file with the served one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kavrin::test {

std::string Sha256(std::string_view data);
std::string Sha256OfFile(const std::filesystem::path& file);  // empty when unreadable

}  // namespace kavrin::test
