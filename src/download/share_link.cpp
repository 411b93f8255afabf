#include "download/share_link.h"

#include "download/program_texts.h"
#include "download/start_command.h"
#include "text/code_page.h"
#include "text/text_cuts.h"
#include "text/text_rules.h"

namespace kavrin {

bool ResolveShareLink(DownloadContext& ctx) {
  // Appended unescaped: an "&" of the link splits the resolver's query, and a
  // "#" starts a fragment, which the fetcher never sends.
  const std::string resolverUrl =
      ctx.settings.defaultResolverPrefix + ctx.window.BoxText(Box::编辑框1);
  const std::string page = ctx.fetchPage ? ctx.fetchPage(resolverUrl) : std::string();
  ctx.records.lastResolvedText = Utf8ToGbk(page);
  const std::string direct = TextAfterLast(ctx.records.lastResolvedText, "</br>");
  if (FindText(direct, "http", 1, /*ignoreCase=*/true) == -1) {
    ctx.window.ShowMessage(std::string(texts::kResolveFailed), kMessageInformation,
                           std::string(texts::kTitleHintColon));
    return false;
  }
  ctx.window.SetBoxText(Box::编辑框4, direct);
  // Read after the fetch: edits made while it waited belong to this task.
  TaskRequest& request = ctx.records.taskRequest;
  request.url = ctx.window.BoxText(Box::编辑框4);
  request.saveFolder = ctx.window.BoxText(Box::编辑框2);
  request.fileName = ctx.window.BoxText(Box::编辑框3);
  return CreateAndStartTask(ctx);
}

}  // namespace kavrin
