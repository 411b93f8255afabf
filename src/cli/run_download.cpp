#include "cli/run_download.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/name_from_url.h"
#include "cli/platform.h"
#include "cli/poll_interval.h"
#include "cli/progress_reporter.h"
#include "cli/shown_link.h"
#include "engine_client/engine_loader.h"
#include "engine_client/engine_location.h"
#include "engine_client/task_block.h"
#include "engine_client/task_info_block.h"
#include "engine_client/thunder_link.h"
#include "text/code_page.h"
#include "text/utf16_text.h"
#include "xldl_blocks.h"

namespace kavrin::cli {
namespace {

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

std::string TooLongText(TaskField field) {
  switch (field) {
    case TaskField::url:
      return "URL";
    case TaskField::fileName:
      return "file name";
    case TaskField::saveFolder:
      return "save folder";
    // RunDownload leaves these fields empty, so they get only the general word below.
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
    // UnInit is paired only with an Init that succeeded. Copying is deleted because a second
    // destructor would call UnInit again.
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

std::string FailureText(const TaskInfo& state) {
  std::string text =
      std::string(XL_ErrorText(state.errorCode)) + " (error " + std::to_string(state.errorCode);
  // A status of 0 is left out; otherwise the bracket reads like "(error 5, HTTP 404)".
  if (state.httpStatus != 0)
    text += ", HTTP " + std::to_string(state.httpStatus);
  return text + ")";
}

std::string Rate(std::int64_t bytes, std::chrono::steady_clock::duration elapsed) {
  double seconds = std::chrono::duration<double>(elapsed).count();
  // Avoids a division by zero; the message then simply has no time or rate. 10 MiB in 4 seconds
  // gives " in 4.0 s (2.5 MiB/s)".
  if (seconds <= 0)
    return "";
  char buffer[64];
  std::snprintf(
      buffer, sizeof buffer, " in %.1f s (%s/s)", seconds,
      FormatSize(static_cast<std::int64_t>(static_cast<double>(bytes) / seconds)).c_str());
  return buffer;
}

// One link of the command line and what became of it.
struct Download {
  std::string link;  // unwrapped and without credentials, for messages
  std::string name;  // the name asked for
  std::uint32_t task = 0;
  TaskInfo state;
  bool ended = false;
};

void ReportComplete(const std::string& folder, const Download& d,
                    std::chrono::steady_clock::time_point started) {
  std::string name = d.state.fileName.empty() ? d.name : d.state.fileName;
  std::string path = JoinPath(folder, name);
  std::fprintf(stderr, "kavrin-get: complete, %s%s\n", FormatSize(d.state.downloadedSize).c_str(),
               Rate(d.state.downloadedSize, std::chrono::steady_clock::now() - started).c_str());
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
}

// With several links each message says which one it is about.
std::string About(bool several, const Download& d) {
  return several ? d.link + ": " : std::string();
}

// All downloads as one progress line.
// Soon after the nearest end, or the next redraw, whichever comes first.
std::chrono::milliseconds PollAfter(const std::vector<Download>& all,
                                    const ProgressReporter& reporter) {
  std::chrono::milliseconds nearest = kLongestPoll * 4;
  for (const Download& d : all) {
    if (d.ended)
      continue;
    PollView v;
    if (d.state.totalSize > 0)
      v.bytesLeft = std::max<std::int64_t>(0, d.state.totalSize - d.state.downloadedSize);
    v.bytesPerSecond = d.state.speed;
    nearest = std::min(nearest, TimeToEnd(v));
  }
  return NextPoll(nearest, reporter.Period());
}

// All downloads as one progress line.
ProgressSnapshot Progress(const std::vector<Download>& all) {
  ProgressSnapshot sum{};
  for (const Download& d : all) {
    // Ended downloads drop out, so the line covers only what still runs: when one of two ends, its
    // bytes leave both sums.
    if (d.ended)
      continue;
    sum.totalSize += d.state.totalSize;
    sum.downloadedSize += d.state.downloadedSize;
    sum.speed += d.state.speed;
    sum.connections += d.state.connections;
  }
  return sum;
}

}  // namespace

int RunDownload(const Arguments& arguments, const volatile std::sig_atomic_t& stopRequested) {
  std::string folder;
  try {
    folder = AbsoluteFolder(arguments.saveFolder);
  } catch (const std::filesystem::filesystem_error& e) {
    Complain(std::string("cannot use the folder: ") + e.what());
    return kExitFailed;
  }

  std::string loadError;
  std::unique_ptr<EngineCalls> engine = LoadEngineNow(OwnProgramFolder(), loadError);
  if (!engine) {
    Complain(loadError);
    return kExitFailed;
  }
  EngineSession session(*engine);
  if (!session.ok()) {
    Complain("the engine did not start");
    return kExitFailed;
  }

  // Every link is checked before any starts: a bad one is a bad command line.
  const bool several = arguments.urls.size() > 1;
  std::vector<Download> downloads;
  std::vector<TaskBlock> blocks;
  for (const std::string& link : arguments.urls) {
    Download d;
    std::string url = UnwrapLink(*engine, link);
    d.link = ShownLink(url);
    d.name = arguments.fileName.empty() ? DecodedNameFromUrl(url) : arguments.fileName;
    TaskBlockTexts texts;
    texts.url = MultiByteToUtf16(url, kCodePageUtf8);
    texts.fileName = MultiByteToUtf16(d.name, kCodePageUtf8);
    texts.saveFolder = MultiByteToUtf16(folder, kCodePageUtf8);
    // Referer, cookie and the three flags stay empty: the engine's best defaults.
    blocks.push_back(BuildTaskBlock(texts));
    if (blocks.back().fieldTooLong) {
      const std::string what = TooLongText(*blocks.back().fieldTooLong);
      Complain(About(several, d) + "the " + what + " is too long for the engine" +
               (what == "file name" ? "; choose a shorter one with -o" : ""));
      return kExitBadArguments;
    }
    downloads.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    Download& d = downloads[i];
    d.task = engine->CreateTask(blocks[i].block.data());
    if (d.task == 0 || engine->StartTask(d.task) == 0) {
      Complain(About(several, d) + "the engine refused the task");
      return kExitFailed;
    }
  }

  auto started = std::chrono::steady_clock::now();
  ProgressReporter reporter(StderrIsTerminal());
  int exitCode = kExitComplete;
  std::size_t running = downloads.size();
  auto poll = kShortestPoll;
  while (running > 0 && !stopRequested) {
    std::this_thread::sleep_for(poll);
    if (stopRequested)
      break;
    for (Download& d : downloads) {
      if (d.ended)
        continue;
      if (!QueryTask(*engine, d.task, d.state, &Utf8Name)) {
        reporter.End();
        Complain(About(several, d) + "the engine lost the task");
        return kExitFailed;
      }
      const std::int32_t status = d.state.status;
      if (status != XL_STATUS_COMPLETE && status != XL_STATUS_FAILED && status != XL_STATUS_PAUSED)
        continue;
      d.ended = true;
      --running;
      reporter.End();
      if (status == XL_STATUS_COMPLETE) {
        ReportComplete(folder, d, started);
      } else {
        Complain(About(several, d) + (status == XL_STATUS_FAILED
                                          ? "failed: " + FailureText(d.state)
                                          : std::string("the engine paused the task")));
        exitCode = kExitFailed;
      }
    }
    if (running > 0)
      reporter.Update(Progress(downloads));
    poll = PollAfter(downloads, reporter);
  }
  reporter.End();
  if (running == 0)
    return exitCode;

  // Interrupted: pause so that the partial files and their records stay for
  // the next run; the session's UnInit then saves the records for good.
  for (const Download& d : downloads) {
    if (!d.ended)
      engine->StopTask(d.task);
  }
  auto deadline = std::chrono::steady_clock::now() + kPauseWait;
  for (Download& d : downloads) {
    if (d.ended)
      continue;
    while (QueryTask(*engine, d.task, d.state, &Utf8Name) && d.state.status == XL_STATUS_RUNNING &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (d.state.status == XL_STATUS_COMPLETE) {
      d.ended = true;
      ReportComplete(folder, d, started);
    } else if (d.state.status == XL_STATUS_FAILED) {
      d.ended = true;
      Complain(About(several, d) + "failed: " + FailureText(d.state));
      exitCode = kExitFailed;
    } else {
      Complain(About(several, d) + "paused at " + FormatSize(d.state.downloadedSize) +
               "; run the same command again to continue");
    }
  }
  const bool allEnded =
      std::all_of(downloads.begin(), downloads.end(), [](const Download& d) { return d.ended; });
  return allEnded ? exitCode : kExitInterrupted;
}

}  // namespace kavrin::cli
