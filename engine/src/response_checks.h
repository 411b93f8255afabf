// Whether an answer fits what a connection asked for, decided from the
// answer's status and headers alone. Pure: no I/O, no task state; the task
// passes in what it knows and acts on the verdict. A range is only ever
// written to the file when the answer proves it holds the same version of
// the file as the bytes already there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin::engine {

// Why a connection stopped before libcurl was done, or what its answer asks.
enum class Verdict {
  None,             // still fine
  ReachedEnd,       // its piece is complete (the piece may have been shortened)
  HttpError,        // a non-2xx answer
  BadRange,         // a 206 not matching the range asked for
  StartOver,        // the remote file changed, or ranges are no longer honoured
  RetryNoRange,     // 416 to the first request: ask again without a Range
  RetryOpenRange,   // a bounded first request left the size unknown: ask to the end
  Blocked,          // the file can no longer be written
  Redirect,         // a 3xx with a Location: the engine follows it itself
  HeadersTooLarge,  // the answer's header block ran past the limit
  Internal,         // the engine's own code failed while handling the answer
};

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;  // -1: "*", the server does not know the size
};

// "bytes first-last/total" (or "/*"); nothing for anything else, for
// last < first, and for last beyond a known total.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// The ETag when it is strong; empty for a weak one ("W/...") or none.
std::string StrongEtag(std::string_view etag);

// A version of the remote file as validators tell it.
struct Validators {
  std::string etag;  // strong only
  std::string lastModified;
};

// False when the two name different versions: different ETags, or, without
// ETags on both sides, different Last-Modified dates. Missing ones prove
// nothing either way.
bool ValidatorsAgree(const Validators& known, const Validators& seen);

// The request a connection made.
struct Asked {
  std::int64_t start = 0;
  std::int64_t endInclusive = -1;  // -1: to the end
  bool sendRange = true;
};

// The answer's status line and headers.
struct Answer {
  long status = 0;
  std::string contentRange;
  Validators validators;  // etag already reduced to a strong one
  std::int64_t contentLength = -1;
  bool hasLocation = false;     // libcurl found where a 3xx points
  std::string contentEncoding;  // empty: none given
};

// A 206 whose body was encoded (compressed) on its own rather than cut from
// one encoded whole: its length is not the range's, so its bytes fit
// nowhere in the file. A stored compressed file served with its encoding is
// sound, as every range then is a slice of the same bytes.
bool RangeCodedAlone(const Answer& answer);

// What the task knows of the file before this answer.
struct KnownFile {
  std::int64_t size = -1;
  Validators validators;
  bool resuming = false;  // bytes of an earlier answer are on disk
};

// The first answer of an attempt: what it teaches about the file.
struct ProbeVerdict {
  Verdict verdict = Verdict::None;
  std::int64_t size = -1;  // -1: unknown
  bool ranges = false;     // the answer was a 206 to the range asked
};
ProbeVerdict CheckProbeAnswer(const Asked& asked, const KnownFile& known, const Answer& answer);

// Any later answer, for a piece of a file whose size and validators the
// probe learned.
Verdict CheckSegmentAnswer(const Asked& asked, const KnownFile& known, const Answer& answer);

enum class RedirectVerdict {
  Follow,
  TooMany,      // more hops than a browser would take
  Unsupported,  // not http, https, ftp or ftps, or not a URL
  Downgrade,    // from https or ftps to a scheme without TLS
};
inline constexpr int kMaxRedirects = 10;

// May a request at from, which has taken hops redirects so far, go on to
// target? Checked at every hop, so a download that began over TLS keeps it.
RedirectVerdict CheckRedirect(std::string_view from, std::string_view target, int hops);

}  // namespace kavrin::engine
