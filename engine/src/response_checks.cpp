#include "response_checks.h"

#include <cctype>
#include <charconv>

#include "url_parts.h"

namespace kavrin::engine {

namespace {

std::optional<std::int64_t> ToInt(std::string_view s) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < 0)
    return std::nullopt;
  return v;
}

bool Success(long status) {
  return status >= 200 && status <= 299;
}

bool Redirected(const Answer& a) {
  return a.status >= 300 && a.status <= 399 && a.hasLocation;
}

// The range in the answer is the one asked for: same first byte, and the
// asked end, or the file's end when the request ran to the end or past it.
bool RangeFits(const Asked& asked, const ContentRange& cr) {
  if (cr.first != asked.start)
    return false;
  if (cr.total < 0)
    return asked.endInclusive < 0 || cr.last == asked.endInclusive;
  if (asked.endInclusive >= 0 && asked.endInclusive < cr.total - 1)
    return cr.last == asked.endInclusive;
  return cr.last == cr.total - 1;
}

bool IsIdentity(std::string_view coding) {
  constexpr std::string_view kIdentity = "identity";
  if (coding.empty())
    return true;
  if (coding.size() != kIdentity.size())
    return false;
  for (std::size_t i = 0; i < coding.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(coding[i])) != kIdentity[i])
      return false;
  }
  return true;
}

}  // namespace

bool RangeCodedAlone(const Answer& a) {
  if (a.status != 206 || IsIdentity(a.contentEncoding))
    return false;
  auto cr = ParseContentRange(a.contentRange);
  return !cr || a.contentLength != cr->last - cr->first + 1;
}

std::optional<ContentRange> ParseContentRange(std::string_view v) {
  if (!v.starts_with("bytes "))
    return std::nullopt;
  v.remove_prefix(6);
  size_t dash = v.find('-');
  size_t slash = v.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  auto a = ToInt(v.substr(0, dash));
  auto b = ToInt(v.substr(dash + 1, slash - dash - 1));
  std::string_view totalText = v.substr(slash + 1);
  std::optional<std::int64_t> n =
      totalText == "*" ? std::optional<std::int64_t>(-1) : ToInt(totalText);
  if (!a || !b || !n || *b < *a || (*n >= 0 && *b >= *n))
    return std::nullopt;
  return ContentRange{*a, *b, *n};
}

std::string StrongEtag(std::string_view etag) {
  return etag.starts_with("W/") ? std::string() : std::string(etag);
}

bool ValidatorsAgree(const Validators& known, const Validators& seen) {
  if (!known.etag.empty() && !seen.etag.empty())
    return known.etag == seen.etag;
  if (!known.lastModified.empty() && !seen.lastModified.empty())
    return known.lastModified == seen.lastModified;
  return true;
}

ProbeVerdict CheckProbeAnswer(const Asked& asked, const KnownFile& known, const Answer& answer) {
  ProbeVerdict out;
  if (answer.status == 416 && asked.sendRange) {
    out.verdict = known.resuming ? Verdict::StartOver : Verdict::RetryNoRange;
    return out;
  }
  if (Redirected(answer)) {
    out.verdict = Verdict::Redirect;
    return out;
  }
  if (!Success(answer.status)) {
    out.verdict = Verdict::HttpError;
    return out;
  }
  if (answer.status == 206 && asked.sendRange) {
    auto cr = ParseContentRange(answer.contentRange);
    const bool freshChunk = known.size < 0 && !known.resuming && asked.endInclusive >= 0;
    if (!cr || !RangeFits(asked, *cr)) {
      // Some servers get a bounded range wrong, e.g. one that runs past a
      // small file ("bytes 0-4194303/1000"); asking to the end does without.
      out.verdict = freshChunk ? Verdict::RetryOpenRange : Verdict::BadRange;
      return out;
    }
    if (RangeCodedAlone(answer)) {
      // Ranges come compressed each on its own: only the whole body as
      // served is one thing, so ask for that.
      out.verdict = known.resuming ? Verdict::StartOver : Verdict::RetryNoRange;
      return out;
    }
    if (cr->total < 0 && freshChunk) {
      // A bounded first chunk that does not tell the size: its end says
      // nothing about the file's, so only a request to the end will do.
      out.verdict = Verdict::RetryOpenRange;
      return out;
    }
    if (known.resuming) {
      // Bytes on disk continue only under the validator they came with: a
      // resume needs one to compare, an equal one, and the same size.
      const auto& k = known.validators;
      const auto& s = answer.validators;
      const bool proven = !k.etag.empty()
                              ? s.etag == k.etag
                              : !k.lastModified.empty() && s.lastModified == k.lastModified;
      const bool sameSize = known.size < 0 || cr->total == known.size;
      if (!proven || !sameSize) {
        out.verdict = Verdict::StartOver;
        return out;
      }
    }
    out.size = cr->total >= 0 ? cr->total : known.size;
    out.ranges = true;
    return out;
  }
  if (known.resuming) {
    out.verdict = Verdict::StartOver;  // a whole body: what is on disk is no use
    return out;
  }
  out.size = answer.contentLength;
  return out;
}

Verdict CheckSegmentAnswer(const Asked& asked, const KnownFile& known, const Answer& answer) {
  if (Redirected(answer))
    return Verdict::Redirect;
  if (!Success(answer.status))
    return Verdict::HttpError;
  // A 200 means the file changed (If-Range) or ranges are no longer
  // honoured: either way the parts on disk cannot be trusted to fit.
  if (answer.status != 206)
    return Verdict::StartOver;
  auto cr = ParseContentRange(answer.contentRange);
  if (!cr || !RangeFits(asked, *cr))
    return Verdict::BadRange;
  if (known.size >= 0 && cr->total != known.size)
    return Verdict::StartOver;
  if (!ValidatorsAgree(known.validators, answer.validators))
    return Verdict::StartOver;
  if (RangeCodedAlone(answer))
    return Verdict::StartOver;  // the caller asks for the whole body from now on
  return Verdict::None;
}

RedirectVerdict CheckRedirect(std::string_view from, std::string_view target, int hops) {
  if (hops >= kMaxRedirects)
    return RedirectVerdict::TooMany;
  auto scheme = SchemeOf(target);
  if (!scheme || !OriginOf(target) ||
      (*scheme != "http" && *scheme != "https" && *scheme != "ftp" && *scheme != "ftps")) {
    return RedirectVerdict::Unsupported;
  }
  auto fromScheme = SchemeOf(from);
  if (fromScheme && IsSecureScheme(*fromScheme) && !IsSecureScheme(*scheme))
    return RedirectVerdict::Downgrade;
  return RedirectVerdict::Follow;
}

}  // namespace kavrin::engine
