// The page fetcher as the program uses it: the window's pending events
// (timer ticks, clicks) run at the fetcher's fixed points, after each response
// header line, after the charset step and while finishing. During the wait
// for the network itself nothing runs; events queue until the next point.
#pragma once

#include <QCoreApplication>

#include <string>

#include "download/program_records.h"
#include "web/page_fetcher.h"

namespace kavrin {

inline PageFetcher PumpingFetcher() {
  return [](const std::string& url) {
    FetchOptions options;
    options.pumpMessages = [] { QCoreApplication::processEvents(); };
    return FetchWebPage(url, options);
  };
}

}  // namespace kavrin
