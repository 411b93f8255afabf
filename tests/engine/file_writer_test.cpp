// The writer thread on its own: what a checkpoint records, what finalize
// leaves behind, and that a failure inside the writer reaches its task.
#include "file_writer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "file_naming.h"
#include "support/gate.h"
#include "support/temp_dir.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

namespace fs = std::filesystem;

using test::Gate;
using test::OpenOnExit;

// Waits (bounded) until done() holds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<SaveFolder> opened;
    ASSERT_EQ(SaveFolder::Open(dir_.path(), opened), 0);
    folder_ = std::make_shared<const SaveFolder>(std::move(*opened));
    ASSERT_EQ(OpenPartFile(folder_, "f.bin", true, file_), 0);
  }
  // Called by the writer thread.
  void Post(WriterEvent e) {
    std::lock_guard lock(mutex_);
    if (throwOn_ && e.kind == *throwOn_) {
      throwOn_.reset();
      throw std::bad_alloc();
    }
    events_.push_back(std::move(e));
    seen_.notify_all();
  }
  // Waits (bounded) for the n-th event.
  std::optional<WriterEvent> Event(std::size_t n) {
    std::unique_lock lock(mutex_);
    seen_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() > n; });
    if (events_.size() <= n)
      return std::nullopt;
    return events_[n];
  }
  void Write(FileWriter& w, std::int64_t offset, const std::string& bytes) {
    auto b = pool_.Acquire();
    ASSERT_TRUE(b);
    std::memcpy(b->data.get(), bytes.data(), bytes.size());
    b->used = bytes.size();
    b->offset = offset;
    w.Write(1, file_, std::move(*b));
  }
  // A writer whose syncs wait at the gate before they reach the disk.
  FileWriter WriterSyncingBehind(Gate& disk) {
    return FileWriter(
        pool_, [this](WriterEvent e) { Post(std::move(e)); },
        [&disk](const OpenFile& file) {
          disk.Pass();
          return file.Sync();
        });
  }
  ControlRecord Record() const {
    ControlRecord r;
    r.link = "http://127.0.0.1/f.bin";
    r.size = 8;
    r.etag = "\"v1\"";
    return r;
  }

  test::TempDir dir_;
  std::shared_ptr<const SaveFolder> folder_;
  std::shared_ptr<PartFile> file_;
  BufferPool pool_{64, 8, [] {}};
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<WriterEvent> events_;
  std::optional<WriterEvent::Kind> throwOn_;
};

TEST_F(FileWriterTest, CheckpointRecordsOnlyWhatWasWrittenPrivately) {
  {
    FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
    Write(w, 0, "abcd");
    w.Checkpoint(1, file_, Record(), true, false);
  }  // the destructor finishes every queued job
  auto text = folder_->ReadSmall("f.bin.kavrin.ctl", 4096);
  ASSERT_TRUE(text);
  auto rec = ParseControlRecord(*text);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->finished, RangeSet({{0, 4}}));
#ifndef _WIN32  // a Windows file takes its folder's access list, not a mode
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "f.bin.kavrin.ctl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// Not resumable: still recorded as this link's, with nothing to continue.
TEST_F(FileWriterTest, ARecordWithoutValidatorsListsNoRanges) {
  {
    FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
    Write(w, 0, "abcd");
    ControlRecord r = Record();
    r.etag.clear();
    w.Checkpoint(1, file_, r, false, false);
  }
  auto rec = ParseControlRecord(folder_->ReadSmall("f.bin.kavrin.ctl", 4096).value_or(""));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->link, "http://127.0.0.1/f.bin");
  EXPECT_TRUE(rec->finished.ranges().empty());
  EXPECT_TRUE(fs::exists(dir_ / "f.bin.kavrin.part"));
}

TEST_F(FileWriterTest, AbandonedFileWithNothingToContinueIsRemoved) {
  {
    FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
    w.Checkpoint(1, file_, Record(), true, false);
    w.Checkpoint(1, file_, Record(), true, true);
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(FileWriterTest, NoRecordOutlivesTheFinishedFile) {
  {
    FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
    Write(w, 0, "abcdefgh");
    w.Checkpoint(1, file_, Record(), true, false);
    w.Finalize(1, file_, 8, false);
    w.Checkpoint(1, file_, Record(), true, false);  // late: must change nothing
    w.Truncate(1, file_);
  }
  auto e = Event(0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, WriterEvent::Kind::Finalized);
  EXPECT_EQ(e->finalName, "f.bin");
  std::vector<std::string> names;
  for (const auto& x : fs::directory_iterator(dir_.path()))
    names.push_back(x.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"f.bin"});
  EXPECT_EQ(fs::file_size(dir_ / "f.bin"), 8u);
}

// A new task on a file whose last holder still has jobs queued: the old
// jobs no longer touch it, and the lock is shared, not fought over.
TEST_F(FileWriterTest, AReopenedFileIsLeftToItsNewHolder) {
  std::shared_ptr<PartFile> next;
  {
    FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
    Write(w, 0, "abcd");
    w.Checkpoint(1, file_, Record(), true, true);  // queued before the reopen
    ASSERT_EQ(ReopenPartFile(*file_, next), 0);
    std::shared_ptr<PartFile> other;
    EXPECT_EQ(OpenPartFile(folder_, "f.bin", false, other), EAGAIN);
  }
  EXPECT_TRUE(file_->retired());
  EXPECT_FALSE(next->retired());
  EXPECT_TRUE(fs::exists(dir_ / "f.bin.kavrin.part"));
  file_.reset();
  std::shared_ptr<PartFile> other;
  EXPECT_EQ(OpenPartFile(folder_, "f.bin", false, other), EAGAIN);  // next holds it
}

// Reporting can fail too (out of memory): the task still hears of it as an
// internal error instead of waiting in "finishing" for ever.
TEST_F(FileWriterTest, AFailureInsideTheWriterReachesTheTask) {
  throwOn_ = WriterEvent::Kind::Finalized;
  FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
  Write(w, 0, "abcdefgh");
  w.Finalize(7, file_, 8, false);
  auto e = Event(0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->taskId, 7u);
  EXPECT_EQ(e->kind, WriterEvent::Kind::WriteFailed);
  EXPECT_EQ(e->code, XL_ERROR_INTERNAL);
  EXPECT_NE(file_->error(), 0);
  EXPECT_EQ(file_->errorCode(), XL_ERROR_INTERNAL);
  // The file takes no more data afterwards.
  Write(w, 8, "ijkl");
  w.Finalize(7, file_, 12, false);
  auto next = Event(1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->kind, WriterEvent::Kind::FinalizeFailed);
}

TEST_F(FileWriterTest, AWriteErrorStopsEveryLaterWrite) {
  FileWriter w(pool_, [this](WriterEvent e) { Post(std::move(e)); });
  Write(w, -1, "abcd");  // EINVAL from pwrite
  Write(w, 0, "abcd");
  auto e = Event(0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, WriterEvent::Kind::WriteFailed);
  EXPECT_EQ(e->err, EINVAL);
  w.Checkpoint(1, file_, Record(), true, false);
  w.Finalize(1, file_, 4, false);
  auto f = Event(1);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, WriterEvent::Kind::FinalizeFailed);
  EXPECT_TRUE(file_->written().ranges().empty());
}

// A disk slower than the checkpoint interval: the file's checkpoints still
// waiting are counted (a task adds no periodic one while its last waits),
// and the count falls back once they are saved.
TEST_F(FileWriterTest, CheckpointsAreCountedUntilSaved) {
  std::shared_ptr<PartFile> other;
  ASSERT_EQ(OpenPartFile(folder_, "g.bin", true, other), 0);
  Gate report;
  FileWriter w(pool_, [&](WriterEvent e) {
    report.Pass();
    Post(std::move(e));
  });
  OpenOnExit release{report};
  w.Finalize(2, other, 100, false);  // fails: its report holds the writer
  ASSERT_TRUE(report.Held());
  Write(w, 0, "abcd");
  w.Checkpoint(1, file_, Record(), true, false);
  w.Checkpoint(1, file_, Record(), true, false);
  const int queued = file_->checkpointsQueued();
  const int queuedOther = other->checkpointsQueued();
  report.Open();
  EXPECT_EQ(queued, 2);
  EXPECT_EQ(queuedOther, 0);
  auto failed = Event(0);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, WriterEvent::Kind::FinalizeFailed);
  EXPECT_TRUE(Eventually([&] { return file_->checkpointsQueued() == 0; }));
  auto rec = ParseControlRecord(folder_->ReadSmall("f.bin.kavrin.ctl", 4096).value_or(""));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->finished, RangeSet({{0, 4}}));
}

// A checkpoint's fdatasync can take seconds on a slow disk: the data that
// comes meanwhile is still written, and the record names only what was
// written before the checkpoint.
TEST_F(FileWriterTest, WritesGoOnWhileACheckpointSyncs) {
  Gate disk;
  {
    FileWriter w = WriterSyncingBehind(disk);
    OpenOnExit release{disk};
    Write(w, 0, "abcd");
    w.Checkpoint(1, file_, Record(), true, false);
    ASSERT_TRUE(disk.Held());
    Write(w, 4, "efgh");
    EXPECT_TRUE(Eventually([&] { return file_->writtenSize() == 8; }));
  }
  auto rec = ParseControlRecord(folder_->ReadSmall("f.bin.kavrin.ctl", 4096).value_or(""));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->finished, RangeSet({{0, 4}}));
  EXPECT_EQ(file_->checkpointsQueued(), 0);
}

// A sync that ends after the file was started over or finished must not
// save its record: it would name bytes that are gone, or outlive the file.
TEST_F(FileWriterTest, ALateSyncLeavesNoRecordBehindTruncateOrFinalize) {
  for (const bool finalize : {false, true}) {
    SCOPED_TRACE(finalize ? "finalize" : "truncate");
    if (!file_) {
      ASSERT_EQ(OpenPartFile(folder_, "f.bin", true, file_), 0);
    }
    Gate disk;
    {
      FileWriter w = WriterSyncingBehind(disk);
      OpenOnExit release{disk};
      Write(w, 0, "abcdefgh");
      w.Checkpoint(1, file_, Record(), true, false);
      ASSERT_TRUE(disk.Held());
      if (finalize) {
        w.Finalize(1, file_, 8, false);
        EXPECT_TRUE(Eventually([&] { return file_->retired(); }));
      } else {
        w.Truncate(1, file_);
        EXPECT_TRUE(Eventually([&] { return file_->writtenSize() == 0; }));
      }
    }
    EXPECT_FALSE(fs::exists(dir_ / "f.bin.kavrin.ctl"));
    EXPECT_EQ(fs::exists(dir_ / "f.bin"), finalize);
    fs::remove(dir_ / "f.bin");
    fs::remove(dir_ / "f.bin.kavrin.part");
    file_.reset();
  }
}

}  // namespace
}  // namespace kavrin::engine
