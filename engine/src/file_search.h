// The search for a download's partial file: the save folder opened (made
// when missing), then the names "name", "name (1)", ... tried in turn, each
// claimed, looked at, opened and locked, with the record beside it read.
// All of it touches the disk, so it runs on a thread of its own, never the
// transfer loop's: a folder that hangs (a network mount gone away) holds up
// its own task only. A name another task of this engine holds ends the
// search early, since only the loop may ask that task for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "control_record.h"
#include "engine_config.h"
#include "part_claims.h"

namespace kavrin::engine {

class PartFile;

// Where a download goes, as its parameters give it.
struct FileTarget {
  std::string folder;    // UTF-8; empty: the current folder
  std::string fileName;  // UTF-8; empty: from the link
  std::string url;       // the link, for a default name
  std::string link;      // the link without credentials, as records hold it
  bool ftp = false;
  bool overwrite = false;
  bool startOver = false;
};

struct FileSearch {
  std::uint32_t taskId = 0;
  FileTarget target;
  int firstIndex = 0;       // of the candidate names
  PartClaims::Yield yield;  // what the task answers when asked for its file later
};

// Candidate names tried before the folder counts as full.
inline constexpr int kMaxCandidates = 10000;

// What a search ended with: an error, a file, or a name held by another task.
struct FoundFile {
  std::uint32_t taskId = 0;
  std::int32_t code = 0;                // an XL_ERROR_*: no file can be had
  std::shared_ptr<PartFile> file;       // claimed under key, open and locked
  std::string key;                      // the claim
  std::optional<ControlRecord> record;  // this link's record beside it
  std::int64_t onDisk = 0;              // the partial file's size
  int heldIndex = -1;                   // >= 0: candidate held by another task, under key
};

// Runs on any thread but the loop's.
FoundFile SearchFile(const FileSearch& search, PartClaims& claims, const EngineConfig& config);

}  // namespace kavrin::engine
