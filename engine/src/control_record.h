// The small record kept beside a partial file, so that a later task for the
// same link and target (in this process or another) can continue it. Text
// format, one "key value" a line, first line "kavrin-control <version>";
// values escape backslash and line breaks. A record of another version or
// with any malformed line is not used at all. Links are stored without
// the user and password a link may carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "range_set.h"

namespace kavrin::engine {

struct ControlRecord {
  static constexpr int kVersion = 1;
  std::string link;       // as given by the caller, without credentials
  std::string finalLink;  // after redirects, without credentials
  std::int64_t size = -1;
  std::string etag;
  std::string lastModified;
  RangeSet finished;
  bool operator==(const ControlRecord&) const = default;
};

// url without "user:password@" in its authority; anything else unchanged.
std::string WithoutCredentials(std::string_view url);

std::string SerializeControlRecord(const ControlRecord& record);
std::optional<ControlRecord> ParseControlRecord(std::string_view text);

}  // namespace kavrin::engine
