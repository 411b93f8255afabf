// The page fetcher as the program uses it: while it waits for the network it
// lets the window's pending events run (timer ticks, clicks), so the window
// stays live during a share-link resolution.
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
