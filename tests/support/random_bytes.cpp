/*
 * Fills a string with 64-bit words from a Mersenne Twister seeded by the caller.
 */
#include "support/random_bytes.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace kavrin::test {

std::string RandomBytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size; at += sizeof(std::uint64_t)) {
    const std::uint64_t word = random();
    // The last word is cut: 1001 bytes end with 1 of its 8.
    std::memcpy(bytes.data() + at, &word, std::min(sizeof word, size - at));
  }
  return bytes;
}

}  // namespace kavrin::test
