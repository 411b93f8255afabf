// The XL_PARAM_SIZE-byte block XL_CreateTask reads, filled from the command
// line's UTF-8 texts. They go to UTF-16LE directly: a detour through code
// page 936 would lose every character of a Linux file name outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavrin::cli {

struct CliTask {
  std::string url;         // UTF-8
  std::string fileName;    // UTF-8
  std::string saveFolder;  // UTF-8, absolute
};

struct TaskBlock {
  std::vector<std::uint8_t> bytes;  // XL_PARAM_SIZE bytes when every text fits
  std::string tooLong;              // the first text that does not fit ("URL", ...)
};

// A text is never cut to fit (a cut link or name is a different one); the
// block is empty and tooLong names the text instead.
TaskBlock BuildTaskBlock(const CliTask& task);

// UTF-16LE up to the first zero unit within bytes, as UTF-8.
std::string Utf16FieldToUtf8(const std::uint8_t* bytes, std::size_t width);

}  // namespace kavrin::cli
