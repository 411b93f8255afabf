// The seven exported calls: thin guards over the task manager. Each one
// catches everything, and does nothing (returning 0) when the engine is not
// running, for a null pointer, or for an unknown handle.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "engine_config.h"
#include "link_decoder.h"
#include "task_manager.h"
#include "transport.h"
#include "xldl.h"

namespace {

std::shared_mutex gLock;  // exclusive for Init/UnInit, shared for the rest
std::unique_ptr<kavrin::engine::TaskManager> gEngine;
std::once_flag gPrepared;

// Runs call on the running engine under the shared lock; 0 when the engine
// is not running, a guard fails, or anything throws.
template <typename Call>
auto OnEngine(bool argumentsOk, Call call) noexcept -> decltype(call(*gEngine)) {
  try {
    std::shared_lock lock(gLock);
    if (!gEngine || !argumentsOk)
      return 0;
    return call(*gEngine);
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

int32_t XL_Init(void) {
  try {
    std::unique_lock lock(gLock);
    if (gEngine)
      return 1;
    bool prepared = true;
    std::call_once(gPrepared, [&] { prepared = kavrin::engine::PrepareTransports(); });
    if (!prepared)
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
  return OnEngine(taskParamBlock != nullptr, [&](kavrin::engine::TaskManager& engine) {
    return engine.Create(static_cast<const std::uint8_t*>(taskParamBlock));
  });
}

int32_t XL_StartTask(uint32_t task) {
  return OnEngine(task != 0, [&](kavrin::engine::TaskManager& engine) {
    return int32_t{engine.Start(task) ? 1 : 0};
  });
}

int32_t XL_StopTask(uint32_t task) {
  return OnEngine(task != 0, [&](kavrin::engine::TaskManager& engine) {
    return int32_t{engine.Stop(task) ? 1 : 0};
  });
}

int32_t XL_QueryTaskInfoEx(uint32_t task, void* taskInfoBlock) {
  return OnEngine(task != 0 && taskInfoBlock != nullptr, [&](kavrin::engine::TaskManager& engine) {
    return int32_t{engine.Query(task, static_cast<std::uint8_t*>(taskInfoBlock)) ? 1 : 0};
  });
}

// Like every call, it answers only while the engine runs.
int32_t XL_ParseThunderPrivateUrl(const char16_t* link, char16_t* out, int32_t count) {
  return OnEngine(
      link != nullptr && out != nullptr && count > 0, [&](kavrin::engine::TaskManager&) {
        return int32_t{
            kavrin::engine::DecodeThunderLinkInto(std::u16string_view(link), out, count) ? 1 : 0};
      });
}

}  // extern "C"
