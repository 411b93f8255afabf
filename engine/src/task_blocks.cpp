/*
 * Translates between raw byte blocks at fixed offsets and the engine's C++ values. Parsing
 * collects UTF-16 texts and one-byte flags; writing goes the other way, from a snapshot into the
 * caller's block. Neither direction is given a length, so the block must cover every offset used
 * here.
 */
#include "task_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "xldl_blocks.h"

namespace kavrin::engine {

// Put copies numbers in the machine's own byte order, so a big-endian build would write them
// reversed.
static_assert(std::endian::native == std::endian::little, "the blocks are little-endian");

namespace {

std::u16string ReadText(const std::uint8_t* block, int offset, int width) {
  std::u16string text;
  // The bound keeps both bytes of a unit inside the field; a text with no zero unit ends at the
  // width.
  for (int i = 0; i + 1 < width; i += 2) {
    auto unit = static_cast<char16_t>(block[offset + i] | (block[offset + i + 1] << 8));
    if (unit == 0)
      break;
    text += unit;
  }
  return text;
}

template <typename T>
void Put(std::uint8_t* block, int offset, T value) {
  // memcpy works at any offset, aligned or not; T alone decides how many bytes are written.
  std::memcpy(block + offset, &value, sizeof value);
}

}  // namespace

TaskParams ParseTaskParamBlock(const std::uint8_t* block) {
  TaskParams p;
  p.url = ReadText(block, XL_PARAM_URL, XL_PARAM_URL_WIDTH);
  p.referer = ReadText(block, XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH);
  p.cookie = ReadText(block, XL_PARAM_TEXT3, XL_PARAM_TEXT3_WIDTH);
  p.fileName = ReadText(block, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH);
  p.saveFolder = ReadText(block, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH);
  // Only the value 1 switches a flag on; 2 or 255 counts as off.
  p.oneConnection = block[XL_PARAM_FLAG1] == 1;
  p.overwrite = block[XL_PARAM_FLAG2] == 1;
  p.startOver = block[XL_PARAM_FLAG3] == 1;
  return p;
}

void WriteTaskInfoBlock(const TaskSnapshot& s, std::uint8_t* block) {
  Put<std::int32_t>(block, XL_INFO_STATUS, s.status);
  Put<std::int32_t>(block, XL_INFO_CONNECTIONS, s.connections);
  // Clearing the whole field removes the rest of a longer earlier name and supplies the closing
  // zero unit.
  std::memset(block + XL_INFO_FILE_NAME, 0, XL_INFO_FILE_NAME_WIDTH);
  // One unit is held back for the zero: a 20-byte field would take 9 units.
  size_t units = std::min<size_t>(s.fileName.size(), XL_INFO_FILE_NAME_WIDTH / 2 - 1);
  for (size_t i = 0; i < units; ++i) {
    block[XL_INFO_FILE_NAME + 2 * i] = static_cast<std::uint8_t>(s.fileName[i] & 0xFF);
    block[XL_INFO_FILE_NAME + 2 * i + 1] = static_cast<std::uint8_t>(s.fileName[i] >> 8);
  }
  Put<std::int64_t>(block, XL_INFO_TOTAL_SIZE, s.totalSize);
  Put<std::int64_t>(block, XL_INFO_DOWNLOADED_SIZE, s.downloadedSize);
  Put<float>(block, XL_INFO_FRACTION, s.fraction);
  Put<std::int32_t>(block, XL_INFO_ERROR_CODE, s.errorCode);
  Put<std::int32_t>(block, XL_INFO_HTTP_STATUS, s.httpStatus);
  Put<std::int64_t>(block, XL_INFO_ELAPSED_MS, s.elapsedMs);
  Put<std::int64_t>(block, XL_INFO_RESUMED_SIZE, s.resumedSize);
  Put<std::int64_t>(block, XL_INFO_WRITTEN_SIZE, s.writtenSize);
  Put<std::int32_t>(block, XL_INFO_SPEED, s.speed);
  Put<std::int32_t>(block, XL_INFO_RETRIES, s.retries);
  Put<std::int32_t>(block, XL_INFO_MAX_CONNECTIONS, s.maxConnections);
  Put<std::int32_t>(block, XL_INFO_RANGE_SUPPORTED, s.rangeSupported ? 1 : 0);
}

}  // namespace kavrin::engine
