// What a task holds on disk, kept from one attempt to the next: its claim on
// the partial file beside the target, the open file, and what is known of
// the remote file and of the bytes already there. The one place that
// adopts a partial file's record, throws what is on disk away, and saves
// checkpoints. Transfer loop thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "control_record.h"
#include "file_writer.h"
#include "part_claims.h"
#include "range_set.h"
#include "save_folder.h"

namespace kavrin::engine {

struct EngineContext;

// What the server told us about the file, and what is already on disk.
struct FileFacts {
  std::string finalUrl;
  std::int64_t size = -1;
  std::string etag;  // strong validators only
  std::string lastModified;
  bool rangesShown = false;  // a 206 or "Accept-Ranges: bytes"
  RangeSet finished;

  // What a resume is checked with (FTP: the modification time); empty: none.
  std::string Validator(bool ftp) const;
  // The bytes on disk may be continued by range, checked by the validator.
  bool CanContinue(bool ftp) const;
};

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

class FileHold {
 public:
  FileHold(std::uint32_t taskId, EngineContext& context) : taskId_(taskId), ctx_(context) {}
  ~FileHold() { Release(); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // Finds a free name (name, "name (1)", ...), claims and opens its partial
  // file, and adopts its record when it is this link's. yield is what the
  // task answers when another asks for the file later. 0 or an XL_ERROR_*.
  std::int32_t Open(const FileTarget& target, PartClaims::Yield yield);
  const std::shared_ptr<PartFile>& file() const { return file_; }
  // The claim given up and the file closed (the writer keeps it for its
  // queued jobs); the facts stay.
  void Release();
  // The file went to another task with all that is known of it.
  PartHandover HandOver(RangeSet finished);
  // What is on disk is thrown away: the file is emptied and no byte of it
  // counts; forgetFacts also forgets the size and validators.
  void Discard(bool forgetFacts);
  // Saves the record. abandon: the task lets go of the file; a partial file
  // nothing could continue is removed.
  void Checkpoint(bool abandon = false);
  // The same, unless one is still queued: then once that one is saved.
  void CheckpointSoon();
  // Takes a checkpoint CheckpointSoon put off, when its turn has come.
  void PayOwedCheckpoint();
  bool checkpointOwed() const { return checkpointOwed_; }

  FileFacts facts;

 private:
  struct Candidate;
  Candidate Try(const SaveFolder& folder, const std::shared_ptr<const SaveFolder>& shared,
                const std::filesystem::path& absolute, const std::string& cand,
                const FileTarget& target, const PartClaims::Yield& yield);
  void Adopt(Candidate found, bool startOver);
  ControlRecord Record() const;

  const std::uint32_t taskId_;
  EngineContext& ctx_;
  std::shared_ptr<PartFile> file_;
  std::string claimedPath_;
  std::string link_;  // of the target opened
  bool ftp_ = false;
  bool checkpointOwed_ = false;
};

}  // namespace kavrin::engine
