// The page fetcher as the program uses it: the window's pending messages
// (timer ticks, clicks) run at the fetcher's fixed points, after each
// response header line, after the charset step and while finishing. During
// the wait for the network itself nothing runs; messages queue until the
// next point.
#pragma once

#include <windows.h>

#include <string>

#include "download/program_records.h"
#include "web/page_fetcher.h"

namespace kavrin {

inline void PumpPendingMessages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // For the message loop, which ends once the fetch is done.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

inline PageFetcher PumpingFetcher() {
  return [](const std::string& url) {
    FetchOptions options;
    options.pumpMessages = &PumpPendingMessages;
    return FetchWebPage(url, options);
  };
}

}  // namespace kavrin
