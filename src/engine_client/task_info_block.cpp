/*
 * Asks the engine for a task's record as a flat byte block and rebuilds each number from its own
 * offset, so neither struct padding nor the host's byte order matters. The file name goes through
 * the caller's decoder, which leaves the choice of text form outside this code. Nothing is kept
 * between calls.
 */
#include "engine_client/task_info_block.h"

#include <bit>
#include <cstddef>
#include <type_traits>

#include "text/code_page.h"
#include "xldl_blocks.h"

namespace kavrin {
namespace {

// Little-endian whatever the host's byte order.
template <typename T>
T ReadInteger(const Bytes& block, std::size_t offset) {
  using Unsigned = std::make_unsigned_t<T>;
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // Widening comes before the shift because the last byte of a 64-bit field moves by 56 bits.
    // Bytes 2C 01 00 00 give 44 + 256 = 300.
    value |= static_cast<Unsigned>(static_cast<Unsigned>(block[offset + i]) << (8 * i));
  }
  return static_cast<T>(value);
}

}  // namespace

bool QueryTask(EngineCalls& engine, std::uint32_t task, TaskInfo& info, NameDecoder decodeName) {
  Bytes block(XL_INFO_SIZE, 0);
  if (engine.QueryTaskInfoEx(task, block.data()) == 0) {
    return false;
  }
  info.status = ReadInteger<std::int32_t>(block, XL_INFO_STATUS);
  info.connections = ReadInteger<std::int32_t>(block, XL_INFO_CONNECTIONS);
  info.fileName = decodeName(
      std::span<const std::uint8_t>(block.data() + XL_INFO_FILE_NAME, XL_INFO_FILE_NAME_WIDTH));
  info.totalSize = ReadInteger<std::int64_t>(block, XL_INFO_TOTAL_SIZE);
  info.downloadedSize = ReadInteger<std::int64_t>(block, XL_INFO_DOWNLOADED_SIZE);
  // The bits are reinterpreted, not converted: 0.5 is stored as 0x3F000000, which a numeric cast
  // would turn into 1056964608.
  info.fraction = std::bit_cast<float>(ReadInteger<std::uint32_t>(block, XL_INFO_FRACTION));
  info.errorCode = ReadInteger<std::int32_t>(block, XL_INFO_ERROR_CODE);
  info.httpStatus = ReadInteger<std::int32_t>(block, XL_INFO_HTTP_STATUS);
  info.elapsedMs = ReadInteger<std::int64_t>(block, XL_INFO_ELAPSED_MS);
  info.resumedSize = ReadInteger<std::int64_t>(block, XL_INFO_RESUMED_SIZE);
  info.writtenSize = ReadInteger<std::int64_t>(block, XL_INFO_WRITTEN_SIZE);
  info.speed = ReadInteger<std::int32_t>(block, XL_INFO_SPEED);
  info.retries = ReadInteger<std::int32_t>(block, XL_INFO_RETRIES);
  info.maxConnections = ReadInteger<std::int32_t>(block, XL_INFO_MAX_CONNECTIONS);
  info.rangeSupported = ReadInteger<std::int32_t>(block, XL_INFO_RANGE_SUPPORTED) != 0;
  return true;
}

}  // namespace kavrin
