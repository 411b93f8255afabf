/*
 * Forwards the engine calls to functions of a shared library that is opened at the first call.
 * Each call passes through Resolve, which looks up an address once and has Library open the file
 * if that has not happened yet; Fail ends the program when either step finds nothing. The handle
 * and the addresses belong to one DlEngine, and destroying it closes the library, so callers must
 * have finished with the engine by then. Nothing is locked, so first calls must not run on two
 * threads at once.
 */
#include "engine_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

namespace kavrin {
namespace {

// unique_ptr does not call its deleter for a null handle, so a failed dlopen never leads to
// dlclose.
struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

using InitFn = std::int32_t (*)();
using CreateTaskFn = std::uint32_t (*)(const void*);
using TaskFn = std::int32_t (*)(std::uint32_t);
using QueryFn = std::int32_t (*)(std::uint32_t, void*);
using ParseFn = std::int32_t (*)(const char16_t*, char16_t*, std::int32_t);

// A function of the library, looked up by name at its first call and kept.
template <typename Fn>
struct LazySymbol {
  const char* name;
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

 private:
  template <typename Fn>
  Fn Resolve(LazySymbol<Fn>& symbol) {
    if (symbol.address == nullptr) {
      void* library = Library(symbol.name);
      void* found = dlsym(library, symbol.name);
      if (found == nullptr) {
        // Does not return, so a null address is neither stored nor called.
        Fail(symbol.name);
      }
      // The cast checks nothing: Fn must match the function's real signature in the library.
      symbol.address = reinterpret_cast<Fn>(found);
    }
    return symbol.address;
  }

  // Loaded at the first call of any function: the program directory first,
  // by absolute path, then the system's library search.
  void* Library(const char* function) {
    if (!library_) {
      const std::string besideProgram = programDirectory_ + "/" + libraryName_;
      // RTLD_NOW makes a library with unresolved symbols fail here instead of in the middle of a
      // download; RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
      library_.reset(dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL));
      if (!library_) {
        // A name without a slash makes dlopen search the system's library paths.
        library_.reset(dlopen(libraryName_.c_str(), RTLD_NOW | RTLD_LOCAL));
      }
      if (!library_) {
        // Names the function whose call triggered the load, as that is what the caller was trying
        // to use.
        Fail(function);
      }
    }
    return library_.get();
  }

  [[noreturn]] void Fail(const char* function) {
    onFailure_(libraryName_, function);
    // The handler must end the program; calling through a null address is
    // never an option.
    std::abort();
  }

  std::string libraryName_;
  std::string programDirectory_;
  EngineLoadFailure onFailure_;
  LibraryHandle library_;

  // The text is the exported name passed to dlsym and the type is what Resolve casts to, so both
  // must change together with the library.
  LazySymbol<InitFn> init_{"XL_Init"};
  LazySymbol<InitFn> unInit_{"XL_UnInit"};
  LazySymbol<CreateTaskFn> createTask_{"XL_CreateTask"};
  LazySymbol<TaskFn> startTask_{"XL_StartTask"};
  LazySymbol<TaskFn> stopTask_{"XL_StopTask"};
  LazySymbol<QueryFn> queryTaskInfoEx_{"XL_QueryTaskInfoEx"};
  LazySymbol<ParseFn> parseThunderPrivateUrl_{"XL_ParseThunderPrivateUrl"};
};

}  // namespace

std::unique_ptr<EngineCalls> MakeEngineLoader(std::string programDirectory,
                                              EngineLoadFailure onFailure) {
  return MakeEngineLoaderFor("libxldl.so", std::move(programDirectory), std::move(onFailure));
}

std::unique_ptr<EngineCalls> MakeEngineLoaderFor(std::string libraryName,
                                                 std::string programDirectory,
                                                 EngineLoadFailure onFailure) {
  return std::make_unique<DlEngine>(std::move(libraryName), std::move(programDirectory),
                                    std::move(onFailure));
}

}  // namespace kavrin
