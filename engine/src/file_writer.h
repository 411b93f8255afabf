// The writer thread: every disk write of downloaded data happens here, in
// order of submission, so the transfer loop never waits for the disk. Jobs:
// write a batch (pwrite at its absolute offset), truncate (start over),
// checkpoint, finalize (check size and coverage, rename to a free final name).
// A checkpoint notes what is written and hands it to a second thread, the
// syncer, which runs fdatasync and then saves the control record (temp file +
// fsync + rename): flushing a file's dirty pages can take seconds, and
// writes go on meanwhile. Records are saved in order, each only while no
// later truncate, checkpoint or finalize of its file has come.
// Results that matter to a task come back as events through post(); every
// failure of a job, an exception included, reaches its task that way.
#pragma once

#include <atomic>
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
#include "save_folder.h"

namespace kavrin::engine {

// A task's partial file, shared by the task and the writer's queued jobs.
// It holds the file open and locked: one writer per partial file, across
// tasks and processes.
class PartFile {
 public:
  // Takes the open, locked descriptor of the partial file of name.
  PartFile(std::shared_ptr<const SaveFolder> folder, std::string name, OpenFile file);
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const OpenFile& file() const { return file_; }
  const SaveFolder& folder() const { return *folder_; }
  const std::shared_ptr<const SaveFolder>& sharedFolder() const { return folder_; }
  const std::string& name() const { return name_; }  // the final name chosen at start
  std::string partName() const;
  std::string controlName() const;
  std::string controlTempName() const;

  RangeSet written() const;
  std::int64_t writtenSize() const;
  int error() const;               // errno of the first failed job, 0 when none; never cleared
  std::int32_t errorCode() const;  // its XlErrorCode
  // Renamed to its final name, or handed to a newer PartFile: its names are
  // no longer its own, and its queued jobs leave them alone.
  bool retired() const;
  // Checkpoints of this file waiting in the writer's queue or being saved.
  int checkpointsQueued() const { return checkpointsQueued_.load(); }
  // Jobs of this file in the writer's queue or being done.
  int jobsQueued() const { return jobsQueued_.load(); }
  void AddWritten(ByteRange r);
  void ResetWritten();
  void SetError(int err, std::int32_t code);
  void Retire();

 private:
  // Held while the record is saved or removed and while the file is retired.
  std::mutex recordMutex_;
  std::uint64_t recordTurn_ = 0;  // the newest job that may touch the record
  std::shared_ptr<const SaveFolder> folder_;
  std::string name_;
  OpenFile file_;
  mutable std::mutex mutex_;
  RangeSet written_;
  int error_ = 0;
  std::int32_t errorCode_ = 0;
  bool retired_ = false;
  std::atomic<int> checkpointsQueued_{0};
  std::atomic<int> jobsQueued_{0};
  friend class FileWriter;
};

// Opens the partial file of name in folder, new (create: never an existing
// name) or existing (a regular file only), and locks it. errno on failure:
// EAGAIN when another task or process holds it, EEXIST when the name is
// taken or is not a regular file.
int OpenPartFile(std::shared_ptr<const SaveFolder> folder, const std::string& name, bool create,
                 std::shared_ptr<PartFile>& out);

// A fresh PartFile (no error, nothing written yet) on the same open file as
// old, sharing its lock: for a new task on a file whose last holder's jobs
// are still queued.
// old is retired.
int ReopenPartFile(PartFile& old, std::shared_ptr<PartFile>& out);

// Record files hold where a download stands; only their owner reads them.
inline constexpr unsigned kRecordMode = 0600;

struct WriterEvent {
  // WriteFailed: any job failed (also an internal failure of the writer,
  // code XL_ERROR_INTERNAL); the file takes no more data.
  enum class Kind { WriteFailed, Finalized, FinalizeFailed };
  std::uint32_t taskId = 0;
  Kind kind = Kind::WriteFailed;
  int err = 0;            // errno (WriteFailed, FinalizeFailed)
  std::int32_t code = 0;  // XlErrorCode (WriteFailed, FinalizeFailed)
  std::string finalName;  // Finalized
};

// XlErrorCode for an errno of a file operation.
std::int32_t ErrorCodeForErrno(int err);

class FileWriter {
 public:
  // sync makes a file's written data durable: 0 or an errno (tests hold it).
  using Sync = std::function<int(const OpenFile& file)>;
  FileWriter(
      BufferPool& pool, std::function<void(WriterEvent)> post,
      Sync sync = [](const OpenFile& file) { return file.Sync(); });
  ~FileWriter();  // finishes every queued job, then stops
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(std::uint32_t taskId, std::shared_ptr<PartFile> file, Buffer buffer);
  void Truncate(std::uint32_t taskId, std::shared_ptr<PartFile> file);
  // Allocates the file's blocks up front (size unchanged): one extent
  // instead of many, and a full disk shows now instead of near the end.
  void Reserve(std::uint32_t taskId, std::shared_ptr<PartFile> file, std::int64_t size);
  // Saves the record beside the partial file. Resumable: record.finished
  // becomes what is durably on disk (synced before the record names it);
  // otherwise it lists nothing, so a later task restarts the file in place.
  // With abandon, a partial file nothing could continue is removed instead.
  void Checkpoint(std::uint32_t taskId, std::shared_ptr<PartFile> file, ControlRecord record,
                  bool resumable, bool abandon);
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
    std::uint32_t taskId;
    std::shared_ptr<PartFile> file;
  };
  struct ReserveJob {
    std::uint32_t taskId;
    std::shared_ptr<PartFile> file;
    std::int64_t size;
  };
  struct CheckpointJob {
    std::uint32_t taskId;
    std::shared_ptr<PartFile> file;
    ControlRecord record;
    bool resumable;
    bool abandon;
    std::uint64_t turn = 0;  // set when the writer hands it to the syncer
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
  void RunSyncer();
  void Save(CheckpointJob& job);
  void Failed(std::uint32_t taskId, PartFile& file, int err, std::int32_t code);
  void Do(WriteJob& job);
  void Do(TruncateJob& job);
  void Do(ReserveJob& job);
  void Do(CheckpointJob& job);
  void Do(FinalizeJob& job);

  BufferPool& pool_;
  std::function<void(WriterEvent)> post_;
  Sync sync_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::mutex syncMutex_;
  std::condition_variable syncWake_;
  std::deque<CheckpointJob> saves_;
  bool syncStopping_ = false;
  std::thread thread_;
  std::thread syncer_;
};

}  // namespace kavrin::engine
