#include "cli/run_download.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

#include "cli/name_from_url.h"
#include "cli/progress_reporter.h"
#include "engine_client/engine_loader.h"
#include "engine_client/task_block.h"
#include "engine_client/task_info_block.h"
#include "engine_client/thunder_link.h"
#include "text/code_page.h"
#include "text/utf16_text.h"
#include "xldl_blocks.h"

namespace kavrin::cli {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(150);
constexpr auto kPauseWait = std::chrono::seconds(5);

void Complain(const std::string& message) {
  std::fprintf(stderr, "kavrin-get: %s\n", message.c_str());
}

std::string Utf8Name(std::span<const std::uint8_t> utf16) {
  return Utf16ToMultiByte(utf16, kCodePageUtf8);
}

std::u16string Utf8ToUnits(const std::string& text) {
  return Utf16Units(MultiByteToUtf16(text, kCodePageUtf8));
}

ProgressSnapshot Progress(const TaskInfo& info) {
  return {.totalSize = info.totalSize,
          .downloadedSize = info.downloadedSize,
          .speed = info.speed,
          .connections = info.connections};
}

// A "thunder://" link is unwrapped by the engine's own decoder; anything it
// does not accept goes to the engine as given and fails there with a reason.
std::string UnwrapLink(EngineCalls& engine, const std::string& url) {
  const std::u16string link = Utf8ToUnits(url);
  if (!HasThunderScheme(link))
    return url;
  const std::optional<std::u16string> decoded =
      ParseThunderLink(engine, link, XL_PARAM_URL_WIDTH / 2);
  if (!decoded)
    return url;
  return Utf16ToMultiByte(Utf16Bytes(*decoded, false), kCodePageUtf8);
}

std::string OwnFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string{} : exe.parent_path().string();
}

std::string TooLongText(TaskField field) {
  switch (field) {
    case TaskField::url:
      return "URL";
    case TaskField::fileName:
      return "file name";
    case TaskField::saveFolder:
      return "save folder";
    case TaskField::text2:
    case TaskField::text3:
      break;
  }
  return "task";
}

// Init on construction, UnInit on every way out, so the engine thread stops
// and the control records are saved before the library is closed.
class EngineSession {
 public:
  explicit EngineSession(EngineCalls& engine) : engine_(engine), ok_(engine.Init() != 0) {}
  ~EngineSession() {
    if (ok_)
      engine_.UnInit();
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  bool ok() const { return ok_; }

 private:
  EngineCalls& engine_;
  bool ok_;
};

std::string SaveFolder(const Arguments& arguments) {
  std::filesystem::path folder = arguments.saveFolder.empty()
                                     ? std::filesystem::current_path()
                                     : std::filesystem::absolute(arguments.saveFolder);
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

std::string FailureText(const TaskInfo& state) {
  std::string text =
      std::string(XL_ErrorText(state.errorCode)) + " (error " + std::to_string(state.errorCode);
  if (state.httpStatus != 0)
    text += ", HTTP " + std::to_string(state.httpStatus);
  return text + ")";
}

std::string Rate(std::int64_t bytes, std::chrono::steady_clock::duration elapsed) {
  double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds <= 0)
    return "";
  char buffer[64];
  std::snprintf(
      buffer, sizeof buffer, " in %.1f s (%s/s)", seconds,
      FormatSize(static_cast<std::int64_t>(static_cast<double>(bytes) / seconds)).c_str());
  return buffer;
}

int Finished(const std::string& folder, const std::string& requestedName, const TaskInfo& state,
             std::chrono::steady_clock::time_point started) {
  std::string name = state.fileName.empty() ? requestedName : state.fileName;
  std::string path = folder == "/" ? "/" + name : folder + "/" + name;
  std::fprintf(stderr, "kavrin-get: complete, %s%s\n", FormatSize(state.downloadedSize).c_str(),
               Rate(state.downloadedSize, std::chrono::steady_clock::now() - started).c_str());
  std::printf("%s\n", path.c_str());
  return kExitComplete;
}

}  // namespace

int RunDownload(const Arguments& arguments, const volatile std::sig_atomic_t& stopRequested) {
  std::string folder;
  try {
    folder = SaveFolder(arguments);
  } catch (const std::filesystem::filesystem_error& e) {
    Complain(std::string("cannot use the folder: ") + e.what());
    return kExitFailed;
  }

  std::string loadError;
  std::unique_ptr<EngineCalls> engine = LoadEngineNow(OwnFolder(), loadError);
  if (!engine) {
    Complain(loadError);
    return kExitFailed;
  }
  EngineSession session(*engine);
  if (!session.ok()) {
    Complain("the engine did not start");
    return kExitFailed;
  }

  std::string url = UnwrapLink(*engine, arguments.url);
  std::string name = arguments.fileName.empty() ? DecodedNameFromUrl(url) : arguments.fileName;
  TaskBlockTexts texts;
  texts.url = MultiByteToUtf16(url, kCodePageUtf8);
  texts.fileName = MultiByteToUtf16(name, kCodePageUtf8);
  texts.saveFolder = MultiByteToUtf16(folder, kCodePageUtf8);
  // Referer, cookie and the three flags stay empty: the engine's best defaults.
  const TaskBlock block = BuildTaskBlock(texts);
  if (block.fieldTooLong) {
    const std::string what = TooLongText(*block.fieldTooLong);
    Complain("the " + what + " is too long for the engine" +
             (what == "file name" ? "; choose a shorter one with -o" : ""));
    return kExitBadArguments;
  }
  std::uint32_t task = engine->CreateTask(block.block.data());
  if (task == 0 || engine->StartTask(task) == 0) {
    Complain("the engine refused the task");
    return kExitFailed;
  }

  auto started = std::chrono::steady_clock::now();
  ProgressReporter reporter(::isatty(STDERR_FILENO) != 0);
  TaskInfo state;
  while (true) {
    std::this_thread::sleep_for(kPollInterval);
    if (stopRequested)
      break;
    if (!QueryTask(*engine, task, state, &Utf8Name)) {
      reporter.End();
      Complain("the engine lost the task");
      return kExitFailed;
    }
    switch (state.status) {
      case XL_STATUS_COMPLETE:
        reporter.End();
        return Finished(folder, name, state, started);
      case XL_STATUS_FAILED:
        reporter.End();
        Complain("failed: " + FailureText(state));
        return kExitFailed;
      case XL_STATUS_PAUSED:
        reporter.End();
        Complain("the engine paused the task");
        return kExitFailed;
      default:
        reporter.Update(Progress(state));
    }
  }

  // Interrupted: pause so that the partial file and its record stay for the
  // next run; the session's UnInit then saves the record for good.
  reporter.End();
  engine->StopTask(task);
  auto deadline = std::chrono::steady_clock::now() + kPauseWait;
  while (std::chrono::steady_clock::now() < deadline &&
         QueryTask(*engine, task, state, &Utf8Name) && state.status == XL_STATUS_RUNNING) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (state.status == XL_STATUS_COMPLETE)
    return Finished(folder, name, state, started);
  Complain("paused at " + FormatSize(state.downloadedSize) +
           "; run the same command again to continue");
  return kExitInterrupted;
}

}  // namespace kavrin::cli
