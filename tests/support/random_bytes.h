// Deterministic, incompressible test content: the same size and seed give
// the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>

namespace kavrin::test {

std::string RandomBytes(std::size_t size, std::uint64_t seed);

}  // namespace kavrin::test
