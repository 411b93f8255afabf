// Stand-ins for the engine library that the loader tests open: each variant answers
// with its own number, and one lacks XL_StopTask.
#include <cstdint>

#ifndef FAKE_XLDL_VARIANT
#error FAKE_XLDL_VARIANT must be set
#endif

#ifdef _WIN32
// C linkage keeps the names unmangled, so the loader can find them by their plain text.
#define FAKE_XLDL_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_XLDL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
// Belongs to the loaded copy: it starts at 0 again when the library is unloaded and loaded anew.
std::int32_t initCalls = 0;
}

FAKE_XLDL_EXPORT std::int32_t XL_Init() {
  // Counts before adding, so variant 1 answers 101, then 102.
  return FAKE_XLDL_VARIANT * 100 + ++initCalls;
}
FAKE_XLDL_EXPORT std::int32_t XL_UnInit() {
  return FAKE_XLDL_VARIANT;
}
FAKE_XLDL_EXPORT std::uint32_t XL_CreateTask(const void* block) {
  return block == nullptr ? 0U : static_cast<std::uint32_t>(FAKE_XLDL_VARIANT * 1000);
}
FAKE_XLDL_EXPORT std::int32_t XL_StartTask(std::uint32_t task) {
  return static_cast<std::int32_t>(task) + 1;
}
#ifndef FAKE_XLDL_WITHOUT_STOP
FAKE_XLDL_EXPORT std::int32_t XL_StopTask(std::uint32_t task) {
  return static_cast<std::int32_t>(task) + 2;
}
#endif
// Writes the task's low byte alone, so the block must be a real buffer of at least one byte.
FAKE_XLDL_EXPORT std::int32_t XL_QueryTaskInfoEx(std::uint32_t task, void* block) {
  *static_cast<std::uint8_t*>(block) = static_cast<std::uint8_t>(task);
  return 1;
}
FAKE_XLDL_EXPORT std::int32_t XL_ParseThunderPrivateUrl(const char16_t* link, char16_t* out,
                                                        std::int32_t count) {
  // Needs room for one character and its terminator; otherwise it returns 0 and leaves the output
  // untouched.
  if (count < 2 || link[0] == u'\0') {
    return 0;
  }
  out[0] = link[0];
  out[1] = u'\0';
  return FAKE_XLDL_VARIANT;
}
