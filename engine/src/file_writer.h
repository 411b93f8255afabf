// The writer thread: every disk write of downloaded data happens here, in
// order of submission, so the transfer loop never waits for the disk. Jobs:
// write a batch (pwrite at its absolute offset), truncate (start over),
// checkpoint (fdatasync, then the control record through temp file + fsync +
// rename), finalize (check size and coverage, rename to a free final name).
// Results that matter to a task come back as events through post().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "buffer_pool.h"
#include "control_record.h"
#include "range_set.h"

namespace kavrin {

// A task's partial file, shared by the task and the writer's queued jobs.
class PartFile {
 public:
  // Opens (creating) the file; throws std::system_error.
  PartFile(std::filesystem::path folder, std::string name, bool truncate);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& name() const { return name_; }  // the final name chosen at start
  std::filesystem::path partPath() const;
  std::filesystem::path controlPath() const;

  RangeSet written() const;
  std::int64_t writtenSize() const;
  int error() const;  // errno of the first failed write, 0 when none
  void AddWritten(ByteRange r);
  void ResetWritten();
  void SetError(int err);

 private:
  std::filesystem::path folder_;
  std::string name_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  RangeSet written_;
  int error_ = 0;
};

struct WriterEvent {
  enum class Kind { WriteFailed, Finalized, FinalizeFailed };
  std::uint32_t taskId = 0;
  Kind kind = Kind::WriteFailed;
  int err = 0;            // errno (WriteFailed, FinalizeFailed)
  std::int32_t code = 0;  // XlErrorCode (FinalizeFailed)
  std::string finalName;  // Finalized
};

// XlErrorCode for an errno of a file operation.
std::int32_t ErrorCodeForErrno(int err);

class FileWriter {
 public:
  FileWriter(BufferPool& pool, std::function<void(WriterEvent)> post);
  ~FileWriter();  // finishes every queued job, then stops
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(std::uint32_t taskId, std::shared_ptr<PartFile> file, Buffer buffer);
  void Truncate(std::shared_ptr<PartFile> file);
  // Allocates the file's blocks up front (size unchanged): one extent
  // instead of many, and a full disk shows now instead of near the end.
  void Reserve(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t size);
  // record.finished is replaced by what is on disk at that point. A record
  // that is not resumable (no size or validator) is not saved; with abandon,
  // a partial file that nothing could continue is removed too.
  void Checkpoint(std::shared_ptr<PartFile> file, ControlRecord record, bool resumable,
                  bool abandon);
  // total < 0: whatever was written is the file.
  void Finalize(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t total,
                bool overwrite);

 private:
  struct WriteJob {
    std::uint32_t taskId;
    std::shared_ptr<PartFile> file;
    Buffer buffer;
  };
  struct TruncateJob {
    std::shared_ptr<PartFile> file;
  };
  struct ReserveJob {
    std::uint32_t taskId;
    std::shared_ptr<PartFile> file;
    std::int64_t size;
  };
  struct CheckpointJob {
    std::shared_ptr<PartFile> file;
    ControlRecord record;
    bool resumable;
    bool abandon;
  };
  struct FinalizeJob {
    std::uint32_t taskId;
    std::shared_ptr<PartFile> file;
    std::int64_t total;
    bool overwrite;
  };
  using Job = std::variant<WriteJob, TruncateJob, ReserveJob, CheckpointJob, FinalizeJob>;

  void Push(Job job);
  void Run();
  void Do(WriteJob& job);
  void Do(TruncateJob& job);
  void Do(ReserveJob& job);
  void Do(CheckpointJob& job);
  void Do(FinalizeJob& job);

  BufferPool& pool_;
  std::function<void(WriterEvent)> post_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kavrin
