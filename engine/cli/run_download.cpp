/*
 * Runs one download from start to finish and turns its outcome into an exit code. The link is
 * unwrapped, packed with name and folder into a parameter block, and handed to the engine, whose
 * own thread does the transfer. This thread only polls snapshots of the task, feeds them to the
 * progress reporter and watches the stop flag. Messages go to stderr; stdout receives nothing but
 * the path of a completed file.
 */
#include "run_download.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine_library.h"
#include "name_from_url.h"
#include "progress_reporter.h"
#include "task_block.h"
#include "text/code_page.h"
#include "xldl_blocks.h"

namespace kavrin::cli {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(150);
constexpr auto kPauseWait = std::chrono::seconds(5);

void Complain(const std::string& message) {
  std::fprintf(stderr, "kavrin-get: %s\n", message.c_str());
}

// Reads a little-endian field, highest byte first: 10 27 00 00 builds up 0x27, then 0x2710, which
// is 10000. The work is done unsigned so that shifting a set top bit is well defined; FF FF FF FF
// still comes out as -1.
std::int32_t Int32At(const std::vector<std::uint8_t>& block, int offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | block[offset + i];
  return static_cast<std::int32_t>(value);
}

std::int64_t Int64At(const std::vector<std::uint8_t>& block, int offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = value << 8 | block[offset + i];
  return static_cast<std::int64_t>(value);
}

// One instance is reused for all polls. A failed Query leaves it untouched, so it keeps the last
// known values.
struct TaskState {
  std::int32_t status = XL_STATUS_CREATED;
  std::string fileName;
  ProgressSnapshot progress;
  std::int32_t errorCode = 0;
  std::int32_t httpStatus = 0;
};

// Query result; nullopt-like false when the engine no longer knows the task.
bool Query(const EngineFunctions& calls, std::uint32_t task, TaskState& state) {
  // The engine writes only the fields it lists, so zeroing gives the remaining bytes a defined
  // value.
  std::vector<std::uint8_t> block(XL_INFO_SIZE, 0);
  if (calls.queryTaskInfoEx(task, block.data()) == 0)
    return false;
  state.status = Int32At(block, XL_INFO_STATUS);
  state.fileName = Utf16FieldToUtf8(block.data() + XL_INFO_FILE_NAME, XL_INFO_FILE_NAME_WIDTH);
  state.progress.totalSize = Int64At(block, XL_INFO_TOTAL_SIZE);
  state.progress.downloadedSize = Int64At(block, XL_INFO_DOWNLOADED_SIZE);
  state.progress.speed = Int32At(block, XL_INFO_SPEED);
  state.progress.connections = Int32At(block, XL_INFO_CONNECTIONS);
  state.errorCode = Int32At(block, XL_INFO_ERROR_CODE);
  state.httpStatus = Int32At(block, XL_INFO_HTTP_STATUS);
  return true;
}

// Matches in any letter case and at any position, because the engine's decoder ignores text before
// the scheme. The unsigned char parameter matters: tolower is undefined for negative values, which
// UTF-8 bytes can be as plain char.
bool ContainsThunderScheme(const std::string& url) {
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("thunder://") != std::string::npos;
}

// A "thunder://" link is unwrapped by the engine's own decoder; anything it
// does not accept goes to the engine as given and fails there with a reason.
std::string UnwrapLink(const EngineFunctions& calls, const std::string& url) {
  if (!ContainsThunderScheme(url))
    return url;
  Bytes utf16 = MultiByteToUtf16(url, kCodePageUtf8);
  // The spare unit guarantees the zero the decoder needs to find the end of the link.
  std::vector<char16_t> link(utf16.size() / 2 + 1, 0);
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    link[i / 2] = static_cast<char16_t>(utf16[i] | utf16[i + 1] << 8);
  }
  // The width is in bytes while the decoder counts 16-bit units, hence the halving. The buffer is
  // as large as the URL field that the link must fit later.
  std::vector<char16_t> out(XL_PARAM_URL_WIDTH / 2, 0);
  if (calls.parseThunderPrivateUrl(link.data(), out.data(),
                                   static_cast<std::int32_t>(out.size())) == 0) {
    return url;
  }
  Bytes decoded;
  for (char16_t unit : out) {
    if (unit == 0)
      break;
    decoded.push_back(static_cast<std::uint8_t>(unit & 0xff));
    decoded.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return Utf16ToMultiByte(decoded, kCodePageUtf8);
}

// Makes the folder absolute and tidies it by text alone, without resolving symlinks: "/a/b/../c/"
// becomes "/a/c/" and then "/a/c". The folder is neither created nor checked here. Throws
// filesystem_error when the current directory cannot be determined.
std::string SaveFolder(const Arguments& arguments) {
  std::filesystem::path folder = arguments.saveFolder.empty()
                                     ? std::filesystem::current_path()
                                     : std::filesystem::absolute(arguments.saveFolder);
  std::string text = folder.lexically_normal().string();
  // The size test keeps the root folder "/" from becoming empty.
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

// The parenthesis stays open until the end so that the HTTP status can join it, as in "(error 7,
// HTTP 404)"; a status of 0 is left out.
std::string FailureText(const TaskState& state) {
  std::string text =
      std::string(XL_ErrorText(state.errorCode)) + " (error " + std::to_string(state.errorCode);
  if (state.httpStatus != 0)
    text += ", HTTP " + std::to_string(state.httpStatus);
  return text + ")";
}

std::string Rate(std::int64_t bytes, std::chrono::steady_clock::duration elapsed) {
  double seconds = std::chrono::duration<double>(elapsed).count();
  // No measurable time means no rate, which also avoids a division by zero. Otherwise 3000000
  // bytes in 2 s pass 1500000 to FormatSize.
  if (seconds <= 0)
    return "";
  char buffer[64];
  std::snprintf(
      buffer, sizeof buffer, " in %.1f s (%s/s)", seconds,
      FormatSize(static_cast<std::int64_t>(static_cast<double>(bytes) / seconds)).c_str());
  return buffer;
}

int Finished(const std::string& folder, const std::string& requestedName, const TaskState& state,
             std::chrono::steady_clock::time_point started) {
  // The engine's name comes first because it may have saved under a free name such as "name
  // (1).ext" when the requested one was taken.
  std::string name = state.fileName.empty() ? requestedName : state.fileName;
  std::string path = folder == "/" ? "/" + name : folder + "/" + name;
  std::fprintf(
      stderr, "kavrin-get: complete, %s%s\n", FormatSize(state.progress.downloadedSize).c_str(),
      Rate(state.progress.downloadedSize, std::chrono::steady_clock::now() - started).c_str());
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

  // The library must be declared before the session: destruction runs in reverse, so UnInit is
  // called while the code is still mapped. The calls reference points into this object too.
  EngineLibrary library = EngineLibrary::Open();
  if (!library.loaded()) {
    Complain(library.error());
    return kExitFailed;
  }
  const EngineFunctions& calls = library.calls();
  EngineSession session(calls);
  if (!session.ok()) {
    Complain("the engine did not start");
    return kExitFailed;
  }

  std::string url = UnwrapLink(calls, arguments.url);
  // The name is derived from the unwrapped link, since a wrapped one shows only base64.
  std::string name = arguments.fileName.empty() ? NameFromUrl(url) : arguments.fileName;
  TaskBlock block = BuildTaskBlock({url, name, folder});
  if (!block.tooLong.empty()) {
    Complain("the " + block.tooLong + " is too long for the engine" +
             (block.tooLong == "file name" ? "; choose a shorter one with -o" : ""));
    return kExitBadArguments;
  }
  std::uint32_t task = calls.createTask(block.bytes.data());
  // The engine has copied the block by now. Handle 0 means no task, and the short circuit keeps it
  // from reaching startTask.
  if (task == 0 || calls.startTask(task) == 0) {
    Complain("the engine refused the task");
    return kExitFailed;
  }

  auto started = std::chrono::steady_clock::now();
  ProgressReporter reporter(::isatty(STDERR_FILENO) != 0);
  TaskState state;
  while (true) {
    // Sleeping first gives the queued start time to take effect. It also means a stop request can
    // wait one poll interval before it is noticed.
    std::this_thread::sleep_for(kPollInterval);
    if (stopRequested)
      break;
    if (!Query(calls, task, state)) {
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
      // Nothing in this loop pauses the task, so a pause seen here is unexpected and counts as a
      // failure.
      case XL_STATUS_PAUSED:
        reporter.End();
        Complain("the engine paused the task");
        return kExitFailed;
      default:
        reporter.Update(state.progress);
    }
  }

  // Interrupted: pause so that the partial file and its record stay for the
  // next run; the session's UnInit then saves the record for good.
  reporter.End();
  calls.stopTask(task);
  // The pause takes effect on the engine's side, so poll until the status leaves running. The
  // deadline keeps an engine that does not respond from holding up the exit for good.
  auto deadline = std::chrono::steady_clock::now() + kPauseWait;
  while (std::chrono::steady_clock::now() < deadline && Query(calls, task, state) &&
         state.status == XL_STATUS_RUNNING) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The last bytes may have arrived before the pause did; the file is then complete and is
  // reported as a success, not as interrupted.
  if (state.status == XL_STATUS_COMPLETE)
    return Finished(folder, name, state, started);
  Complain("paused at " + FormatSize(state.progress.downloadedSize) +
           "; run the same command again to continue");
  return kExitInterrupted;
}

}  // namespace kavrin::cli
