#include "connection.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "url_parts.h"

namespace kavrin::engine {

namespace {

// Header blocks of real servers stay far below this, cookies included; a
// server sending more is broken or hostile, and a transport would go on
// reading.
constexpr std::int64_t kMaxHeaderBytes = 256 * 1024;

bool HeaderIs(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line[name.size()] != ':')
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
      return false;
  }
  value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                            value.back() == '\t')) {
    value.remove_suffix(1);
  }
  return true;
}

}  // namespace

void Connection::Reset(const Request& request) {
  const auto now = std::chrono::steady_clock::now();
  if (request.freshConnection) {
    previousBytesPerSecond_ = 0;
    requestsOnSocket_ = 1;
  } else if (bytesThisRequest_ > 0) {
    previousBytesPerSecond_ = BytesPerSecond(now);
    ++requestsOnSocket_;
  } else if (requestsOnSocket_ == 0) {
    requestsOnSocket_ = 1;  // the first request of a new connection object
  }
  request_ = request;
  headers_ = {};
  pos_ = request.start;
  bytesThisRequest_ = 0;
  answerEnd_ = INT64_MAX;
  validated_ = false;
  verdict_ = Verdict::None;
  paused_ = false;
  started_ = now;
  windowStart_ = started_;
  windowBytes_ = 0;
  lastWindowStart_.reset();
  lastWindowBytes_ = 0;
  bodyBytes_ = 0;
  headerBytes_ = 0;
  headersEnded_ = false;
}

std::string Connection::RedirectUrl() const {
  // Worked out from the header: the body's first bytes come before a
  // transport would say where the answer points.
  return ResolveUrl(request_.url, headers_.location);
}

double Connection::BytesPerSecond(std::chrono::steady_clock::time_point now) const {
  // A request shorter than 50 ms counts as 50 ms: a low estimate rather
  // than none, or a fast link would be asked in first-size chunks forever.
  if (bytesThisRequest_ == 0)
    return 0;
  return static_cast<double>(bytesThisRequest_) / std::max(SecondsThisRequest(now), 0.05);
}

void Connection::Validated(Verdict verdict) {
  validated_ = true;
  verdict_ = verdict;
  if (ResponseCode() == 206 && request_.endInclusive >= 0)
    answerEnd_ = request_.endInclusive + 1;
}

void Connection::Took(std::size_t size) {
  pos_ += static_cast<std::int64_t>(size);
  bytesThisRequest_ += static_cast<std::int64_t>(size);
}

void Connection::Hold(std::chrono::steady_clock::time_point now) {
  paused_ = true;
  pausedAt_ = now;
}

double Connection::RecentBytesPerSecond(std::chrono::steady_clock::time_point now) const {
  if (now - started_ < std::chrono::seconds(1))
    return 0;
  if (!lastWindowStart_)
    return BytesPerSecond(now);
  const double seconds = std::chrono::duration<double>(now - *lastWindowStart_).count();
  return static_cast<double>(lastWindowBytes_ + windowBytes_) / std::max(seconds, 1.0);
}

double Connection::SecondsThisRequest(std::chrono::steady_clock::time_point now) const {
  return std::chrono::duration<double>(now - started_).count();
}

std::size_t Connection::TakeBody(const char* data, std::size_t size) {
  const std::size_t taken = owner_.OnBody(*this, data, size);
  if (taken == size) {
    bodyBytes_ += static_cast<std::int64_t>(taken);
    const auto now = std::chrono::steady_clock::now();
    if (now - windowStart_ >= std::chrono::seconds(1)) {
      lastWindowStart_ = windowStart_;
      lastWindowBytes_ = windowBytes_;
      windowStart_ = now;
      windowBytes_ = 0;
    }
    windowBytes_ += static_cast<std::int64_t>(taken);
  }
  return taken;
}

std::size_t Connection::TakeHeaderLine(std::string_view line) {
  headerBytes_ += static_cast<std::int64_t>(line.size());
  if (headerBytes_ > kMaxHeaderBytes) {
    verdict_ = Verdict::HeadersTooLarge;
    return 0;
  }
  // Every response of a redirect chain starts over with its status line.
  if (line.starts_with("HTTP/")) {
    headers_ = {};
    headersEnded_ = false;
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    headersEnded_ = true;
    return line.size();
  }
  // The headers kept, each as its text.
  static constexpr std::pair<std::string_view, std::string ResponseHeaders::*> kKept[] = {
      {"content-range", &ResponseHeaders::contentRange},
      {"etag", &ResponseHeaders::etag},
      {"last-modified", &ResponseHeaders::lastModified},
      {"retry-after", &ResponseHeaders::retryAfter},
      {"location", &ResponseHeaders::location},
      {"content-encoding", &ResponseHeaders::contentEncoding},
  };
  std::string_view value;
  for (const auto& [name, field] : kKept) {
    if (HeaderIs(line, name, value)) {
      headers_.*field = value;
      return line.size();
    }
  }
  if (HeaderIs(line, "accept-ranges", value))
    headers_.acceptRanges = value == "bytes";
  return line.size();
}

}  // namespace kavrin::engine
