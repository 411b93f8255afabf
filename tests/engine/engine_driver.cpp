#include "engine/engine_driver.h"

#include <cstring>
#include <thread>
#include <vector>

#include "xldl.h"

namespace kavrin::test {
namespace {

// UTF-8 to UTF-16 for the test's texts (BMP is enough here).
std::u16string Utf8To16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    int n = 0;
    if (c >= 0xE0) {
      cp = c & 0x0F, n = 2;
    } else if (c >= 0xC0) {
      cp = c & 0x1F, n = 1;
    }
    for (int k = 1; k <= n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += static_cast<char16_t>(cp);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

std::string Utf16To8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void PutText(std::vector<std::uint8_t>& block, int offset, int width, const std::string& text) {
  std::u16string u = Utf8To16(text);
  for (size_t i = 0; i < u.size() && static_cast<int>(2 * i + 1) < width - 2; ++i) {
    block[offset + 2 * i] = static_cast<std::uint8_t>(u[i] & 0xFF);
    block[offset + 2 * i + 1] = static_cast<std::uint8_t>(u[i] >> 8);
  }
}

}  // namespace

std::u16string ToUtf16(const std::string& s) {
  return Utf8To16(s);
}

std::uint32_t CreateTask(const TaskOptions& o) {
  std::vector<std::uint8_t> block(XL_PARAM_SIZE, 0);
  PutText(block, XL_PARAM_URL, XL_PARAM_URL_WIDTH, o.url);
  PutText(block, XL_PARAM_TEXT2, XL_PARAM_TEXT2_WIDTH, o.referer);
  PutText(block, XL_PARAM_TEXT3, XL_PARAM_TEXT3_WIDTH, o.cookie);
  PutText(block, XL_PARAM_FILE_NAME, XL_PARAM_FILE_NAME_WIDTH, o.fileName);
  PutText(block, XL_PARAM_SAVE_FOLDER, XL_PARAM_SAVE_FOLDER_WIDTH, o.folder.string());
  block[XL_PARAM_FLAG1] = o.oneConnection ? 1 : 0;
  block[XL_PARAM_FIXED_5] = 5;
  block[XL_PARAM_FLAG2] = o.overwrite ? 1 : 0;
  block[XL_PARAM_FLAG3] = o.startOver ? 1 : 0;
  block[XL_PARAM_FIXED_1] = 1;
  return XL_CreateTask(block.data());
}

std::uint32_t StartTask(const std::string& url, const std::filesystem::path& folder,
                        const std::string& fileName) {
  TaskOptions o;
  o.url = url;
  o.folder = folder;
  o.fileName = fileName;
  const std::uint32_t id = CreateTask(o);
  if (id != 0)
    XL_StartTask(id);
  return id;
}

Info Query(std::uint32_t task) {
  std::vector<std::uint8_t> b(XL_INFO_SIZE, 0);
  Info info;
  info.ok = XL_QueryTaskInfoEx(task, b.data()) != 0;
  auto get = [&](int offset, auto& out) { std::memcpy(&out, b.data() + offset, sizeof out); };
  get(XL_INFO_STATUS, info.status);
  get(XL_INFO_CONNECTIONS, info.connections);
  std::u16string name;
  for (int i = 0; i < XL_INFO_FILE_NAME_WIDTH; i += 2) {
    char16_t c =
        static_cast<char16_t>(b[XL_INFO_FILE_NAME + i] | (b[XL_INFO_FILE_NAME + i + 1] << 8));
    if (c == 0)
      break;
    name += c;
  }
  info.fileName = Utf16To8(name);
  get(XL_INFO_TOTAL_SIZE, info.total);
  get(XL_INFO_DOWNLOADED_SIZE, info.downloaded);
  get(XL_INFO_FRACTION, info.fraction);
  get(XL_INFO_ERROR_CODE, info.error);
  get(XL_INFO_HTTP_STATUS, info.httpStatus);
  get(XL_INFO_ELAPSED_MS, info.elapsedMs);
  get(XL_INFO_RESUMED_SIZE, info.resumed);
  get(XL_INFO_WRITTEN_SIZE, info.written);
  get(XL_INFO_SPEED, info.speed);
  get(XL_INFO_RETRIES, info.retries);
  get(XL_INFO_MAX_CONNECTIONS, info.maxConnections);
  std::int32_t range = 0;
  get(XL_INFO_RANGE_SUPPORTED, range);
  info.rangeSupported = range != 0;
  return info;
}

Info WaitForEnd(std::uint32_t task, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  Info info;
  do {
    info = Query(task);
    if (info.status == XL_STATUS_FAILED || info.status == XL_STATUS_COMPLETE)
      return info;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return info;
}

}  // namespace kavrin::test
