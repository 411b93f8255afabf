// What a task holds on disk, kept from one attempt to the next: its claim on
// the partial file beside the target, the open file, and what is known of
// the remote file and of the bytes already there. The one place that
// adopts a partial file's record, throws what is on disk away, and saves
// checkpoints. The file is found by a search off the loop (file_search.h);
// everything here runs on the transfer loop's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "control_record.h"
#include "file_search.h"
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

class FileHold {
 public:
  FileHold(std::uint32_t taskId, EngineContext& context) : taskId_(taskId), ctx_(context) {}
  ~FileHold() { Release(); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // Starts the search for a free name (name, "name (1)", ...) whose partial
  // file is claimed and opened, its record adopted when it is this link's.
  // yield is what the task answers when another asks for the file later.
  // The result comes to Take.
  void Find(const FileTarget& target, PartClaims::Yield yield);
  bool searching() const { return searching_; }
  // A search's result: nullopt while the search goes on (a name held by
  // another task was refused, or let go meanwhile), 0 when file() is open
  // and adopted, else an XL_ERROR_*.
  std::optional<std::int32_t> Take(FoundFile found);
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
  void Search(int firstIndex);
  // handedOver: found.file comes from a task that let go of it, so its
  // record is what that task knew, and its bytes need no look at the disk.
  void Adopt(FoundFile found, bool handedOver);
  ControlRecord Record() const;

  const std::uint32_t taskId_;
  EngineContext& ctx_;
  std::shared_ptr<PartFile> file_;
  std::string claimedPath_;
  FileTarget target_;  // of the last search
  PartClaims::Yield yield_;
  bool searching_ = false;
  bool checkpointOwed_ = false;
};

}  // namespace kavrin::engine
