#include "file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "file_naming.h"
#include "xldl_blocks.h"

namespace kavrin {

namespace {

bool WriteAll(int fd, const char* data, std::size_t size, std::int64_t offset, int& err) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      err = errno;
      return false;
    }
    if (n == 0) {
      err = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Writes text to path through a temp file, fsync and rename, so a crash
// leaves either the old record or the new one.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  int err = 0;
  bool ok = WriteAll(fd, text.data(), text.size(), 0, err) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::int32_t ErrorCodeForErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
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

PartFile::PartFile(std::filesystem::path folder, std::string name, bool truncate)
    : folder_(std::move(folder)), name_(std::move(name)) {
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  fd_ = ::open(partPath().c_str(), flags, 0644);
  if (fd_ < 0)
    throw std::system_error(errno, std::generic_category(), "open partial file");
}

PartFile::~PartFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::filesystem::path PartFile::partPath() const {
  return folder_ / (name_ + std::string(kPartSuffix));
}

std::filesystem::path PartFile::controlPath() const {
  return folder_ / (name_ + std::string(kControlSuffix));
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
  error_ = 0;
}

void PartFile::SetError(int err) {
  std::lock_guard lock(mutex_);
  if (error_ == 0)
    error_ = err;
}

FileWriter::FileWriter(BufferPool& pool, std::function<void(WriterEvent)> post)
    : pool_(pool), post_(std::move(post)), thread_([this] { Run(); }) {}

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FileWriter::Write(std::uint32_t taskId, std::shared_ptr<PartFile> file, Buffer buffer) {
  Push(WriteJob{taskId, std::move(file), std::move(buffer)});
}

void FileWriter::Truncate(std::shared_ptr<PartFile> file) {
  Push(TruncateJob{std::move(file)});
}

void FileWriter::Reserve(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t size) {
  Push(ReserveJob{taskId, std::move(file), size});
}

void FileWriter::Checkpoint(std::shared_ptr<PartFile> file, ControlRecord record, bool resumable,
                            bool abandon) {
  Push(CheckpointJob{std::move(file), std::move(record), resumable, abandon});
}

void FileWriter::Finalize(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t total,
                          bool overwrite) {
  Push(FinalizeJob{taskId, std::move(file), total, overwrite});
}

void FileWriter::Push(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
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
    try {
      std::visit([this](auto& j) { Do(j); }, job);
    } catch (...) {
      // A job that throws (out of memory) must not take the thread down.
    }
  }
}

void FileWriter::Do(WriteJob& job) {
  PartFile& f = *job.file;
  if (f.error() == 0) {
    int err = 0;
    if (WriteAll(f.fd(), job.buffer.data.get(), job.buffer.used, job.buffer.offset, err)) {
      f.AddWritten(
          {job.buffer.offset, job.buffer.offset + static_cast<std::int64_t>(job.buffer.used)});
    } else {
      f.SetError(err);
      post_({job.taskId, WriterEvent::Kind::WriteFailed, err, ErrorCodeForErrno(err), {}});
    }
  }
  pool_.Release(std::move(job.buffer));
}

void FileWriter::Do(TruncateJob& job) {
  PartFile& f = *job.file;
  if (::ftruncate(f.fd(), 0) != 0)
    f.SetError(errno);
  f.ResetWritten();
  ::unlink(f.controlPath().c_str());
}

void FileWriter::Do(ReserveJob& job) {
  PartFile& f = *job.file;
  if (job.size <= 0 || f.error() != 0)
    return;
  // Only a full disk matters; file systems without fallocate simply get
  // their blocks as the data comes.
  if (::fallocate(f.fd(), FALLOC_FL_KEEP_SIZE, 0, job.size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    const int err = errno;
    f.SetError(err);
    post_({job.taskId, WriterEvent::Kind::WriteFailed, err, ErrorCodeForErrno(err), {}});
  }
}

void FileWriter::Do(CheckpointJob& job) {
  PartFile& f = *job.file;
  RangeSet written = f.written();
  if (job.record.size >= 0)
    written.ClipTo(job.record.size);
  // After a failed write the ranges written before it are still good: a
  // later task continues from them once the disk has room again.
  const bool keep = job.resumable && !written.ranges().empty();
  if (!keep) {
    // Nothing a later task could continue: leave no litter behind.
    ::unlink(f.controlPath().c_str());
    if (job.abandon && (!job.resumable || written.ranges().empty()))
      ::unlink(f.partPath().c_str());
    return;
  }
  if (::fdatasync(f.fd()) != 0)
    return;
  job.record.finished = written;
  ReplaceFile(f.controlPath(), SerializeControlRecord(job.record));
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
  struct stat st {};
  if (::fstat(f.fd(), &st) != 0)
    return fail(errno, XL_ERROR_WRITE);
  RangeSet written = f.written();
  if (job.total >= 0) {
    // Never call a file complete unless every byte of it was written.
    if (st.st_size > job.total && ::ftruncate(f.fd(), job.total) != 0) {
      return fail(errno, XL_ERROR_WRITE);
    }
    if (st.st_size < job.total || !written.Covers({0, job.total})) {
      return fail(0, XL_ERROR_BAD_RESPONSE);
    }
  }
  const std::filesystem::path part = f.partPath();
  for (int i = 0; i < 10000; ++i) {
    std::string name = CandidateName(f.name(), i);
    std::filesystem::path target = f.folder() / name;
    int rc = job.overwrite
                 ? ::rename(part.c_str(), target.c_str())
                 : ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && !job.overwrite && errno == EINVAL) {
      // File systems without RENAME_NOREPLACE: link fails on an existing name too.
      rc = ::link(part.c_str(), target.c_str());
      if (rc == 0)
        ::unlink(part.c_str());
    }
    if (rc == 0) {
      ::unlink(f.controlPath().c_str());
      post_({job.taskId, WriterEvent::Kind::Finalized, 0, 0, name});
      return;
    }
    if (errno != EEXIST || job.overwrite)
      return fail(errno, ErrorCodeForErrno(errno));
  }
  fail(EEXIST, XL_ERROR_PERMISSION);
}

}  // namespace kavrin
