// The seven engine calls as an interface, so the download logic is tested
// against a fake and the program runs against libxldl.so (engine_loader.h).
#pragma once

#include <cstdint>

namespace kavrin {

class EngineCalls {
 public:
  virtual ~EngineCalls() = default;
  virtual std::int32_t Init() = 0;
  virtual std::int32_t UnInit() = 0;
  // block: XL_PARAM_SIZE bytes, read during the call only.
  virtual std::uint32_t CreateTask(const void* block) = 0;
  virtual std::int32_t StartTask(std::uint32_t task) = 0;
  virtual std::int32_t StopTask(std::uint32_t task) = 0;
  // block: XL_INFO_SIZE zero bytes the engine fills.
  virtual std::int32_t QueryTaskInfoEx(std::uint32_t task, void* block) = 0;
  virtual std::int32_t ParseThunderPrivateUrl(const char16_t* link, char16_t* out,
                                              std::int32_t count) = 0;
};

}  // namespace kavrin
