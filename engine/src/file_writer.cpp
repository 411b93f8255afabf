#include "file_writer.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "file_naming.h"
#include "trace.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

std::int32_t ErrorCodeForErrno(int err) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT  // no quotas in the Windows C library: its file layer says ENOSPC
    case EDQUOT:
#endif
      return XL_ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EEXIST:
      return XL_ERROR_PERMISSION;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return XL_ERROR_BAD_NAME;
    default:
      return XL_ERROR_WRITE;
  }
}

PartFile::PartFile(std::shared_ptr<const SaveFolder> folder, std::string name, OpenFile file)
    : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

std::string PartFile::partName() const {
  return SideName(name_, kPartSuffix);
}

std::string PartFile::controlName() const {
  return SideName(name_, kControlSuffix);
}

std::string PartFile::controlTempName() const {
  return SideName(name_, kControlTempSuffix);
}

int OpenPartFile(std::shared_ptr<const SaveFolder> folder, const std::string& name, bool create,
                 std::shared_ptr<PartFile>& out) {
  const std::string part = SideName(name, kPartSuffix);
  OpenFile fd;
  int err = create ? folder->CreateNew(part, 0644, fd) : folder->OpenRegular(part, fd);
  if (err == 0)
    err = fd.LockExclusive();
  if (err != 0)
    return err;
  out = std::make_shared<PartFile>(std::move(folder), name, std::move(fd));
  return 0;
}

int ReopenPartFile(PartFile& old, std::shared_ptr<PartFile>& out) {
  OpenFile same;
  if (int err = old.file().Duplicate(same); err != 0)
    return err;
  out = std::make_shared<PartFile>(old.sharedFolder(), old.name(), std::move(same));
  old.Retire();
  return 0;
}

RangeSet PartFile::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::int64_t PartFile::writtenSize() const {
  std::lock_guard lock(mutex_);
  return written_.Size();
}

int PartFile::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void PartFile::AddWritten(ByteRange r) {
  std::lock_guard lock(mutex_);
  written_.Add(r);
}

void PartFile::ResetWritten() {
  std::lock_guard lock(mutex_);
  written_ = {};
}

bool PartFile::retired() const {
  std::lock_guard lock(mutex_);
  return retired_;
}

void PartFile::Retire() {
  std::lock_guard lock(mutex_);
  retired_ = true;
}

std::int32_t PartFile::errorCode() const {
  std::lock_guard lock(mutex_);
  return errorCode_;
}

void PartFile::SetError(int err, std::int32_t code) {
  std::lock_guard lock(mutex_);
  if (error_ == 0) {
    error_ = err;
    errorCode_ = code;
  }
}

FileWriter::FileWriter(BufferPool& pool, std::function<void(WriterEvent)> post, Sync sync)
    : pool_(pool),
      post_(std::move(post)),
      sync_(std::move(sync)),
      thread_([this] { Run(); }),
      syncer_([this] { RunSyncer(); }) {}

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // The writer has handed over its last checkpoint.
  {
    std::lock_guard lock(syncMutex_);
    syncStopping_ = true;
  }
  syncWake_.notify_one();
  syncer_.join();
}

void FileWriter::Write(std::uint32_t taskId, std::shared_ptr<PartFile> file, Buffer buffer) {
  Push(WriteJob{taskId, std::move(file), std::move(buffer)});
}

void FileWriter::Truncate(std::uint32_t taskId, std::shared_ptr<PartFile> file) {
  Push(TruncateJob{taskId, std::move(file)});
}

void FileWriter::Reserve(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t size) {
  Push(ReserveJob{taskId, std::move(file), size});
}

void FileWriter::Checkpoint(std::uint32_t taskId, std::shared_ptr<PartFile> file,
                            ControlRecord record, bool resumable, bool abandon) {
  PartFile& f = *file;
  ++f.checkpointsQueued_;
  try {
    Push(CheckpointJob{taskId, std::move(file), std::move(record), resumable, abandon});
  } catch (...) {
    --f.checkpointsQueued_;
    throw;
  }
}

void FileWriter::Finalize(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t total,
                          bool overwrite) {
  Push(FinalizeJob{taskId, std::move(file), total, overwrite});
}

void FileWriter::Push(Job job) {
  PartFile* f = std::visit([](auto& j) { return j.file.get(); }, job);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (f)
      ++f->jobsQueued_;  // once queued: the writer cannot take it before
  }
  wake_.notify_one();
}

void FileWriter::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty())
        return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // However the job ends, and after a failure is set on the file. A
    // checkpoint moves on to the syncer with its file: this holds it too.
    struct Done {
      std::shared_ptr<PartFile> file;
      ~Done() {
        if (file)
          --file->jobsQueued_;
      }
    } done{std::visit([](auto& j) { return j.file; }, job)};
    try {
      std::visit([this](auto& j) { Do(j); }, job);
    } catch (const std::exception& e) {
      std::visit(
          [&](auto& j) {
            Trace("task %u: writer failed: %s", j.taskId, e.what());
            Failed(j.taskId, *j.file, EIO, XL_ERROR_INTERNAL);
          },
          job);
    } catch (...) {
      std::visit(
          [&](auto& j) {
            Trace("task %u: writer failed", j.taskId);
            Failed(j.taskId, *j.file, EIO, XL_ERROR_INTERNAL);
          },
          job);
    }
  }
}

void FileWriter::RunSyncer() {
  for (;;) {
    std::optional<CheckpointJob> job;
    {
      std::unique_lock lock(syncMutex_);
      syncWake_.wait(lock, [this] { return syncStopping_ || !saves_.empty(); });
      if (saves_.empty())
        return;  // stopping and drained
      job.emplace(std::move(saves_.front()));
      saves_.pop_front();
    }
    try {
      Save(*job);
    } catch (const std::exception& e) {
      Trace("task %u: saving the record failed: %s", job->taskId, e.what());
      Failed(job->taskId, *job->file, EIO, XL_ERROR_INTERNAL);
    } catch (...) {
      Trace("task %u: saving the record failed", job->taskId);
      Failed(job->taskId, *job->file, EIO, XL_ERROR_INTERNAL);
    }
  }
}

// The file takes no more data, and its task hears of it. Posting can fail
// too (out of memory); then the error on the file is what the task finds.
void FileWriter::Failed(std::uint32_t taskId, PartFile& file, int err, std::int32_t code) {
  file.SetError(err, code);
  try {
    post_({taskId, WriterEvent::Kind::WriteFailed, err, code, {}});
  } catch (...) {
    Trace("task %u: writer could not report a failure", taskId);
  }
}

void FileWriter::Do(WriteJob& job) {
  PartFile& f = *job.file;
  Buffer buffer = std::move(job.buffer);
  if (f.error() == 0 && !f.retired()) {
    if (int err = f.file().WriteAt(buffer.data.get(), buffer.used, buffer.offset); err == 0) {
      f.AddWritten({buffer.offset, buffer.offset + static_cast<std::int64_t>(buffer.used)});
    } else {
      pool_.Release(std::move(buffer));
      return Failed(job.taskId, f, err, ErrorCodeForErrno(err));
    }
  }
  pool_.Release(std::move(buffer));
}

void FileWriter::Do(TruncateJob& job) {
  PartFile& f = *job.file;
  if (f.retired())
    return;
  // The record lists ranges that are gone now; the next checkpoint writes it
  // anew, and none handed over before may bring it back.
  {
    std::lock_guard lock(f.recordMutex_);
    ++f.recordTurn_;
    f.folder().RemoveRegular(f.controlName());
  }
  f.ResetWritten();
  if (int err = f.file().Truncate(0); err != 0)
    Failed(job.taskId, f, err, ErrorCodeForErrno(err));
}

void FileWriter::Do(ReserveJob& job) {
  PartFile& f = *job.file;
  if (job.size <= 0 || f.error() != 0 || f.retired())
    return;
  // Only a full disk matters; file systems without fallocate simply get
  // their blocks as the data comes.
  if (int err = f.file().Reserve(job.size); err != 0)
    Failed(job.taskId, f, err, ErrorCodeForErrno(err));
}

void FileWriter::Do(CheckpointJob& job) {
  PartFile& f = *job.file;
  // What the record may name: everything written before this job.
  if (job.resumable) {
    job.record.finished = f.written();
    if (job.record.size >= 0)
      job.record.finished.ClipTo(job.record.size);
  } else {
    job.record.finished = {};
  }
  {
    std::lock_guard lock(f.recordMutex_);
    job.turn = ++f.recordTurn_;
  }
  {
    std::lock_guard lock(syncMutex_);
    saves_.push_back(std::move(job));
  }
  syncWake_.notify_one();
}

// On the syncer.
void FileWriter::Save(CheckpointJob& job) {
  PartFile& f = *job.file;
  struct Done {  // however the job ends
    std::atomic<int>& queued;
    ~Done() { --queued; }
  } done{f.checkpointsQueued_};
  if (f.retired())
    return;  // finished: no record outlives its download
  const bool nothingToKeep = !job.resumable || job.record.finished.ranges().empty();
  // After a failed write the ranges written before it are still good: a
  // later task continues from them once the disk has room again. They are
  // synced before the record names them.
  if (job.resumable && !(job.abandon && nothingToKeep)) {
    // On failure the older record stays, naming only what was synced then.
    if (int err = sync_(f.file()); err != 0)
      return Failed(job.taskId, f, err, ErrorCodeForErrno(err));
  }
  std::lock_guard lock(f.recordMutex_);
  if (f.retired() || job.turn != f.recordTurn_)
    return;  // a later job of this file has the last word
  if (job.abandon && nothingToKeep) {
    // Nothing a later task could continue: leave no litter behind.
    // The file first: at no moment is a partial file left without its record.
    f.folder().RemoveRegular(f.partName());
    f.folder().RemoveRegular(f.controlName());
    return;
  }
  // A record that cannot be saved is a write error like any other: the task
  // must not run on (or sit paused) as if its place were kept.
  if (int err = f.folder().ReplaceContent(f.controlName(), f.controlTempName(),
                                          SerializeControlRecord(job.record), kRecordMode);
      err != 0) {
    Failed(job.taskId, f, err, ErrorCodeForErrno(err));
  }
}

void FileWriter::Do(FinalizeJob& job) {
  PartFile& f = *job.file;
  auto fail = [&](int err, std::int32_t code) {
    post_({job.taskId, WriterEvent::Kind::FinalizeFailed, err, code, {}});
  };
  if (int err = f.error(); err != 0)
    return fail(err, ErrorCodeForErrno(err));
  // No fdatasync here: every write has returned successfully, and forcing a
  // large file to the platter would add seconds for nothing a reader sees.
  // Checkpoints do sync, because a record must never claim unwritten data.
  std::int64_t size = 0;
  if (int err = f.file().Size(size); err != 0)
    return fail(err, XL_ERROR_WRITE);
  RangeSet written = f.written();
  if (job.total >= 0) {
    // Never call a file complete unless every byte of it was written.
    if (size > job.total) {
      if (int err = f.file().Truncate(job.total); err != 0)
        return fail(err, XL_ERROR_WRITE);
    }
    if (size < job.total || !written.Covers({0, job.total}))
      return fail(0, XL_ERROR_BAD_RESPONSE);
  }
  const SaveFolder& folder = f.folder();
  const std::string part = f.partName();
  // The name must still be our file, not something put there since.
  if (!folder.Leads(part, f.file()))
    return fail(EEXIST, XL_ERROR_WRITE);
  for (int i = 0; i < 10000; ++i) {
    std::string name = CandidateName(f.name(), i);
    // With overwrite only a regular file is replaced, never a link.
    int err = job.overwrite ? folder.RenameReplacingRegular(part, name)
                            : folder.RenameNoReplace(part, name);
    if (err == 0) {
      std::lock_guard lock(f.recordMutex_);
      f.Retire();
      folder.RemoveRegular(f.controlName());
      post_({job.taskId, WriterEvent::Kind::Finalized, 0, 0, name});
      return;
    }
    if (err != EEXIST)
      return fail(err, ErrorCodeForErrno(err));
  }
  fail(EEXIST, XL_ERROR_PERMISSION);
}

}  // namespace kavrin::engine
