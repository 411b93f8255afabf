#include "task.h"

#include <algorithm>
#include <climits>

#include "trace.h"
#include "url_parts.h"
#include "utf.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

// A header value must stay one line: a line break in the caller's text
// would add headers of its own.
std::string OneLine(std::string text) {
  text.resize(std::min(text.size(), text.find_first_of("\r\n", 0)));
  return text;
}

}  // namespace

Task::Task(std::uint32_t id, TaskParams params, EngineContext& context)
    : id_(id),
      params_(std::move(params)),
      ctx_(context),
      hold_(id, context),
      attempt_(std::make_unique<Attempt>(context, *this, id)),
      write_([this](Buffer b) { WriteBatch(std::move(b)); }) {
  referer_ = OneLine(Utf16ToUtf8(params_.referer));
  cookie_ = OneLine(Utf16ToUtf8(params_.cookie));
}

Task::~Task() = default;

std::optional<PartHandover> Task::HandOver(const std::string& link) {
  if (!hold_.file() || IsRunning(state_))
    return std::nullopt;
  if (!link.empty() && link != WithoutCredentials(url_))
    return std::nullopt;
  PartHandover h =
      hold_.HandOver(attempt_->planner ? attempt_->planner->Finished() : hold_.facts.finished);
  attempt_->planner.reset();
  return h;
}

TaskSnapshot Task::Snapshot() const {
  return progress_.Snapshot();
}

void Task::Enter(TaskState next, std::int32_t error) {
  const TaskState was = state_;
  if (next != was)
    Trace("task %u: %s -> %s", id_, StateName(was), StateName(next));
  const auto now = Clock::now();
  if (IsRunning(was) && !IsRunning(next)) {
    progress_.Halt(now);
    StopConnections(true);
  } else if (!IsRunning(was) && IsRunning(next)) {
    progress_.Run(now);
  }
  state_ = next;
  error_ = error;
  switch (next) {
    case TaskState::Failed:
      Checkpoint(true);
      hold_.Release();
      break;
    case TaskState::Paused:
      attempt_->lastCheckpoint = now;
      hold_.CheckpointSoon();
      break;
    case TaskState::Complete:
      hold_.Release();
      break;
    default:
      break;
  }
  Publish(now, true);
}

void Task::Publish(Clock::time_point now, bool force) {
  TaskSnapshot s;
  s.status = PublicStatus(state_);
  s.connections = IsRunning(state_) ? static_cast<std::int32_t>(attempt_->connectionCount()) : 0;
  s.fileName = finalName_;
  s.totalSize = std::max<std::int64_t>(hold_.facts.size, 0);
  s.downloadedSize =
      attempt_->planner ? attempt_->planner->Received() : hold_.facts.finished.Size();
  s.errorCode = error_;
  s.writtenSize = hold_.file() ? hold_.file()->writtenSize()
                               : (state_ == TaskState::Complete ? s.totalSize : 0);
  s.maxConnections = WantedConnections();
  s.rangeSupported = attempt_->rangeOk;
  progress_.Publish(now, force, std::move(s));
}

bool Task::IsFtp() const {
  return url_.starts_with("ftp://") || url_.starts_with("ftps://");
}

std::string Task::Host() const {
  return HostKey(url_);
}

int Task::WantedConnections() const {
  if (!attempt_->rangeOk || hold_.facts.size < 0 || params_.oneConnection ||
      attempt_->oneVersionOnly)
    return 1;
  return ConnectionLimit();
}

int Task::ConnectionLimit() const {
  int limit = ctx_.config.maxConnections;
  if (auto it = ctx_.hostLimits.find(Host()); it != ctx_.hostLimits.end()) {
    limit = std::min(limit, it->second);
  }
  return std::max(1, limit);
}

std::string Task::Validator() const {
  return hold_.facts.Validator(IsFtp());
}

bool Task::PrepareUrl() {
  std::string url = EncodeUrl(Utf16ToUtf8(params_.url));
  auto scheme = SchemeOf(url);
  if (!scheme) {
    Fail(XL_ERROR_BAD_URL);
    return false;
  }
  if (*scheme != "http" && *scheme != "https" && *scheme != "ftp" && *scheme != "ftps") {
    Fail(XL_ERROR_UNSUPPORTED_SCHEME);
    return false;
  }
  // The scheme in lower case, so the FTP test and the host are found as written.
  url_ = *scheme + url.substr(url.find(':'));
  return true;
}

FileTarget Task::Target() const {
  FileTarget target;
  target.folder = Utf16ToUtf8(params_.saveFolder);
  target.fileName = Utf16ToUtf8(params_.fileName);
  target.url = url_;
  target.link = WithoutCredentials(url_);
  target.ftp = IsFtp();
  target.overwrite = params_.overwrite;
  target.startOver = params_.startOver;
  return target;
}

void Task::Start() {
  if (IsRunning(state_) || state_ == TaskState::Complete)
    return;
  // What the last attempt received is known; everything else it learned
  // about connections, retries and pieces starts afresh.
  if (hold_.file() && attempt_->planner)
    hold_.facts.finished = attempt_->planner->Finished();
  attempt_ = std::make_unique<Attempt>(ctx_, *this, id_);
  error_ = 0;
  ctx_.config.fault->ThrowIfFires("start");
  if (!PrepareUrl())
    return;
  if (!hold_.file()) {
    // The file is found off the loop; the task waits in probing for it.
    if (!hold_.searching())
      hold_.Find(Target(), [this](const std::string& l) { return HandOver(l); });
    Enter(TaskState::Probing);
    return;
  }
  BeginAttempt();
}

void Task::OnFileFound(FoundFile found) {
  const std::optional<std::int32_t> code = hold_.Take(std::move(found));
  if (!code)
    return;  // the search goes on
  if (*code != 0) {
    if (state_ == TaskState::Probing || state_ == TaskState::Paused)
      Fail(*code);
    return;
  }
  finalName_ = Utf8ToUtf16Lossy(hold_.file()->name());
  switch (state_) {
    case TaskState::Probing:
      BeginAttempt();
      break;
    case TaskState::Paused:
      hold_.CheckpointSoon();  // as pausing with the file would have
      break;
    default:  // failed meanwhile: as failing with the file would have
      Checkpoint(true);
      hold_.Release();
      break;
  }
}

void Task::BeginAttempt() {
  if (!hold_.facts.finished.ranges().empty() && !hold_.facts.CanContinue(IsFtp())) {
    // Nothing tells whether the remote file is still the same one: start
    // over in place, under the same name.
    Trace("task %u: partial data cannot be continued, starting over", id_);
    DiscardPartial(true);
  }
  if (hold_.facts.size > 0 && hold_.facts.finished.Covers({0, hold_.facts.size})) {
    hold_.facts.finished.ClipTo(hold_.facts.size - 1);  // leave a byte to validate against
  }
  progress_.SetResumed(hold_.facts.finished.Size());
  Enter(TaskState::Probing);
  attempt_->lastCheckpoint = Clock::now();
  BeginProbe();
}

void Task::BeginProbe() {
  Trace("task %u: probe, %zu ranges known, size %lld", id_, hold_.facts.finished.ranges().size(),
        static_cast<long long>(hold_.facts.size));
  Connection& c = attempt_->NewConnection();
  Request r;
  r.url = url_;
  r.probe = true;
  if (IsFtp()) {
    r.infoOnly = true;
    r.sendRange = false;
  } else if (!hold_.facts.finished.ranges().empty()) {
    // Without a size the file runs on after the bytes on disk.
    const auto gaps =
        hold_.facts.finished.Gaps(hold_.facts.size >= 0 ? hold_.facts.size : INT64_MAX);
    const ByteRange gap = gaps.empty() ? ByteRange{} : gaps.front();
    r.start = gap.begin;
    r.endInclusive = hold_.facts.size >= 0
                         ? std::min(gap.end, gap.begin + ctx_.config.planner.firstChunk) - 1
                         : -1;
    r.ifRange = Validator();
  } else {
    // A first chunk, not the whole file: the other connections take the
    // rest, and nothing this one asked for is ever cut short. Alone, it
    // asks for everything.
    r.sendRange = probeForm_ != ProbeForm::NoRange;
    if (probeForm_ == ProbeForm::FirstChunk && !params_.oneConnection && !attempt_->oneVersionOnly)
      r.endInclusive = ctx_.config.planner.firstChunk - 1;
  }
  // The other connections open while this answer is on its way, where it
  // may lead to them.
  if (!IsFtp() && r.sendRange && !params_.oneConnection && !attempt_->oneVersionOnly)
    r.warmConnections = ConnectionLimit() - 1;
  attempt_->Arm(c, std::move(r), Basis());
  attempt_->Start(c);
}

void Task::RemoveConnection(Connection& c) {
  attempt_->Remove(c, write_);
}

void Task::StopConnections(bool keepData) {
  attempt_->StopAll(keepData, write_);
}

void Task::SubmitBuffer(Connection& c) {
  c.sink.Flush(write_);
}

void Task::WriteBatch(Buffer b) {
  if (hold_.file())
    ctx_.writer.Write(id_, hold_.file(), std::move(b));
  else
    ctx_.pool.Release(std::move(b));
}

void Task::StartPlanner() {
  attempt_->planner.emplace(hold_.facts.size, hold_.facts.finished, ctx_.config.planner);
  attempt_->rangeOk = attempt_->rangeOk && hold_.facts.size >= 0;
  if (hold_.file() && hold_.facts.size > 0)
    ctx_.writer.Reserve(id_, hold_.file(), hold_.facts.size);
}

RequestBasis Task::Basis() const {
  RequestBasis b;
  b.link = url_;
  b.pieceUrl = params_.oneConnection || hold_.facts.finalUrl.empty() ? url_ : hold_.facts.finalUrl;
  b.referer = referer_;
  b.cookie = cookie_;
  b.size = hold_.facts.size;
  b.validator = Validator();
  b.ftp = IsFtp();
  b.connections = WantedConnections();
  return b;
}

void Task::MaybeFinalize() {
  if (state_ != TaskState::Transferring || !attempt_->planner || !attempt_->planner->Complete())
    return;
  // Every byte is in: an answer still running (cut after a take-over, or
  // stalled) has nothing left to give, and its batch goes to write first.
  StopConnections(true);
  Enter(TaskState::Finalizing);
  ctx_.writer.Finalize(id_, hold_.file(), hold_.facts.size, params_.overwrite);
}

void Task::Checkpoint(bool abandon) {
  attempt_->lastCheckpoint = Clock::now();
  hold_.Checkpoint(abandon);
}

void Task::DiscardPartial(bool forgetFacts) {
  hold_.Discard(forgetFacts);
  attempt_->planner.reset();
  progress_.SetResumed(0);
}

void Task::Fail(std::int32_t code) {
  Trace("task %u: failed with %d", id_, code);
  ctx_.config.fault->ThrowIfFires("fail");
  Enter(TaskState::Failed, code);
}

// Finalizing cannot be paused: the writer is naming the file.
void Task::Stop() {
  if (state_ == TaskState::Created || state_ == TaskState::Probing ||
      state_ == TaskState::Transferring) {
    Enter(TaskState::Paused);
  }
}

void Task::Shutdown() {
  if (state_ != TaskState::Probing && state_ != TaskState::Transferring)
    return;
  Enter(TaskState::Paused);
  if (hold_.checkpointOwed())
    Checkpoint();  // no later tick will pay it
}

void Task::OnWriterEvent(const WriterEvent& e) {
  switch (e.kind) {
    case WriterEvent::Kind::WriteFailed:
      // Paused or finishing too: a file that takes no more data ends the
      // task now (unless the file went to another task meanwhile).
      if (hold_.file() && (IsRunning(state_) || state_ == TaskState::Paused))
        Fail(e.code);
      break;
    case WriterEvent::Kind::FinalizeFailed:
      if (state_ == TaskState::Finalizing)
        Fail(e.code);
      break;
    case WriterEvent::Kind::Finalized:
      if (state_ != TaskState::Finalizing)
        break;
      finalName_ = Utf8ToUtf16Lossy(e.finalName);
      Enter(TaskState::Complete);
      break;
  }
}

void Task::Tick(Clock::time_point now) {
  // A file that takes no more data ends the task, whatever it is doing,
  // even when the writer's report of it was lost.
  if (hold_.file() && hold_.file()->error() != 0 &&
      (IsRunning(state_) || state_ == TaskState::Paused))
    Fail(hold_.file()->errorCode());
  hold_.PayOwedCheckpoint();
  if (IsRunning(state_)) {
    ctx_.config.fault->ThrowIfFires("tick");
    // Probing with no request in flight: the first request goes (again).
    if (state_ == TaskState::Probing && attempt_->connectionCount() == 0 && !hold_.searching() &&
        now >= attempt_->nextConnectAt)
      BeginProbe();
    if (state_ == TaskState::Transferring && attempt_->planner) {
      const int wanted = WantedConnections();
      while (static_cast<int>(attempt_->connectionCount()) < wanted &&
             now >= attempt_->nextConnectAt) {
        Connection& c = attempt_->NewConnection();
        if (!attempt_->ArmForNextPiece(c, false, Basis(), write_)) {
          RemoveConnection(c);
          break;
        }
        attempt_->Start(c);
      }
      MaybeFinalize();
    }
    if (attempt_->probeHeld) {
      attempt_->probeHeld = false;
      ResumePaused();
    }
    progress_.Sample(now);
    if (state_ == TaskState::Transferring &&
        now - attempt_->lastCheckpoint >= ctx_.config.checkpointInterval) {
      // None while the last is still queued: a disk slower than the interval
      // must not gather a backlog of syncs that starves the writes behind it.
      if (hold_.file() && hold_.file()->checkpointsQueued() > 0)
        attempt_->lastCheckpoint = now;
      else
        Checkpoint();
    }
    WatchForIdle(now);
  }
  Publish(now, false);
}

void Task::WatchForIdle(Clock::time_point now) {
  // Running means a request in flight, a retry waiting for its time, the
  // file being searched for, or the writer finishing the file; anything
  // else is a fault of ours, and a task must never hang on it.
  const bool expects = IsRunning(state_) && state_ != TaskState::Finalizing && !hold_.searching() &&
                       now >= attempt_->nextConnectAt;
  if (attempt_->IdleTooLong(now, expects))
    OnInternalError("running with no request in flight");
}

void Task::OnInternalError(const char* what) noexcept {
  Trace("task %u: internal error: %s", id_, what);
  if (!IsRunning(state_) && state_ != TaskState::Created && state_ != TaskState::Paused)
    return;
  try {
    Fail(XL_ERROR_INTERNAL);
    return;
  } catch (...) {
  }
  // Even the orderly way failed: drop every request and say so, without
  // anything that could throw again.
  attempt_->DropAll();
  // The plan counted bytes of dropped buffers: the next start trusts only
  // what was known before this attempt.
  attempt_->planner.reset();
  state_ = TaskState::Failed;
  error_ = XL_ERROR_INTERNAL;
  progress_.ShowFailed(XL_ERROR_INTERNAL);
}

void Task::ResumePaused() {
  attempt_->ResumePaused();
}

void Task::CollectWaiting(std::vector<WaitingConnection>& out) {
  attempt_->CollectWaiting([&](Clock::time_point since, int connection) {
    out.push_back({since, this, connection});
  });
}

void Task::Resume(int connection) {
  attempt_->Resume(connection);
}

}  // namespace kavrin::engine
