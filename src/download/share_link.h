// Default mode: a share link is turned into a direct link by the resolver's
// page before the task is created.
#pragma once

#include "download/program_records.h"

namespace kavrin {

// Fetches defaultResolverPrefix + the URL box, keeps the page (as code page
// 936) in lastResolvedText and starts a task from the text after its last
// "</br>". false when no task was created and a message has been shown; the
// start command then ends. The fetch lets window messages run, so the boxes
// are read again after it.
bool ResolveShareLink(DownloadContext& ctx);

}  // namespace kavrin
