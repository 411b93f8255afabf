// One request of the WinHTTP transport, run synchronously on a thread of its
// own, and the inbox through which it reports to the loop thread: its
// header block, each piece of body read, and its end. A run hands over one
// piece at a time and reads the next only once the loop has taken it (or
// the run is cancelled), so a paused connection reads nothing more.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transfer_result.h"

namespace kavrin::engine {

class WinHttpConnection;

struct InternetCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// What the request asks, in WinHTTP's terms.
struct RunSpec {
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::wstring path;     // path and query
  std::wstring headers;  // extra request header lines, each ended by CRLF
  bool head = false;
  DWORD bufferSize = 256 * 1024;
};

struct Run {
  explicit Run(RunSpec s) : spec(std::move(s)) {}

  const RunSpec spec;
  // Loop thread only: the connection it belongs to while it is current.
  WinHttpConnection* connection = nullptr;
  bool ended = false;  // the loop has decided how it ends

  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;  // the loop dropped it: the run ends at once
  bool taken = true;       // the last piece handed over was taken
  bool exited = false;     // the thread is done with everything
};

struct RunEvent {
  enum class Kind { Headers, Body, Done };
  std::shared_ptr<Run> run;
  Kind kind = Kind::Done;
  std::string bytes;                           // the header block (CRLF lines) or body bytes
  long status = 0;                             // Headers
  std::int64_t length = -1;                    // Headers: Content-Length, -1 when none
  double firstByteSeconds = 0;                 // Headers: from sending to the answer
  TransferResult result = TransferResult::Ok;  // Done
  bool fromLoop = false;                       // Done: decided by the loop, not the thread
};

// Events from every run to the loop thread, and the loop's wake-up.
class Inbox {
 public:
  void Post(RunEvent e);
  std::vector<RunEvent> Take();
  // none: until a post or a Wake.
  void Wait(std::optional<std::chrono::milliseconds> timeout);
  void Wake();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RunEvent> events_;
  bool woken_ = false;
};

// What the loop and every run's thread share; the last of them closes it,
// so a thread still blocked on a stalled server when the transport ends
// finds both intact.
struct RunShared {
  Internet session;
  Inbox inbox;
};

// The thread's whole work; posts Done last. The session outlives it.
void ExecuteRun(const std::shared_ptr<Run>& run, Inbox& inbox, HINTERNET session);

}  // namespace kavrin::engine
