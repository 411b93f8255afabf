// The seven exported calls: thin guards over the task manager. Each one
// catches everything, and does nothing (returning 0) when the engine is not
// running, for a null pointer, or for an unknown handle.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "engine_config.h"
#include "link_decoder.h"
#include "task_manager.h"
#include "xldl.h"

namespace {

std::shared_mutex gLock;  // exclusive for Init/UnInit, shared for the rest
std::unique_ptr<kavrin::engine::TaskManager> gEngine;
std::once_flag gCurlInit;

}  // namespace

extern "C" {

int32_t XL_Init(void) {
  try {
    std::unique_lock lock(gLock);
    if (gEngine)
      return 1;
    bool curlOk = true;
    std::call_once(gCurlInit, [&] { curlOk = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
    if (!curlOk)
      return 0;
    gEngine =
        std::make_unique<kavrin::engine::TaskManager>(kavrin::engine::ConfigFromEnvironment());
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t XL_UnInit(void) {
  try {
    std::unique_lock lock(gLock);
    if (!gEngine)
      return 0;
    gEngine.reset();
    return 1;
  } catch (...) {
    return 0;
  }
}

uint32_t XL_CreateTask(const void* taskParamBlock) {
  try {
    std::shared_lock lock(gLock);
    if (!gEngine || taskParamBlock == nullptr)
      return 0;
    return gEngine->Create(static_cast<const std::uint8_t*>(taskParamBlock));
  } catch (...) {
    return 0;
  }
}

int32_t XL_StartTask(uint32_t task) {
  try {
    std::shared_lock lock(gLock);
    if (!gEngine || task == 0)
      return 0;
    return gEngine->Start(task) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t XL_StopTask(uint32_t task) {
  try {
    std::shared_lock lock(gLock);
    if (!gEngine || task == 0)
      return 0;
    return gEngine->Stop(task) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t XL_QueryTaskInfoEx(uint32_t task, void* taskInfoBlock) {
  try {
    std::shared_lock lock(gLock);
    if (!gEngine || task == 0 || taskInfoBlock == nullptr)
      return 0;
    return gEngine->Query(task, static_cast<std::uint8_t*>(taskInfoBlock)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t XL_ParseThunderPrivateUrl(const char16_t* link, char16_t* out, int32_t count) {
  try {
    std::shared_lock lock(gLock);
    if (!gEngine || link == nullptr || out == nullptr || count <= 0)
      return 0;
    return kavrin::engine::DecodeThunderLinkInto(std::u16string_view(link), out, count) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
