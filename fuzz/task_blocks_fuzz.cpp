// The two fixed-layout blocks. A parameter block of any content gives texts
// that hold no zero unit and stay within their fields, and writing those
// texts into a fresh block reads back the same; an information block is
// written at its listed offsets only, in a heap area of exactly its size.
//
// Input: the parameter block's bytes (the rest of the block zero), and the
// same bytes repeated to fill a whole block, so that fields without a zero
// unit are met too. The same bytes also make the snapshot written into the
// information block: 14 numbers of 4 bytes, then the name's units.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "task_blocks.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

struct Field {
  int offset;
  int width;
  std::u16string TaskParams::*text;
};

constexpr Field kTextFields[] = {
    {XL_PARAM_URL, XL_PARAM_URL_WIDTH, &TaskParams::url},
    {XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH, &TaskParams::referer},
    {XL_PARAM_TEXT3, XL_PARAM_TEXT3_WIDTH, &TaskParams::cookie},
    {XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH, &TaskParams::fileName},
    {XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH, &TaskParams::saveFolder},
};

void PutUnits(std::uint8_t* block, int offset, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    block[offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    block[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

void CheckParamBlock(const std::vector<std::uint8_t>& given) {
  // The parser gets exactly a block, so a read past it is an overflow.
  const auto block = std::make_unique<std::uint8_t[]>(XL_PARAM_SIZE);
  std::copy(given.begin(), given.end(), block.get());
  const TaskParams p = ParseTaskParamBlock(block.get());

  const auto rewritten = std::make_unique<std::uint8_t[]>(XL_PARAM_SIZE);
  std::memset(rewritten.get(), 0, XL_PARAM_SIZE);
  for (const Field& f : kTextFields) {
    const std::u16string& text = p.*f.text;
    FUZZ_CHECK(text.size() <= static_cast<std::size_t>(f.width / 2));
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
    // The text is the field's first units (little-endian, as this machine),
    // up to a zero unit or the width.
    FUZZ_CHECK(std::memcmp(block.get() + f.offset, text.data(), 2 * text.size()) == 0);
    if (text.size() < static_cast<std::size_t>(f.width / 2)) {
      FUZZ_CHECK(block[f.offset + 2 * text.size()] == 0 &&
                 block[f.offset + 2 * text.size() + 1] == 0);
    }
    PutUnits(rewritten.get(), f.offset, text);
  }
  FUZZ_CHECK(p.oneConnection == (block[XL_PARAM_FLAG1] == 1));
  FUZZ_CHECK(p.overwrite == (block[XL_PARAM_FLAG2] == 1));
  FUZZ_CHECK(p.startOver == (block[XL_PARAM_FLAG3] == 1));
  rewritten[XL_PARAM_FLAG1] = p.oneConnection;
  rewritten[XL_PARAM_FLAG2] = p.overwrite;
  rewritten[XL_PARAM_FLAG3] = p.startOver;

  const TaskParams again = ParseTaskParamBlock(rewritten.get());
  for (const Field& f : kTextFields)
    FUZZ_CHECK(again.*f.text == p.*f.text);
  FUZZ_CHECK(again.oneConnection == p.oneConnection && again.overwrite == p.overwrite &&
             again.startOver == p.startOver);
}

template <typename T>
T Get(const std::uint8_t* block, int offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// Which bytes of the information block belong to a listed field.
std::array<bool, XL_INFO_SIZE> ListedBytes() {
  struct Span {
    int offset;
    int size;
  };
  constexpr Span kFields[] = {
      {XL_INFO_STATUS, 4},
      {XL_INFO_CONNECTIONS, 4},
      {XL_INFO_FILE_NAME, XL_INFO_FILE_NAME_WIDTH},
      {XL_INFO_TOTAL_SIZE, 8},
      {XL_INFO_DOWNLOADED_SIZE, 8},
      {XL_INFO_FRACTION, 4},
      {XL_INFO_ERROR_CODE, 4},
      {XL_INFO_HTTP_STATUS, 4},
      {XL_INFO_ELAPSED_MS, 8},
      {XL_INFO_RESUMED_SIZE, 8},
      {XL_INFO_WRITTEN_SIZE, 8},
      {XL_INFO_SPEED, 4},
      {XL_INFO_RETRIES, 4},
      {XL_INFO_MAX_CONNECTIONS, 4},
      {XL_INFO_RANGE_SUPPORTED, 4},
  };
  std::array<bool, XL_INFO_SIZE> listed{};
  for (const Span& s : kFields)
    std::fill_n(listed.begin() + s.offset, s.size, true);
  return listed;
}

void CheckInfoBlock(fuzz::FuzzInput& in) {
  auto number = [&] {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v |= std::uint32_t{in.Byte()} << (8 * k);
    return static_cast<std::int32_t>(v);
  };
  TaskSnapshot s;
  s.status = number();
  s.connections = number();
  s.totalSize = std::int64_t{number()} << 20;
  s.downloadedSize = number();
  s.fraction = static_cast<float>(number()) / 1000.0f;
  s.errorCode = number();
  s.httpStatus = number();
  s.elapsedMs = number();
  s.resumedSize = number();
  s.writtenSize = number();
  s.speed = number();
  s.retries = number();
  s.maxConnections = number();
  s.rangeSupported = number() & 1;
  s.fileName = in.RestAsUnits();

  constexpr std::uint8_t kUntouched = 0xEE;
  const auto block = std::make_unique<std::uint8_t[]>(XL_INFO_SIZE);
  std::memset(block.get(), kUntouched, XL_INFO_SIZE);
  WriteTaskInfoBlock(s, block.get());
  static const std::array<bool, XL_INFO_SIZE> listed = ListedBytes();
  for (int i = 0; i < XL_INFO_SIZE; ++i) {
    if (!listed[i])
      FUZZ_CHECK(block[i] == kUntouched);
  }
  FUZZ_CHECK(Get<std::int32_t>(block.get(), XL_INFO_STATUS) == s.status);
  FUZZ_CHECK(Get<std::int64_t>(block.get(), XL_INFO_TOTAL_SIZE) == s.totalSize);
  FUZZ_CHECK(Get<std::int32_t>(block.get(), XL_INFO_ERROR_CODE) == s.errorCode);
  FUZZ_CHECK(Get<std::int32_t>(block.get(), XL_INFO_RANGE_SUPPORTED) == (s.rangeSupported ? 1 : 0));
  // The name is cut to leave its zero unit inside the field.
  const std::size_t room = XL_INFO_FILE_NAME_WIDTH / 2 - 1;
  const std::size_t units = std::min(s.fileName.size(), room);
  for (std::size_t i = 0; i <= room; ++i) {
    const auto unit = Get<char16_t>(block.get(), XL_INFO_FILE_NAME + 2 * static_cast<int>(i));
    FUZZ_CHECK(unit == (i < units ? s.fileName[i] : u'\0'));
  }
}

}  // namespace
}  // namespace kavrin::engine

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavrin;
  using namespace kavrin::engine;
  const std::size_t used = std::min<std::size_t>(size, XL_PARAM_SIZE);
  std::vector<std::uint8_t> padded(data, data + used);
  padded.resize(XL_PARAM_SIZE, 0);
  CheckParamBlock(padded);
  if (size > 0) {
    std::vector<std::uint8_t> tiled(XL_PARAM_SIZE);
    for (std::size_t at = 0; at < tiled.size(); at += size)
      std::memcpy(tiled.data() + at, data, std::min(size, tiled.size() - at));
    CheckParamBlock(tiled);
  }
  fuzz::FuzzInput in(data, size);
  CheckInfoBlock(in);
  return 0;
}
