#include "download/lifecycle.h"

#include "download/program_texts.h"
#include "download/progress_monitor.h"
#include "download/start_command.h"
#include "engine_client/thunder_link.h"
#include "text/text_rules.h"
#include "text/utf16_text.h"

namespace kavrin {

std::string DefaultSaveFolder(const std::string& programDir, bool programDirWritable,
                              const std::optional<std::string>& downloadDir,
                              const std::string& homeDir, char separator) {
  // A system-wide install cannot take downloads beside the program. A folder
  // the window would show with "?" in it would also be another folder to the
  // engine, so such a download directory gives way to the home folder.
  std::string base = programDirWritable ? programDir : downloadDir.value_or(homeDir);
  // A directory given with its trailing slash ("/" for the root) gets no second one.
  while (!base.empty() && base.back() == separator) {
    base.pop_back();
  }
  return base + separator + std::string(texts::kSaveFolderName);
}

bool WindowCreated(DownloadContext& ctx, const std::string& defaultSaveFolder) {
  if (ctx.engine.Init() == 0) {
    ctx.window.ShowMessage(std::string(texts::kEngineInitFailed), kMessageNoIcon);
    ctx.window.EndProgram(0);
    return false;
  }
  // Only named here; the folder is created by whoever saves into it.
  ctx.window.SetBoxText(Box::编辑框2, defaultSaveFolder);
  ctx.window.SetTimerPeriod(Timer::时钟2, 1000);
  ctx.records.nameFollowsLink = true;
  return true;
}

void WindowDestroying(DownloadContext& ctx) {
  ctx.engine.UnInit();
}

// Both act on whatever currentTask holds, 0 included; the engine ignores
// unknown handles.
void PauseCommand(DownloadContext& ctx) {
  ctx.engine.StopTask(ctx.records.currentTask);
}

void ResumeCommand(DownloadContext& ctx) {
  ctx.engine.StartTask(ctx.records.currentTask);
  // The engine restarts a failed task; the monitor its failure stopped
  // watches it again, or the restarted task would run unseen.
  if (ctx.records.currentTask != 0 && ctx.records.failedTask == ctx.records.currentTask) {
    ctx.records.failedTask = 0;
    ctx.window.SetTimerPeriod(Timer::时钟1, kMonitorPeriodMs);
  }
}

std::string NameFromUrl(std::string_view url) {
  const int slash = FindLastText(url, "/");
  // No slash gives a count one beyond the length: the whole link.
  const int count = static_cast<int>(url.size()) - slash;
  if (count <= 0) {
    return {};
  }
  return RightText(url, count);
}

void SuggestFileName(DownloadContext& ctx) {
  const std::string link = ctx.window.BoxText(Box::编辑框1);
  // A "thunder://" link names its file only once decoded: the box would
  // otherwise show the wrapping's base64. One that cannot be decoded is
  // refused at the start anyway.
  std::string decoded;
  const bool wrapped = HasThunderScheme(GbkToU16(link)) && DecodeThunderLink(ctx, link, decoded);
  ctx.window.SetBoxText(Box::编辑框3, NameFromUrl(wrapped ? decoded : link));
}

void StopSuggestion(DownloadContext& ctx) {
  ctx.window.SetTimerPeriod(Timer::时钟2, 0);
  ctx.records.nameFollowsLink = false;
}

}  // namespace kavrin
