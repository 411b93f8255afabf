#include "file_hold.h"

#include "engine_context.h"
#include "search_threads.h"

namespace kavrin::engine {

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

void FileHold::Find(const FileTarget& target, PartClaims::Yield yield) {
  target_ = target;
  yield_ = std::move(yield);
  Search(0);
}

void FileHold::Search(int firstIndex) {
  ctx_.searches.Run({taskId_, target_, firstIndex, yield_});
  searching_ = true;
}

std::optional<std::int32_t> FileHold::Take(FoundFile found) {
  searching_ = false;
  if (found.code != 0)
    return found.code;
  const bool held = found.heldIndex >= 0;
  if (held) {
    // Held by a task of this engine: a paused one lets go of it, with its
    // file, lock and knowledge; a busy one keeps it, and the next name is tried.
    auto taken = ctx_.claims.Claim(found.key, taskId_,
                                   target_.overwrite ? std::string() : target_.link, yield_);
    if (!taken) {
      Search(found.heldIndex + 1);
      return std::nullopt;
    }
    if (!taken->handover) {
      // Let go meanwhile: what is on disk there has to be looked at.
      ctx_.claims.Release(found.key, taskId_, taken->lingering);
      Search(found.heldIndex);
      return std::nullopt;
    }
    found.file = std::move(taken->handover->file);
    if (taken->handover->record.link == target_.link)
      found.record = std::move(taken->handover->record);
  }
  claimedPath_ = found.key;
  Adopt(std::move(found), held);
  return 0;
}

void FileHold::Adopt(FoundFile found, bool handedOver) {
  if (target_.startOver || (found.record && found.record->size < 0))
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
  if (!handedOver) {
    facts.finished.ClipTo(found.onDisk);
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
  r.link = target_.link;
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
  const bool resumable = facts.size >= 0 && !facts.Validator(target_.ftp).empty();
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
