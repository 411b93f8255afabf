/*
 * Turns the window's boxes into a running engine task. StartCommand checks the input and chooses a
 * route by mode and kind of link: a share link goes through the resolver's page or gets the
 * resolver prefix, and other links go to StartDirectTask, which unwraps thunder links first. The
 * routes meet in CreateAndStartTask, which reads the shared taskRequest record, so that record
 * must be filled before the call. Functions that return false have already shown their message, so
 * callers just stop.
 */
#include "download/start_command.h"

#include <optional>

#include "download/lifecycle.h"
#include "download/program_texts.h"
#include "download/progress_monitor.h"
#include "download/share_link.h"
#include "download/task_param_block.h"
#include "engine_client/thunder_link.h"
#include "text/code_page.h"
#include "text/text_rules.h"
#include "text/utf16_text.h"

namespace kavrin {
namespace {

constexpr std::int32_t kDecodedLinkUnits = 260;

// FindText reports a miss as -1; any other result counts as found.
bool Contains(std::string_view text, std::string_view marker) {
  return FindText(text, marker, 1, /*ignoreCase=*/true) != -1;
}

// An empty marker would make every link a share link.
bool IsShareLink(const DownloadContext& ctx, std::string_view link) {
  return !ctx.settings.shareHostMarker.empty() && Contains(link, ctx.settings.shareHostMarker);
}

// Reads the folder and name boxes at the moment of the call, so changes to them must come first.
// The other fields of the record keep their values.
void FillTaskRequest(DownloadContext& ctx, std::string url) {
  TaskRequest& request = ctx.records.taskRequest;
  request.url = std::move(url);
  request.saveFolder = ctx.window.BoxText(Box::编辑框2);
  request.fileName = ctx.window.BoxText(Box::编辑框3);
}

std::string_view TooLongMessage(TaskField field) {
  switch (field) {
    case TaskField::url:
      return texts::kUrlTooLong;
    case TaskField::fileName:
      return texts::kFileNameTooLong;
    case TaskField::saveFolder:
      return texts::kSaveFolderTooLong;
    case TaskField::text2:
    case TaskField::text3:
      break;
  }
  // The two texts that have no box in the window share this general message.
  return texts::kTaskInfoTooLong;
}

}  // namespace

void StartCommand(DownloadContext& ctx) {
  const int mode = ctx.window.ModeSelection();
  // No selection (-1) ends the command without a message.
  if (mode != 0 && mode != 1) {
    return;
  }
  for (Box box : {Box::编辑框1, Box::编辑框2, Box::编辑框3}) {
    if (ctx.window.BoxText(box).empty()) {
      ctx.window.ShowMessage(std::string(texts::kFillTaskInfo), kMessageInformation,
                             std::string(texts::kTitleHint));
      return;
    }
  }
  const std::string link = ctx.window.BoxText(Box::编辑框1);
  const bool share = IsShareLink(ctx, link);
  if (mode == 0) {
    // ResolveShareLink creates and starts the task itself.
    if (share && !ResolveShareLink(ctx)) {
      return;
    }
  } else if (share) {
    // The engine asks the resolver itself; the link goes on unescaped.
    FillTaskRequest(ctx, ctx.settings.modeOneResolverPrefix + link);
    if (!CreateAndStartTask(ctx)) {
      return;
    }
  }
  // Also reached after a share link's task was started. StartDirectTask reads the URL box again
  // and starts nothing more while it still holds that link, unless the link has the thunder
  // scheme, which is tested first.
  StartDirectTask(ctx);
}

void StartDirectTask(DownloadContext& ctx) {
  const std::string link = ctx.window.BoxText(Box::编辑框1);
  if (HasThunderScheme(GbkToU16(link))) {
    // Downloading the still-wrapped text could only fail or fetch something
    // else, so an undecodable link stops here.
    if (!DecodeThunderLink(ctx, link, ctx.records.lastResolvedText)) {
      ctx.window.ShowMessage(std::string(texts::kCannotDecodeLink), kMessageInformation,
                             std::string(texts::kTitleHint));
      return;
    }
    ctx.window.SetBoxText(Box::编辑框1, ctx.records.lastResolvedText);
    // A name that still follows the link was taken from the encoded text;
    // the decoded link names the file. A name the user typed stays.
    if (ctx.records.nameFollowsLink) {
      ctx.window.SetBoxText(Box::编辑框3, NameFromUrl(ctx.records.lastResolvedText));
    }
    // Must follow the box updates above, because the request takes the link and the name from the
    // boxes.
    FillTaskRequest(ctx, ctx.window.BoxText(Box::编辑框1));
    CreateAndStartTask(ctx);
    return;
  }
  if (!IsShareLink(ctx, link)) {
    FillTaskRequest(ctx, link);
    CreateAndStartTask(ctx);
  }
}

bool DecodeThunderLink(DownloadContext& ctx, const std::string& link, std::string& target) {
  const std::optional<std::u16string> decoded =
      ParseThunderLink(ctx.engine, GbkToU16(link), kDecodedLinkUnits);
  if (!decoded) {
    return false;
  }
  // Assigned only after a successful decode; callers pass a shared record as the target.
  target = RemoveBlanks(Utf16ToGbk(Utf16Bytes(*decoded, false)));
  return true;
}

bool CreateAndStartTask(DownloadContext& ctx) {
  std::uint32_t task = 0;
  {
    // A cut text would download something else: refuse instead.
    const TaskParamBlockResult built = BuildTaskParamBlock(ctx.records.taskRequest);
    if (built.fieldTooLong) {
      ctx.window.ShowMessage(std::string(TooLongMessage(*built.fieldTooLong)), kMessageInformation,
                             std::string(texts::kTitleHint));
      return false;
    }
    // The engine reads the block during this call only, so it can be freed when the scope ends.
    task = ctx.engine.CreateTask(built.block.data());
  }
  // Stored before the timer starts, since ProgressMonitor asks the engine about this id on each
  // tick.
  ctx.records.currentTask = task;
  ctx.engine.StartTask(task);
  ctx.window.SetTimerPeriod(Timer::时钟1, kMonitorPeriodMs);
  ctx.window.ShowControl(Control::进度条1);
  return true;
}

}  // namespace kavrin
