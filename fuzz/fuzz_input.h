// What the fuzz targets share: cutting one input into the arguments of the
// call under test, and a check that stops the run when a property breaks.
//
// Input layout, so that seed files can be written by hand: a target first
// takes its option bytes from the front, then texts separated by the byte
// 0x01 (a control character none of the parsers gives a meaning).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kavrin::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next byte; 0 once the input is used up.
  std::uint8_t Byte() {
    if (rest_.empty())
      return 0;
    auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // A small signed number from two bytes (little-endian), -32768 to 32767.
  int Int16() {
    std::uint16_t low = Byte();
    std::uint16_t high = Byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }

  // The bytes up to the next 0x01 (or the end).
  std::string Text() {
    std::size_t cut = rest_.find('\x01');
    std::string text(rest_.substr(0, cut));
    rest_.remove_prefix(cut == std::string_view::npos ? rest_.size() : cut + 1);
    return text;
  }

  // Everything not yet taken as UTF-16LE code units, zero units included; an
  // odd final byte is dropped.
  std::u16string RestAsUnits() {
    const std::string_view bytes = Rest();
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      units += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                     (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    }
    return units;
  }

  // Everything not yet taken.
  std::string_view Rest() {
    std::string_view rest = rest_;
    rest_ = {};
    return rest;
  }

 private:
  std::string_view rest_;
};

// A broken property is a finding like a crash: say which and abort, so that
// libFuzzer keeps the input.
[[noreturn]] inline void PropertyBroken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace kavrin::fuzz

#define FUZZ_CHECK(condition)                                         \
  do {                                                                \
    if (!(condition))                                                 \
      ::kavrin::fuzz::PropertyBroken(#condition, __FILE__, __LINE__); \
  } while (false)
