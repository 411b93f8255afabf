// libxldl.so opened with dlopen, as the program opens it: from the folder of
// this executable first, then the system search. Owns the handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kavrin::cli {

struct EngineFunctions {
  std::int32_t (*init)();
  std::int32_t (*unInit)();
  std::uint32_t (*createTask)(const void*);
  std::int32_t (*startTask)(std::uint32_t);
  std::int32_t (*stopTask)(std::uint32_t);
  std::int32_t (*queryTaskInfoEx)(std::uint32_t, void*);
  std::int32_t (*parseThunderPrivateUrl)(const char16_t*, char16_t*, std::int32_t);
};

class EngineLibrary {
 public:
  // Empty library with error() set when the file or a function is missing.
  static EngineLibrary Open();

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  const EngineFunctions& calls() const { return calls_; }

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Closer> handle_;
  EngineFunctions calls_{};
  std::string path_;
  std::string error_;
};

// Init on construction, UnInit on every way out, so the engine thread stops
// and the control records are saved before the library is closed.
class EngineSession {
 public:
  explicit EngineSession(const EngineFunctions& calls) : calls_(calls), ok_(calls.init() != 0) {}
  ~EngineSession() {
    if (ok_)
      calls_.unInit();
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  bool ok() const { return ok_; }

 private:
  const EngineFunctions& calls_;
  bool ok_;
};

}  // namespace kavrin::cli
