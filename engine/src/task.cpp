#include "task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "file_naming.h"
#include "request_end.h"
#include "response_checks.h"
#include "retry_policy.h"
#include "trace.h"
#include "url_parts.h"
#include "utf.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

using std::chrono::milliseconds;

// Starts over after the remote file changed, before the task gives up.
constexpr int kMaxRestarts = 4;

// A header value must stay one line: a line break in the caller's text
// would add headers of its own.
std::string OneLine(std::string text) {
  text.resize(std::min(text.size(), text.find_first_of("\r\n", 0)));
  return text;
}

Answer AnswerOf(const Connection& c) {
  Answer a;
  a.status = c.ResponseCode();
  a.contentRange = c.headers().contentRange;
  a.validators = {StrongEtag(c.headers().etag), c.headers().lastModified};
  a.contentLength = c.ContentLength();
  a.hasLocation = a.status >= 300 && a.status <= 399 && !c.RedirectUrl().empty();
  a.contentEncoding = c.headers().contentEncoding;
  return a;
}

// Tests reach the engine's failure paths through KAVRIN_FAULT.
void MaybeInjectFault(const EngineConfig& config, const char* where) {
  if (config.fault->Fires(where))
    throw std::runtime_error(std::string("injected fault at ") + where);
}

Asked AskedOf(const Request& r) {
  return {r.start, r.endInclusive, r.sendRange};
}

std::int64_t Ms(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

void Unpause(Connection& c) {
  c.paused = false;
  curl_easy_pause(c.easy(), CURLPAUSE_CONT);  // may hand the held data over at once
}

}  // namespace

Task::Task(std::uint32_t id, TaskParams params, EngineContext& context)
    : id_(id), params_(std::move(params)), ctx_(context) {
  referer_ = OneLine(Utf16ToUtf8(params_.referer));
  cookie_ = OneLine(Utf16ToUtf8(params_.cookie));
}

Task::~Task() {
  DropConnections();
  ReleaseClaim();
}

void Task::DropConnections() noexcept {
  for (auto& c : connections_) {
    if (c->inMulti)
      curl_multi_remove_handle(ctx_.multi, c->easy());
    c->inMulti = false;
  }
  connections_.clear();  // each sink gives its buffer back
}

void Task::ReleaseClaim() {
  // The writer may still hold the file for queued jobs: the registry keeps
  // it findable, so the next task here reuses it instead of its lock.
  ctx_.claims.Release(claimedPath_, id_, file_);
  claimedPath_.clear();
}

std::optional<PartHandover> Task::HandOver(const std::string& link) {
  if (!file_ || IsRunning(state_))
    return std::nullopt;
  if (!link.empty() && link != WithoutCredentials(url_))
    return std::nullopt;
  // What was received is all queued for the file already; the writer
  // finishes those jobs before any of the new holder's.
  PartHandover h{file_, RecordOfKnown()};
  h.record.finished = attempt_.planner ? attempt_.planner->Finished() : known_.finished;
  LetGoOfFile();
  return h;
}

void Task::LetGoOfFile() {
  file_.reset();
  attempt_.planner.reset();
  known_ = {};
  claimedPath_.clear();
}

ControlRecord Task::RecordOfKnown() const {
  ControlRecord r;
  r.link = WithoutCredentials(url_);
  r.finalLink = WithoutCredentials(known_.finalUrl);
  r.size = known_.size;
  r.etag = known_.etag;
  r.lastModified = known_.lastModified;
  return r;
}

TaskSnapshot Task::Snapshot() const {
  std::lock_guard lock(snapshotMutex_);
  return snapshot_;
}

void Task::Enter(TaskState next, std::int32_t error) {
  const TaskState was = state_;
  if (next != was)
    Trace("task %u: %s -> %s", id_, StateName(was), StateName(next));
  const auto now = Clock::now();
  if (IsRunning(was) && !IsRunning(next)) {
    elapsedMsBefore_ += std::chrono::duration_cast<milliseconds>(now - runningSince_).count();
    StopConnections(true);
  } else if (!IsRunning(was) && IsRunning(next)) {
    runningSince_ = now;
    speed_.Reset();
  }
  state_ = next;
  error_ = error;
  switch (next) {
    case TaskState::Failed:
      Checkpoint(true);
      ReleaseClaim();
      file_.reset();
      break;
    case TaskState::Paused:
      CheckpointSoon();
      break;
    case TaskState::Complete:
      ReleaseClaim();
      file_.reset();
      break;
    default:
      break;
  }
  Publish(now, true);
}

void Task::Publish(Clock::time_point now, bool force) {
  if (!force && now - lastPublish_ < milliseconds(100))
    return;
  lastPublish_ = now;
  TaskSnapshot s;
  const bool running = IsRunning(state_);
  s.status = PublicStatus(state_);
  s.connections = running ? static_cast<std::int32_t>(connections_.size()) : 0;
  s.fileName = finalName_;
  s.totalSize = std::max<std::int64_t>(known_.size, 0);
  s.downloadedSize = attempt_.planner ? attempt_.planner->Received() : known_.finished.Size();
  if (state_ == TaskState::Complete)
    s.downloadedSize = s.totalSize;
  if (s.totalSize > 0) {
    s.fraction = static_cast<float>(static_cast<double>(std::min(s.downloadedSize, s.totalSize)) /
                                    static_cast<double>(s.totalSize));
  } else {
    s.fraction = state_ == TaskState::Complete ? 1.0f : 0.0f;
  }
  s.errorCode = error_;
  s.httpStatus = static_cast<std::int32_t>(lastHttpStatus_);
  s.elapsedMs =
      elapsedMsBefore_ +
      (running ? std::chrono::duration_cast<milliseconds>(now - runningSince_).count() : 0);
  s.resumedSize = resumedSize_;
  s.writtenSize = file_ ? file_->writtenSize() : (state_ == TaskState::Complete ? s.totalSize : 0);
  s.speed =
      running ? static_cast<std::int32_t>(std::min<double>(speed_.BytesPerSecond(), INT32_MAX)) : 0;
  s.retries = retries_;
  s.maxConnections = WantedConnections();
  s.rangeSupported = attempt_.rangeOk;
  std::lock_guard lock(snapshotMutex_);
  snapshot_ = std::move(s);
}

bool Task::IsFtp() const {
  return url_.starts_with("ftp://") || url_.starts_with("ftps://");
}

std::string Task::Host() const {
  return HostKey(url_);
}

int Task::WantedConnections() const {
  if (!attempt_.rangeOk || known_.size < 0 || params_.oneConnection || attempt_.oneVersionOnly)
    return 1;
  int limit = ctx_.config.maxConnections;
  if (auto it = ctx_.hostLimits.find(Host()); it != ctx_.hostLimits.end()) {
    limit = std::min(limit, it->second);
  }
  return std::max(1, limit);
}

bool Task::CanContinue() const {
  if (Validator().empty())
    return false;
  if (known_.size >= 0)
    return true;
  // Unknown size: the end of the body cannot be checked against anything,
  // so only a strong ETag and a server that honours ranges will do, and
  // only for bytes that run from the start.
  const auto& done = known_.finished.ranges();
  return !IsFtp() && known_.rangesShown && !known_.etag.empty() && done.size() == 1 &&
         done.front().begin == 0;
}

std::string Task::Validator() const {
  if (IsFtp())
    return known_.lastModified;
  return known_.etag.empty() ? known_.lastModified : known_.etag;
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

bool Task::PrepareFiles() {
  std::filesystem::path path(Utf16ToUtf8(params_.saveFolder));
  if (path.empty())
    path = ".";
  std::optional<SaveFolder> opened;
  if (int err = SaveFolder::Open(path, opened); err != 0) {
    Fail(ErrorCodeForErrno(err));
    return false;
  }
  auto folder = std::make_shared<const SaveFolder>(std::move(*opened));
  std::string name = SanitizeFileName(Utf16ToUtf8(params_.fileName));
  if (name.empty())
    name = DefaultNameFromUrl(url_);
  if (name.size() > kNameMax) {
    Fail(XL_ERROR_BAD_NAME);
    return false;
  }
  const std::string link = WithoutCredentials(url_);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);

  std::shared_ptr<PartFile> file;
  std::optional<ControlRecord> record;
  bool handedOver = false;
  for (int i = 0; i < 10000 && !file; ++i) {
    const std::string cand = CandidateName(name, i);
    const std::string partName = SideName(cand, kPartSuffix);
    const std::string ctlName = SideName(cand, kControlSuffix);
    const std::string key = (absolute / partName).lexically_normal().string();
    auto taken = ctx_.claims.Claim(key, id_, params_.overwrite ? std::string() : link,
                                   [this](const std::string& l) { return HandOver(l); });
    if (!taken)
      continue;  // another task here is busy with it
    if (taken->handover) {
      // A paused task of this engine had it: its file, lock and knowledge.
      file = std::move(taken->handover->file);
      handedOver = true;
      if (taken->handover->record.link == link)
        record = std::move(taken->handover->record);
    } else if (folder->Kind(partName) == EntryKind::Foreign ||
               folder->Kind(ctlName) == EntryKind::Foreign ||
               folder->Kind(SideName(cand, kControlTempSuffix)) == EntryKind::Foreign) {
      // A link or something else planted where our files go: never followed.
    } else if (folder->Kind(partName) == EntryKind::Regular) {
      // EAGAIN: another process is writing it.
      const int err = taken->lingering && !taken->lingering->retired()
                          ? ReopenPartFile(*taken->lingering, file)
                          : OpenPartFile(folder, cand, false, file);
      if (err == 0) {
        auto rec = ParseControlRecord(folder->ReadSmall(ctlName, 64 * 1024).value_or(""));
        if (rec && rec->link != link && !params_.overwrite) {
          file.reset();  // another download's partial file
        } else if (rec && rec->link == link) {
          record = std::move(rec);
        }
        // Without a usable record the file restarts in place.
      }
    } else {
      const EntryKind target = folder->Kind(cand);
      if (target == EntryKind::Missing || (params_.overwrite && target == EntryKind::Regular)) {
        // A record without its partial file continues nothing.
        folder->RemoveRegular(ctlName);
        const int err = OpenPartFile(folder, cand, true, file);
        if (err != 0 && err != EEXIST && err != EAGAIN) {
          ctx_.claims.Release(key, id_, taken->lingering);
          Fail(ErrorCodeForErrno(err));
          return false;
        }
      }
    }
    if (file)
      claimedPath_ = key;
    else
      ctx_.claims.Release(key, id_, taken->lingering);
  }
  if (!file) {
    Fail(XL_ERROR_PERMISSION);
    return false;
  }
  if (params_.startOver || (record && record->size < 0))
    record.reset();
  file_ = std::move(file);
  known_ = {};
  if (record) {
    struct stat st {};
    std::int64_t onDisk = ::fstat(file_->fd(), &st) == 0 ? st.st_size : 0;
    known_.finalUrl = record->finalLink;
    known_.size = record->size;
    known_.etag = record->etag;
    known_.lastModified = record->lastModified;
    known_.finished = record->finished;
    if (!handedOver) {
      known_.finished.ClipTo(onDisk);
      for (const auto& r : known_.finished.ranges())
        file_->AddWritten(r);
    }
  } else {
    // Restart in place, and say so on disk at once: a partial file always
    // has its record, so a later run never mistakes it for someone else's.
    ctx_.writer.Truncate(id_, file_);
    Checkpoint();
  }
  finalName_ = Utf8ToUtf16Lossy(file_->name());
  return true;
}

void Task::Start() {
  if (IsRunning(state_) || state_ == TaskState::Complete)
    return;
  // What the last attempt received is known; everything else it learned
  // about connections, retries and pieces starts afresh.
  if (file_ && attempt_.planner)
    known_.finished = attempt_.planner->Finished();
  attempt_ = {};
  error_ = 0;
  MaybeInjectFault(ctx_.config, "start");
  if (!PrepareUrl())
    return;
  if (!file_ && !PrepareFiles())
    return;
  if (!known_.finished.ranges().empty() && !CanContinue()) {
    // Nothing tells whether the remote file is still the same one: start
    // over in place, under the same name.
    Trace("task %u: partial data cannot be continued, starting over", id_);
    ctx_.writer.Truncate(id_, file_);
    known_ = {};
  }
  if (known_.size > 0 && known_.finished.Covers({0, known_.size})) {
    known_.finished.ClipTo(known_.size - 1);  // leave a byte to validate against
  }
  resumedSize_ = known_.finished.Size();
  Enter(TaskState::Probing);
  attempt_.lastCheckpoint = Clock::now();
  BeginProbe();
}

void Task::BeginProbe() {
  Trace("task %u: probe, %zu ranges known, size %lld", id_, known_.finished.ranges().size(),
        static_cast<long long>(known_.size));
  Connection& c = NewConnection();
  Request r;
  r.url = url_;
  r.probe = true;
  if (IsFtp()) {
    r.infoOnly = true;
    r.sendRange = false;
  } else if (!known_.finished.ranges().empty()) {
    // Without a size the file runs on after the bytes on disk.
    const auto gaps = known_.finished.Gaps(known_.size >= 0 ? known_.size : INT64_MAX);
    const ByteRange gap = gaps.empty() ? ByteRange{} : gaps.front();
    r.start = gap.begin;
    r.endInclusive =
        known_.size >= 0 ? std::min(gap.end, gap.begin + ctx_.config.planner.firstChunk) - 1 : -1;
    r.ifRange = Validator();
  } else {
    // A first chunk, not the whole file: the other connections take the
    // rest, and nothing this one asked for is ever cut short. Alone, it
    // asks for everything.
    r.sendRange = probeForm_ != ProbeForm::NoRange;
    if (probeForm_ == ProbeForm::FirstChunk && !params_.oneConnection && !attempt_.oneVersionOnly)
      r.endInclusive = ctx_.config.planner.firstChunk - 1;
  }
  ArmRequest(c, std::move(r));
  AddToMulti(c);
}

Connection& Task::NewConnection() {
  connections_.push_back(
      std::make_unique<Connection>(*this, nextConnectionId_++, ctx_.sockets, ctx_.pool));
  return *connections_.back();
}

void Task::AddToMulti(Connection& c) {
  if (ctx_.config.fault->Fires("lost"))
    return;
  if (curl_multi_add_handle(ctx_.multi, c.easy()) == CURLM_OK)
    c.inMulti = true;
  else
    Trace("task %u: conn %d not taken by libcurl", id_, c.id());
}

void Task::RemoveConnection(Connection& c) {
  SubmitBuffer(c);
  if (c.piece >= 0 && attempt_.planner)
    attempt_.planner->Release(c.piece);
  c.piece = -1;
  if (c.inMulti)
    curl_multi_remove_handle(ctx_.multi, c.easy());
  c.inMulti = false;
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const auto& p) { return p.get() == &c; });
  if (it != connections_.end())
    connections_.erase(it);
}

void Task::StopConnections(bool keepData) {
  while (!connections_.empty()) {
    Connection& c = *connections_.back();
    if (!keepData)
      c.sink.Discard();
    RemoveConnection(c);
  }
}

void Task::SubmitBuffer(Connection& c) {
  c.sink.Flush([this](Buffer b) { WriteBatch(std::move(b)); });
}

void Task::WriteBatch(Buffer b) {
  if (file_)
    ctx_.writer.Write(id_, file_, std::move(b));
  else
    ctx_.pool.Release(std::move(b));
}

void Task::StartPlanner() {
  attempt_.planner.emplace(known_.size, known_.finished, ctx_.config.planner);
  attempt_.rangeOk = attempt_.rangeOk && known_.size >= 0;
  if (file_ && known_.size > 0)
    ctx_.writer.Reserve(id_, file_, known_.size);
}

bool Task::ArmForNextPiece(Connection& c, bool reuse) {
  SubmitBuffer(c);
  if (!attempt_.planner)
    return false;
  auto now = Clock::now();
  auto speedOf = [&](int owner) -> double {
    for (const auto& x : connections_) {
      if (x->id() == owner)
        return x->BytesPerSecond(now);
    }
    return 0;
  };
  SegmentPlanner& planner = *attempt_.planner;
  // Measured before Arm starts the connection's next request.
  const double ownSpeed = c.BytesPerSecond(now);
  std::optional<int> piece;
  if (c.piece >= 0) {
    const auto& own = planner.piece(c.piece);
    if (own.cursor < own.end && attempt_.rangeOk)
      piece = c.piece;  // the next chunk of its own piece
    else
      planner.Release(c.piece);
    c.piece = -1;
  }
  if (!piece) {
    if (!attempt_.rangeOk && !planner.HasUnownedWork())
      return false;
    piece = planner.Assign(c.id(), speedOf, reuse);
  }
  if (!piece)
    return false;
  const auto& p = planner.piece(*piece);
  if (!attempt_.rangeOk && p.cursor != 0) {
    planner.Release(*piece);
    return false;
  }
  // HTTP asks in bounded chunks on a kept-alive connection, so another may
  // take over the rest. FTP cannot end a transfer but by aborting it, so it
  // asks for the whole piece, and a steal may cut it; so does a lone
  // connection, which nobody takes over from.
  std::int64_t end = p.end;
  const int wanted = WantedConnections();
  if (attempt_.rangeOk && !IsFtp() && wanted > 1)
    end = planner.NextChunkEnd(*piece, ownSpeed, wanted);
  Request r;
  r.url = params_.oneConnection || known_.finalUrl.empty() ? url_ : known_.finalUrl;
  r.start = p.cursor;
  r.endInclusive = known_.size >= 0 ? end - 1 : -1;
  r.sendRange = attempt_.rangeOk;
  if (!IsFtp()) {
    r.ifRange = Validator();
    planner.MarkRequested(*piece, end);
  }
  ArmRequest(c, std::move(r));
  Trace("task %u: conn %d takes %lld-%lld", id_, c.id(), static_cast<long long>(r.start),
        static_cast<long long>(r.endInclusive));
  c.piece = *piece;
  c.pos = p.cursor;
  return true;
}

void Task::ArmRequest(Connection& c, Request r) {
  // The caller's Referer and Cookie belong to the origin of the link given.
  if (SameOrigin(r.url, url_)) {
    r.referer = referer_;
    r.cookie = cookie_;
  } else {
    r.referer.clear();
    r.cookie.clear();
  }
  c.Arm(r, ctx_.config);
}

KnownFile Task::Facts() const {
  KnownFile k;
  k.size = known_.size;
  k.validators = {known_.etag, known_.lastModified};
  k.resuming = !known_.finished.ranges().empty();
  return k;
}

Verdict Task::Validate(Connection& c) {
  if (IsFtp())
    return Verdict::None;  // FTP has no range header to check; REST sets the start
  const Answer answer = AnswerOf(c);
  lastHttpStatus_ = answer.status;
  if (c.request().probe)
    return ValidateProbe(c, answer);
  Verdict v = CheckSegmentAnswer(AskedOf(c.request()), Facts(), answer);
  if (v == Verdict::StartOver) {
    // A whole body without If-Range: the server stopped honouring ranges.
    // Ranges compressed each on its own are no use either.
    if ((answer.status != 206 && c.request().ifRange.empty()) || RangeCodedAlone(answer))
      probeForm_ = ProbeForm::NoRange;
    Trace("task %u: conn %d answer disagrees with the probe (http %ld)", id_, c.id(),
          answer.status);
  }
  return v;
}

Verdict Task::ValidateProbe(Connection& c, const Answer& answer) {
  const Request& req = c.request();
  ProbeVerdict p = CheckProbeAnswer(AskedOf(req), Facts(), answer);
  if (p.verdict != Verdict::None)
    return p.verdict;
  known_.size = p.size;
  attempt_.rangeOk = p.ranges;
  known_.rangesShown = p.ranges || c.headers().acceptRanges;
  known_.etag = answer.validators.etag;
  known_.lastModified = answer.validators.lastModified;
  known_.finalUrl = c.EffectiveUrl();
  StartPlanner();
  Enter(TaskState::Transferring);
  if (attempt_.planner->Complete())
    return Verdict::None;  // an empty file: nothing to receive
  auto piece = attempt_.planner->Assign(c.id(), [](int) { return 0.0; });
  if (!piece || attempt_.planner->piece(*piece).cursor != req.start)
    return Verdict::BadRange;
  // A range answer brings what was asked; any other brings the whole body.
  attempt_.planner->MarkRequested(*piece, attempt_.rangeOk && req.endInclusive >= 0
                                              ? req.endInclusive + 1
                                              : attempt_.planner->piece(*piece).end);
  c.piece = *piece;
  c.pos = req.start;
  Publish(Clock::now(), true);
  return Verdict::None;
}

void Task::LearnFtpInfo(Connection& c) {
  std::int64_t size = c.ContentLength();
  curl_off_t when = -1;
  curl_easy_getinfo(c.easy(), CURLINFO_FILETIME_T, &when);
  std::string modified = when >= 0 ? std::to_string(when) : "";
  if (!known_.finished.ranges().empty() &&
      (size != known_.size || modified.empty() || modified != known_.lastModified)) {
    ctx_.writer.Truncate(id_, file_);
    known_.finished = {};
    resumedSize_ = 0;
  }
  known_.size = size;
  known_.lastModified = modified;
  known_.etag.clear();
  known_.finalUrl = c.EffectiveUrl();
  attempt_.rangeOk = size >= 0;
  StartPlanner();
  Enter(TaskState::Transferring);
  Publish(Clock::now(), true);
}

std::size_t Task::OnBody(Connection& c, const char* data, std::size_t size) {
  if (c.request().infoOnly)
    return size;  // FTP size and time lines, not file data
  if (!c.validated) {
    MaybeInjectFault(ctx_.config, "body");
    c.validated = true;
    c.verdict = Validate(c);
    if (c.ResponseCode() == 206 && c.request().endInclusive >= 0)
      c.answerEnd = c.request().endInclusive + 1;
    if (c.verdict == Verdict::None && c.request().probe && WantedConnections() > 1) {
      // Hold the first connection for a moment so the others start now:
      // left alone, libcurl would read a fast server dry in one go.
      c.paused = true;
      c.pausedAt = Clock::now();
      attempt_.probeHeld = true;
      return CURL_WRITEFUNC_PAUSE;
    }
  }
  if (c.verdict != Verdict::None || c.piece < 0 || !attempt_.planner || !file_) {
    if (c.verdict == Verdict::None)
      c.verdict = Verdict::Blocked;
    return 0;
  }
  const std::int64_t limit = std::min(attempt_.planner->piece(c.piece).end, c.answerEnd);
  if (c.pos >= limit) {
    // The rest of the body belongs to another piece, or to no request at
    // all: a body that runs past its range is cut there, and its
    // connection, aborted, is never reused.
    if (c.pos >= c.answerEnd)
      Trace("task %u: conn %d answer runs past its range", id_, c.id());
    c.verdict = Verdict::ReachedEnd;
    return 0;
  }
  const std::size_t take = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(size), limit - c.pos));
  if (!c.sink.Take(c.pos, data, take, [this](Buffer b) { WriteBatch(std::move(b)); })) {
    // No buffer free: what was gathered goes now, and the chunk comes again
    // when a buffer does.
    SubmitBuffer(c);
    c.paused = true;
    c.pausedAt = Clock::now();
    return CURL_WRITEFUNC_PAUSE;
  }
  c.pos += static_cast<std::int64_t>(take);
  attempt_.planner->Advance(c.piece, static_cast<std::int64_t>(take));
  c.bytesThisRequest += static_cast<std::int64_t>(take);
  bytesCounter_ += static_cast<std::int64_t>(take);
  if (take < size) {
    if (c.pos >= c.answerEnd)
      Trace("task %u: conn %d answer runs past its range", id_, c.id());
    c.verdict = Verdict::ReachedEnd;  // the rest belongs to another piece, or to none
    SubmitBuffer(c);
  }
  return take;
}

void Task::OnTransferDone(Connection& c, CURLcode code) {
  Trace("task %u: conn %d done, curl %d, http %ld, verdict %d, piece %d, %lld bytes", id_, c.id(),
        static_cast<int>(code), c.ResponseCode(), static_cast<int>(c.verdict), c.piece,
        static_cast<long long>(c.bytesThisRequest));
  if (c.inMulti)
    curl_multi_remove_handle(ctx_.multi, c.easy());
  c.inMulti = false;
  MaybeInjectFault(ctx_.config, "done");
  if (!c.validated && code == CURLE_OK && !c.request().infoOnly) {
    c.validated = true;
    c.verdict = Validate(c);
  }
  RequestEnding e;
  e.verdict = c.verdict;
  e.transportOk = code == CURLE_OK;
  e.infoOnly = c.request().infoOnly;
  e.probe = c.request().probe;
  e.hasPiece = c.piece >= 0 && attempt_.planner;
  e.planComplete = attempt_.planner && attempt_.planner->Complete();
  if (e.hasPiece) {
    const auto& p = attempt_.planner->piece(c.piece);
    e.pieceDone = p.cursor >= p.end;
  }
  e.sizeKnown = known_.size >= 0;
  e.askedAll = e.sizeKnown && c.pos >= c.answerEnd;
  Act(DecideRequestEnd(e), c, code);
}

void Task::Act(RequestAction action, Connection& c, CURLcode code) {
  switch (action) {
    case RequestAction::Redirect:
      return FollowRedirect(c);
    case RequestAction::StartOver:
      // A later answer disagreed with the first about the version (mirrors
      // behind one name, or a file being replaced): from now on one
      // connection, so an attempt's bytes come from one answer.
      if (!c.request().probe)
        attempt_.oneVersionOnly = true;
      return RestartFresh();
    case RequestAction::RetryFirst:
      probeForm_ = std::max(probeForm_, c.verdict == Verdict::RetryNoRange ? ProbeForm::NoRange
                                                                           : ProbeForm::ToTheEnd);
      RemoveConnection(c);  // the probe goes again from Tick
      attempt_.nextConnectAt = Clock::now();
      return;
    case RequestAction::Blocked:
      RemoveConnection(c);
      if (IsRunning(state_))
        Fail(XL_ERROR_INTERNAL);  // data arrived with nowhere to go: never hang
      return;
    case RequestAction::InternalError:
      return OnInternalError("a libcurl callback failed");
    case RequestAction::LearnFtpInfo:
      LearnFtpInfo(c);
      RemoveConnection(c);
      attempt_.failures = 0;
      return;
    case RequestAction::Failure:
      return HandleFailure(c, code);
    case RequestAction::Finished:
      RemoveConnection(c);
      return MaybeFinalize();
    case RequestAction::EndOfBody:
      attempt_.planner->EndOfBody(c.piece);
      known_.size = attempt_.planner->total();
      break;
    case RequestAction::NextChunk:
    case RequestAction::NextPiece:
      break;
  }
  SubmitBuffer(c);
  attempt_.failures = 0;
  if (IsRunning(state_) && (int)connections_.size() <= WantedConnections() &&
      Clock::now() >= attempt_.nextConnectAt && ArmForNextPiece(c, true)) {
    AddToMulti(c);
  } else {
    RemoveConnection(c);
  }
  MaybeFinalize();
}

void Task::FollowRedirect(Connection& c) {
  const std::string target = c.RedirectUrl();
  Request r = c.request();
  switch (CheckRedirect(r.url, target, r.redirects)) {
    case RedirectVerdict::Follow:
      break;
    case RedirectVerdict::TooMany:
      return Fail(XL_ERROR_TOO_MANY_REDIRECTS);
    case RedirectVerdict::Unsupported:
      return Fail(XL_ERROR_UNSUPPORTED_SCHEME);
    case RedirectVerdict::Downgrade:
      return Fail(XL_ERROR_INSECURE_REDIRECT);
  }
  Trace("task %u: conn %d redirected to %s", id_, c.id(), WithoutCredentials(target).c_str());
  const int piece = c.piece;
  r.url = target;
  ++r.redirects;
  ArmRequest(c, std::move(r));
  c.piece = piece;
  AddToMulti(c);
}

void Task::HandleFailure(Connection& c, CURLcode code) {
  auto now = Clock::now();
  const long status = c.ResponseCode();
  AttemptOutcome o;
  o.curlCode = code;
  if (c.verdict == Verdict::HttpError) {
    o.curlCode = CURLE_OK;
    o.httpStatus = status;
    o.retryAfter = ParseRetryAfter(c.headers().retryAfter, std::time(nullptr));
  } else if (c.verdict == Verdict::BadRange) {
    o.badRange = true;
  } else if (c.verdict == Verdict::HeadersTooLarge || c.HeadersCutShort(code)) {
    o.headersTooLarge = true;
  } else if (code == CURLE_OK || c.verdict == Verdict::ReachedEnd) {
    o.curlCode = CURLE_PARTIAL_FILE;  // the body ended before its piece did
  }
  o.bytesGained = attempt_.rangeOk ? c.bytesThisRequest : 0;  // without ranges it is thrown away
  if (status > 0)
    lastHttpStatus_ = status;
  if (MadeProgress(o, ctx_.config.retry))
    attempt_.failures = 0;
  const bool wasProbe = state_ == TaskState::Probing;
  RemoveConnection(c);

  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  RetryDecision d = DecideRetry(o, attempt_.failures, ctx_.config.retry, jitter(ctx_.rng));
  if (!d.retry) {
    Fail(d.errorCode);
    return;
  }
  ++attempt_.failures;
  ++retries_;
  attempt_.nextConnectAt = std::max(attempt_.nextConnectAt, now + d.delay);
  if (d.lowerConnections && now >= attempt_.holdLimitUntil) {
    // Halve what the host gets, once per backoff period: answers that
    // arrive together count as one complaint.
    auto it = ctx_.hostLimits.try_emplace(Host(), ctx_.config.maxConnections).first;
    it->second = std::max(1, it->second / 2);
    attempt_.holdLimitUntil = now + d.delay;
  }
  // A probe that failed goes again from Tick.
  if (!wasProbe && !attempt_.rangeOk) {
    // Without ranges the only way to continue is from the first byte.
    StopConnections(false);
    if (file_)
      ctx_.writer.Truncate(id_, file_);
    known_.finished = {};
    attempt_.planner.reset();
    Enter(TaskState::Probing);
  }
  Publish(now, true);
}

void Task::RestartFresh() {
  Trace("task %u: start over", id_);
  StopConnections(false);
  if (++attempt_.restarts > kMaxRestarts) {
    Fail(XL_ERROR_UNSTABLE_FILE);
    return;
  }
  if (file_)
    ctx_.writer.Truncate(id_, file_);
  known_ = {};
  attempt_.planner.reset();
  attempt_.rangeOk = false;
  resumedSize_ = 0;
  Enter(TaskState::Probing);
  attempt_.nextConnectAt = Clock::now();
}

void Task::MaybeFinalize() {
  if (state_ != TaskState::Transferring || !attempt_.planner || !attempt_.planner->Complete())
    return;
  if (!connections_.empty())
    return;  // a shortened piece still has to report
  Enter(TaskState::Finalizing);
  ctx_.writer.Finalize(id_, file_, known_.size, params_.overwrite);
}

void Task::CheckpointSoon() {
  // A program that pauses and resumes in a tight loop must not queue a sync
  // per call: one waiting in the writer's queue is enough, and the next
  // follows as soon as it is saved.
  if (file_ && file_->checkpointsQueued() > 0)
    checkpointOwed_ = true;
  else
    Checkpoint();
}

void Task::Checkpoint(bool abandon) {
  checkpointOwed_ = false;
  attempt_.lastCheckpoint = Clock::now();
  if (!file_)
    return;
  // Not resumable (no size or validator): the record still marks the file
  // as this link's, so the next run restarts it in place.
  const bool resumable = known_.size >= 0 && !Validator().empty();
  ctx_.writer.Checkpoint(id_, file_, RecordOfKnown(), resumable, abandon);
}

void Task::Fail(std::int32_t code) {
  Trace("task %u: failed with %d", id_, code);
  MaybeInjectFault(ctx_.config, "fail");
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
  if (checkpointOwed_)
    Checkpoint();  // no later tick will pay it
}

void Task::OnWriterEvent(const WriterEvent& e) {
  switch (e.kind) {
    case WriterEvent::Kind::WriteFailed:
      // Paused or finishing too: a file that takes no more data ends the
      // task now (unless the file went to another task meanwhile).
      if (file_ && (IsRunning(state_) || state_ == TaskState::Paused))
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
  if (file_ && file_->error() != 0 && (IsRunning(state_) || state_ == TaskState::Paused))
    Fail(file_->errorCode());
  if (checkpointOwed_ && file_ && file_->checkpointsQueued() == 0)
    Checkpoint();
  if (IsRunning(state_)) {
    MaybeInjectFault(ctx_.config, "tick");
    // Probing with no request in flight: the first request goes (again).
    if (state_ == TaskState::Probing && connections_.empty() && now >= attempt_.nextConnectAt)
      BeginProbe();
    if (state_ == TaskState::Transferring && attempt_.planner) {
      const int wanted = WantedConnections();
      while (static_cast<int>(connections_.size()) < wanted && now >= attempt_.nextConnectAt) {
        Connection& c = NewConnection();
        if (!ArmForNextPiece(c, false)) {
          connections_.pop_back();
          break;
        }
        AddToMulti(c);
      }
      MaybeFinalize();
    }
    if (attempt_.probeHeld) {
      attempt_.probeHeld = false;
      ResumePaused();
    }
    if (now - lastSample_ >= milliseconds(200)) {
      speed_.Sample(Ms(now), bytesCounter_);
      lastSample_ = now;
    }
    if (state_ == TaskState::Transferring &&
        now - attempt_.lastCheckpoint >= ctx_.config.checkpointInterval) {
      // None while the last is still queued: a disk slower than the interval
      // must not gather a backlog of syncs that starves the writes behind it.
      if (file_ && file_->checkpointsQueued() > 0)
        attempt_.lastCheckpoint = now;
      else
        Checkpoint();
    }
    WatchForIdle(now);
  }
  Publish(now, false);
}

void Task::WatchForIdle(Clock::time_point now) {
  // Running means a request in flight, a retry waiting for its time, or the
  // writer finishing the file; anything else is a fault of ours, and a
  // task must never hang on it.
  const bool inFlight = std::any_of(connections_.begin(), connections_.end(),
                                    [](const auto& c) { return c->inMulti; });
  if (!IsRunning(state_) || inFlight || state_ == TaskState::Finalizing ||
      now < attempt_.nextConnectAt) {
    attempt_.idleSince.reset();
    return;
  }
  if (!attempt_.idleSince)
    attempt_.idleSince = now;
  else if (now - *attempt_.idleSince > std::chrono::seconds(5))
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
  DropConnections();
  // The plan counted bytes of dropped buffers: the next start trusts only
  // what was known before this attempt.
  attempt_.planner.reset();
  state_ = TaskState::Failed;
  error_ = XL_ERROR_INTERNAL;
  try {
    std::lock_guard lock(snapshotMutex_);
    snapshot_.status = XL_STATUS_FAILED;
    snapshot_.errorCode = XL_ERROR_INTERNAL;
    snapshot_.speed = 0;
    snapshot_.connections = 0;
  } catch (...) {
  }
}

void Task::ResumePaused() {
  for (size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i]->paused)
      Unpause(*connections_[i]);
  }
}

void Task::CollectWaiting(std::vector<WaitingConnection>& out) {
  for (const auto& c : connections_) {
    if (c->paused)
      out.push_back({c->pausedAt, this, c->id()});
  }
}

void Task::Resume(int connection) {
  for (size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i]->id() == connection && connections_[i]->paused)
      return Unpause(*connections_[i]);
  }
}

bool Task::Busy() const {
  return !connections_.empty() || state_ == TaskState::Finalizing;
}

}  // namespace kavrin::engine
