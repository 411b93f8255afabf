// The two fixed-layout blocks of the interface, as C++ values. Pure.
#pragma once

#include <cstdint>
#include <string>

namespace kavrin::engine {

// What XL_CreateTask takes from a parameter block. Each text is read up to
// its first zero unit, and never beyond its field's width.
struct TaskParams {
  std::u16string url;
  std::u16string referer;  // text2
  std::u16string cookie;   // text3
  std::u16string fileName;
  std::u16string saveFolder;
  bool oneConnection = false;  // flag1: one connection, to the original link only
  bool overwrite = false;      // flag2: replace an existing file
  bool startOver = false;      // flag3: ignore a partial file
};

TaskParams ParseTaskParamBlock(const std::uint8_t* block);

// What XL_QueryTaskInfoEx reports.
struct TaskSnapshot {
  std::int32_t status = 0;
  std::int32_t connections = 0;
  std::u16string fileName;
  std::int64_t totalSize = 0;
  std::int64_t downloadedSize = 0;
  float fraction = 0;
  std::int32_t errorCode = 0;
  std::int32_t httpStatus = 0;
  std::int64_t elapsedMs = 0;
  std::int64_t resumedSize = 0;
  std::int64_t writtenSize = 0;
  std::int32_t speed = 0;
  std::int32_t retries = 0;
  std::int32_t maxConnections = 0;
  bool rangeSupported = false;

  bool operator==(const TaskSnapshot&) const = default;
};

// Writes the listed fields; other bytes are left as they are. The name is cut
// to leave room for its zero unit.
void WriteTaskInfoBlock(const TaskSnapshot& snapshot, std::uint8_t* block);

}  // namespace kavrin::engine
