// What the download logic tests share: a context over the fakes, GBK texts
// written as UTF-8 in the tests, and reading fields back from a task block.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "download/fake_engine.h"
#include "download/fake_window.h"
#include "download/program_records.h"
#include "text/code_page.h"
#include "xldl_blocks.h"

namespace kavrin::test {

inline std::string Gbk(std::u8string_view utf8) {
  return Utf8ToGbk(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

inline std::string BlockText(const Bytes& block, std::size_t offset, std::size_t width) {
  return Utf16ToGbk(std::span<const std::uint8_t>(block.data() + offset, width));
}
inline std::string BlockUrl(const Bytes& block) {
  return BlockText(block, XL_PARAM_URL, XL_PARAM_URL_WIDTH);
}

inline Settings TestSettings() {
  return Settings{
      .shareHostMarker = "pan.example.com",
      .modeOneResolverPrefix = "http://127.0.0.1:9/wangpan/baidu/baidu.php?url=",
      .defaultResolverPrefix = "http://127.0.0.1:9/baidu.php?url=",
  };
}

// The program's records over a fake window and engine; fetched URLs are kept
// and answered by `page`, or by `fetch` when a test sets it.
struct TestContext {
  FakeWindow window;
  FakeEngine engine;
  ProgramRecords records;
  Settings settings = TestSettings();
  std::vector<std::string> fetchedUrls;
  std::string page;
  std::function<std::string(const std::string&)> fetch;
  DownloadContext ctx{window, engine, records, settings, [this](const std::string& url) {
                        fetchedUrls.push_back(url);
                        return fetch ? fetch(url) : page;
                      }};

  // Created task URLs, in order.
  std::vector<std::string> TaskUrls() const {
    std::vector<std::string> urls;
    for (const Bytes& block : engine.createdBlocks) {
      urls.push_back(BlockUrl(block));
    }
    return urls;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const RecordedMessage& message : window.messages) {
      texts.push_back(message.text);
    }
    return texts;
  }
};

}  // namespace kavrin::test
