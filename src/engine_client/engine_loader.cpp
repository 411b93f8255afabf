#include "engine_client/engine_loader.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "engine_client/engine_library.h"
#include "engine_client/engine_location.h"
#include "xldl.h"

namespace kavrin {
namespace {

// A function of the library, looked up by name at its first call and kept;
// its type is the one the interface declares.
template <typename Fn>
struct LazySymbol {
  // Only the pointer is kept, so the name must outlive the object; the ones used below are string
  // literals.
  const char* name;
  // Null means not looked up yet.
  Fn address = nullptr;
};

class DlEngine final : public EngineCalls {
 public:
  DlEngine(std::string libraryName, std::string programDirectory, EngineLoadFailure onFailure)
      : libraryName_(std::move(libraryName)),
        programDirectory_(std::move(programDirectory)),
        onFailure_(std::move(onFailure)) {}

  std::int32_t Init() override { return Resolve(init_)(); }
  std::int32_t UnInit() override { return Resolve(unInit_)(); }
  std::uint32_t CreateTask(const void* block) override { return Resolve(createTask_)(block); }
  std::int32_t StartTask(std::uint32_t task) override { return Resolve(startTask_)(task); }
  std::int32_t StopTask(std::uint32_t task) override { return Resolve(stopTask_)(task); }
  std::int32_t QueryTaskInfoEx(std::uint32_t task, void* block) override {
    return Resolve(queryTaskInfoEx_)(task, block);
  }
  std::int32_t ParseThunderPrivateUrl(const char16_t* link, char16_t* out,
                                      std::int32_t count) override {
    return Resolve(parseThunderPrivateUrl_)(link, out, count);
  }

  // Looks the functions up without calling them, and stops at the first one missing because Fail
  // does not return.
  void ResolveAll() {
    Resolve(init_);
    Resolve(unInit_);
    Resolve(createTask_);
    Resolve(startTask_);
    Resolve(stopTask_);
    Resolve(queryTaskInfoEx_);
    Resolve(parseThunderPrivateUrl_);
  }

  // The platform's words for the last failure.
  const std::string& failureDetail() const { return failureDetail_; }

 private:
  template <typename Fn>
  Fn Resolve(LazySymbol<Fn>& symbol) {
    if (symbol.address == nullptr) {
      void* library = Library(symbol.name);
      std::string error;
      void* found = FindFunction(library, symbol.name, error);
      if (found == nullptr) {
        Fail(symbol.name, error);
      }
      symbol.address = reinterpret_cast<Fn>(found);
    }
    return symbol.address;
  }

  // Loaded at the first call of any function, by absolute path from the
  // places EngineCandidatePaths names.
  void* Library(const char* function) {
    if (!library_) {
      std::string tried;
      for (const std::string& path : EngineCandidatePaths(programDirectory_, libraryName_)) {
        std::string error;
        library_ = OpenLibrary(path, error);
        if (library_) {
          break;
        }
        tried += (tried.empty() ? "" : "; ") + error;
      }
      if (!library_) {
        Fail(function, tried.empty() ? "the program's folder is unknown" : tried);
      }
    }
    return library_.get();
  }

  [[noreturn]] void Fail(const char* function, std::string detail) {
    failureDetail_ = std::move(detail);
    onFailure_(libraryName_, function);
    // The handler must end the program; calling through a null address is
    // never an option.
    std::abort();
  }

  std::string libraryName_;
  std::string programDirectory_;
  EngineLoadFailure onFailure_;
  // Closed when the object is destroyed; the addresses kept below are valid only until then.
  LibraryHandle library_;
  std::string failureDetail_;

  // decltype takes just the type from the declaration, so this line does not make the program link
  // against the library.
  LazySymbol<decltype(&XL_Init)> init_{"XL_Init"};
  LazySymbol<decltype(&XL_UnInit)> unInit_{"XL_UnInit"};
  LazySymbol<decltype(&XL_CreateTask)> createTask_{"XL_CreateTask"};
  LazySymbol<decltype(&XL_StartTask)> startTask_{"XL_StartTask"};
  LazySymbol<decltype(&XL_StopTask)> stopTask_{"XL_StopTask"};
  LazySymbol<decltype(&XL_QueryTaskInfoEx)> queryTaskInfoEx_{"XL_QueryTaskInfoEx"};
  LazySymbol<decltype(&XL_ParseThunderPrivateUrl)> parseThunderPrivateUrl_{
      "XL_ParseThunderPrivateUrl"};
};

// Leaves ResolveAll through its failure handler, which may not return.
struct MissingPiece : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

std::unique_ptr<EngineCalls> MakeEngineLoader(std::string programDirectory,
                                              EngineLoadFailure onFailure) {
  return MakeEngineLoaderFor(std::string(EngineLibraryName()), std::move(programDirectory), std::move(onFailure));
}

std::unique_ptr<EngineCalls> MakeEngineLoaderFor(std::string libraryName,
                                                 std::string programDirectory,
                                                 EngineLoadFailure onFailure) {
  return std::make_unique<DlEngine>(std::move(libraryName), std::move(programDirectory),
                                    std::move(onFailure));
}

std::unique_ptr<EngineCalls> LoadEngineNow(std::string programDirectory, std::string& error) {
  auto engine = std::make_unique<DlEngine>(
      std::string(EngineLibraryName()), std::move(programDirectory),
      [](const std::string& library, const std::string& function) {
        throw MissingPiece("cannot use " + library + " (" + function + ")");
      });
  try {
    engine->ResolveAll();
  } catch (const MissingPiece& missing) {
    error = missing.what();
    if (!engine->failureDetail().empty()) {
      error += ": " + engine->failureDetail();
    }
    return nullptr;
  }
  return engine;
}

}  // namespace kavrin
