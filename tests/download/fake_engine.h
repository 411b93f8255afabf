// An engine that records the calls it receives and answers from a script.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine_client/engine_calls.h"
#include "text/code_page.h"
#include "xldl_blocks.h"

namespace kavrin::test {

class FakeEngine final : public EngineCalls {
 public:
  // Script.
  std::int32_t initResult = 1;
  std::deque<std::uint32_t> handles;  // returned by CreateTask in turn; then 0
  std::int32_t queryResult = 1;
  Bytes infoBlock = Bytes(XL_INFO_SIZE, 0);  // copied into the caller's block
  std::int32_t parseResult = 1;
  std::u16string parseOutput;  // written with its zero unit when parseResult != 0

  // Record.
  std::vector<std::string> calls;      // "Init", "CreateTask", "StartTask 7", ...
  std::vector<Bytes> createdBlocks;    // copy of every block handed to CreateTask
  std::vector<std::u16string> parsed;  // every link handed to ParseThunderPrivateUrl
  std::vector<std::int32_t> parseCounts;
  bool queryBlockWasZero = true;

  std::int32_t Init() override {
    calls.push_back("Init");
    return initResult;
  }
  std::int32_t UnInit() override {
    calls.push_back("UnInit");
    return 1;
  }
  std::uint32_t CreateTask(const void* block) override {
    calls.push_back("CreateTask");
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    createdBlocks.emplace_back(bytes, bytes + XL_PARAM_SIZE);
    if (handles.empty()) {
      return 0;
    }
    const std::uint32_t handle = handles.front();
    handles.pop_front();
    return handle;
  }
  std::int32_t StartTask(std::uint32_t task) override {
    calls.push_back("StartTask " + std::to_string(task));
    return 1;
  }
  std::int32_t StopTask(std::uint32_t task) override {
    calls.push_back("StopTask " + std::to_string(task));
    return 1;
  }
  std::int32_t QueryTaskInfoEx(std::uint32_t task, void* block) override {
    calls.push_back("QueryTaskInfoEx " + std::to_string(task));
    auto* bytes = static_cast<std::uint8_t*>(block);
    queryBlockWasZero = std::all_of(bytes, bytes + XL_INFO_SIZE, [](auto b) { return b == 0; });
    if (queryResult != 0) {
      std::memcpy(bytes, infoBlock.data(), XL_INFO_SIZE);
    }
    return queryResult;
  }
  std::int32_t ParseThunderPrivateUrl(const char16_t* link, char16_t* out,
                                      std::int32_t count) override {
    calls.push_back("ParseThunderPrivateUrl");
    parsed.emplace_back(link);
    parseCounts.push_back(count);
    if (parseResult == 0 || static_cast<std::int32_t>(parseOutput.size()) >= count) {
      return 0;
    }
    std::copy(parseOutput.begin(), parseOutput.end(), out);
    out[parseOutput.size()] = u'\0';
    return parseResult;
  }

  // Writers for the scripted info block.
  template <typename T>
  void SetInfo(std::size_t offset, T value) {
    std::memcpy(infoBlock.data() + offset, &value, sizeof value);
  }
};

}  // namespace kavrin::test
