#include "file_hold.h"

#include <cerrno>
#include <filesystem>

#include "engine_context.h"
#include "file_naming.h"
#include "save_folder.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

// Candidate names tried before the folder counts as full.
constexpr int kMaxCandidates = 10000;

}  // namespace

std::string FileFacts::Validator(bool ftp) const {
  if (ftp)
    return lastModified;
  return etag.empty() ? lastModified : etag;
}

bool FileFacts::CanContinue(bool ftp) const {
  if (Validator(ftp).empty())
    return false;
  if (size >= 0)
    return true;
  // Unknown size: the end of the body cannot be checked against anything,
  // so only a strong ETag and a server that honours ranges will do, and
  // only for bytes that run from the start.
  const auto& done = finished.ranges();
  return !ftp && rangesShown && !etag.empty() && done.size() == 1 && done.front().begin == 0;
}

// One candidate name: what trying it gave.
struct FileHold::Candidate {
  std::shared_ptr<PartFile> file;
  std::optional<ControlRecord> record;
  bool handedOver = false;
  int err = 0;  // an errno that ends the search
};

std::int32_t FileHold::Open(const FileTarget& target, PartClaims::Yield yield) {
  std::filesystem::path path(target.folder.empty() ? std::string(".") : target.folder);
  std::optional<SaveFolder> opened;
  if (int err = SaveFolder::Open(path, opened); err != 0)
    return ErrorCodeForErrno(err);
  auto folder = std::make_shared<const SaveFolder>(std::move(*opened));
  std::string name = SanitizeFileName(target.fileName);
  if (name.empty())
    name = DefaultNameFromUrl(target.url);
  if (name.size() > kNameMax)
    return XL_ERROR_BAD_NAME;
  link_ = target.link;
  ftp_ = target.ftp;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  Candidate found;
  for (int i = 0; i < kMaxCandidates && !found.file; ++i) {
    found = Try(*folder, folder, absolute, CandidateName(name, i), target, yield);
    if (found.err != 0)
      return ErrorCodeForErrno(found.err);
  }
  if (!found.file)
    return XL_ERROR_PERMISSION;
  Adopt(std::move(found), target.startOver);
  return 0;
}

FileHold::Candidate FileHold::Try(const SaveFolder& folder,
                                  const std::shared_ptr<const SaveFolder>& shared,
                                  const std::filesystem::path& absolute, const std::string& cand,
                                  const FileTarget& target, const PartClaims::Yield& yield) {
  Candidate out;
  const std::string partName = SideName(cand, kPartSuffix);
  const std::string ctlName = SideName(cand, kControlSuffix);
  const std::string key = (absolute / partName).lexically_normal().string();
  auto taken =
      ctx_.claims.Claim(key, taskId_, target.overwrite ? std::string() : target.link, yield);
  if (!taken)
    return out;  // another task here is busy with it
  if (taken->handover) {
    // A paused task of this engine had it: its file, lock and knowledge.
    out.file = std::move(taken->handover->file);
    out.handedOver = true;
    if (taken->handover->record.link == target.link)
      out.record = std::move(taken->handover->record);
  } else if (folder.Kind(partName) == EntryKind::Foreign ||
             folder.Kind(ctlName) == EntryKind::Foreign ||
             folder.Kind(SideName(cand, kControlTempSuffix)) == EntryKind::Foreign) {
    // A link or something else planted where our files go: never followed.
  } else if (folder.Kind(partName) == EntryKind::Regular) {
    // EAGAIN: another process is writing it.
    const int err = taken->lingering && !taken->lingering->retired()
                        ? ReopenPartFile(*taken->lingering, out.file)
                        : OpenPartFile(shared, cand, false, out.file);
    if (err == 0) {
      auto rec = ParseControlRecord(folder.ReadSmall(ctlName, 64 * 1024).value_or(""));
      if (rec && rec->link != target.link && !target.overwrite)
        out.file.reset();  // another download's partial file
      else if (rec && rec->link == target.link)
        out.record = std::move(rec);
      // Without a usable record the file restarts in place.
    }
  } else {
    const EntryKind existing = folder.Kind(cand);
    if (existing == EntryKind::Missing || (target.overwrite && existing == EntryKind::Regular)) {
      // A record without its partial file continues nothing.
      folder.RemoveRegular(ctlName);
      const int err = OpenPartFile(shared, cand, true, out.file);
      if (err != 0 && err != EEXIST && err != EAGAIN)
        out.err = err;
    }
  }
  if (out.file)
    claimedPath_ = key;
  else
    ctx_.claims.Release(key, taskId_, taken->lingering);
  return out;
}

void FileHold::Adopt(Candidate found, bool startOver) {
  if (startOver || (found.record && found.record->size < 0))
    found.record.reset();
  file_ = std::move(found.file);
  facts = {};
  if (!found.record) {
    // Restart in place, and say so on disk at once: a partial file always
    // has its record, so a later run never mistakes it for someone else's.
    ctx_.writer.Truncate(taskId_, file_);
    Checkpoint();
    return;
  }
  const ControlRecord& record = *found.record;
  facts.finalUrl = record.finalLink;
  facts.size = record.size;
  facts.etag = record.etag;
  facts.lastModified = record.lastModified;
  facts.finished = record.finished;
  if (!found.handedOver) {
    std::int64_t onDisk = 0;
    if (file_->file().Size(onDisk) != 0)
      onDisk = 0;
    facts.finished.ClipTo(onDisk);
    for (const auto& r : facts.finished.ranges())
      file_->AddWritten(r);
  }
}

void FileHold::Release() {
  // The writer may still hold the file for queued jobs: the registry keeps
  // it findable, so the next task here reuses it instead of its lock.
  ctx_.claims.Release(claimedPath_, taskId_, file_);
  claimedPath_.clear();
  file_.reset();
}

PartHandover FileHold::HandOver(RangeSet finished) {
  // What was received is all queued for the file already; the writer
  // finishes those jobs before any of the new holder's.
  PartHandover h{file_, Record()};
  h.record.finished = std::move(finished);
  file_.reset();
  facts = {};
  claimedPath_.clear();  // the claim is the taker's now
  return h;
}

void FileHold::Discard(bool forgetFacts) {
  if (file_)
    ctx_.writer.Truncate(taskId_, file_);
  if (forgetFacts)
    facts = {};
  facts.finished = {};
}

ControlRecord FileHold::Record() const {
  ControlRecord r;
  r.link = link_;
  r.finalLink = WithoutCredentials(facts.finalUrl);
  r.size = facts.size;
  r.etag = facts.etag;
  r.lastModified = facts.lastModified;
  return r;
}

void FileHold::Checkpoint(bool abandon) {
  checkpointOwed_ = false;
  if (!file_)
    return;
  // Not resumable (no size or validator): the record still marks the file
  // as this link's, so the next run restarts it in place.
  const bool resumable = facts.size >= 0 && !facts.Validator(ftp_).empty();
  ctx_.writer.Checkpoint(taskId_, file_, Record(), resumable, abandon);
}

void FileHold::CheckpointSoon() {
  // A program that pauses and resumes in a tight loop must not queue a sync
  // per call: one waiting in the writer's queue is enough, and the next
  // follows as soon as it is saved.
  if (file_ && file_->checkpointsQueued() > 0)
    checkpointOwed_ = true;
  else
    Checkpoint();
}

void FileHold::PayOwedCheckpoint() {
  if (checkpointOwed_ && file_ && file_->checkpointsQueued() == 0)
    Checkpoint();
}

}  // namespace kavrin::engine
