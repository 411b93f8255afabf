// How a task takes its answers: checking each against what is known of the
// file, taking its body, and acting on how each request ended (next chunk,
// redirect, retry, start over, failure).
#include <algorithm>
#include <ctime>

#include "request_end.h"
#include "response_checks.h"
#include "retry_policy.h"
#include "task.h"
#include "trace.h"
#include "url_parts.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

// Starts over after the remote file changed, before the task gives up.
constexpr int kMaxRestarts = 4;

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

Asked AskedOf(const Request& r) {
  return {r.start, r.endInclusive, r.sendRange};
}

}  // namespace

KnownFile Task::Facts() const {
  KnownFile k;
  k.size = hold_.facts.size;
  k.validators = {hold_.facts.etag, hold_.facts.lastModified};
  k.resuming = !hold_.facts.finished.ranges().empty();
  return k;
}

Verdict Task::Validate(Connection& c) {
  if (IsFtp())
    return Verdict::None;  // FTP has no range header to check; REST sets the start
  const Answer answer = AnswerOf(c);
  progress_.SawStatus(answer.status);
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
  hold_.facts.size = p.size;
  attempt_->rangeOk = p.ranges;
  hold_.facts.rangesShown = p.ranges || c.headers().acceptRanges;
  hold_.facts.etag = answer.validators.etag;
  hold_.facts.lastModified = answer.validators.lastModified;
  hold_.facts.finalUrl = c.EffectiveUrl();
  StartPlanner();
  Enter(TaskState::Transferring);
  if (attempt_->planner->Complete())
    return Verdict::None;  // an empty file: nothing to receive
  auto piece = attempt_->planner->Assign(c.id(), [](int) { return 0.0; });
  if (!piece || attempt_->planner->piece(*piece).cursor != req.start)
    return Verdict::BadRange;
  // A range answer brings what was asked; any other brings the whole body.
  attempt_->planner->MarkRequested(*piece, attempt_->rangeOk && req.endInclusive >= 0
                                               ? req.endInclusive + 1
                                               : attempt_->planner->piece(*piece).end);
  c.piece = *piece;  // its bytes run from req.start, where the request began
  Publish(Clock::now(), true);
  return Verdict::None;
}

void Task::LearnFtpInfo(Connection& c) {
  std::int64_t size = c.ContentLength();
  const std::int64_t when = c.FileTime();
  std::string modified = when >= 0 ? std::to_string(when) : "";
  if (!hold_.facts.finished.ranges().empty() &&
      (size != hold_.facts.size || modified.empty() || modified != hold_.facts.lastModified)) {
    DiscardPartial(false);
  }
  hold_.facts.size = size;
  hold_.facts.lastModified = modified;
  hold_.facts.etag.clear();
  hold_.facts.finalUrl = c.EffectiveUrl();
  attempt_->rangeOk = size >= 0;
  StartPlanner();
  Enter(TaskState::Transferring);
  Publish(Clock::now(), true);
}

std::size_t Task::OnBody(Connection& c, const char* data, std::size_t size) {
  if (c.request().infoOnly)
    return size;  // FTP size and time lines, not file data
  if (!c.validated()) {
    ctx_.config.fault->ThrowIfFires("body");
    c.Validated(Validate(c));
    if (c.verdict() == Verdict::None && c.request().probe && WantedConnections() > 1) {
      // Hold the first connection for a moment so the others start now:
      // left alone, the transport would read a fast server dry in one go.
      c.Hold(Clock::now());
      attempt_->probeHeld = true;
      return kPauseBody;
    }
  }
  if (c.verdict() != Verdict::None || c.piece < 0 || !attempt_->planner || !hold_.file()) {
    if (c.verdict() == Verdict::None)
      c.SetVerdict(Verdict::Blocked);
    return 0;
  }
  const BodyTaken t = attempt_->TakeBody(c, data, size, write_);
  if (t.paused)
    return kPauseBody;
  progress_.Count(static_cast<std::int64_t>(t.taken));
  if (t.reachedEnd)
    c.SetVerdict(Verdict::ReachedEnd);
  return t.taken;
}

void Task::OnTransferDone(Connection& c, TransferResult result) {
  Trace("task %u: conn %d done, result %d, http %ld, verdict %d, piece %d, %lld bytes", id_, c.id(),
        static_cast<int>(result), c.ResponseCode(), static_cast<int>(c.verdict()), c.piece,
        static_cast<long long>(c.bytesThisRequest()));
  ctx_.transport.Stop(c);
  ctx_.config.fault->ThrowIfFires("done");
  if (!c.validated() && result == TransferResult::Ok && !c.request().infoOnly)
    c.Validated(Validate(c));
  RequestEnding e;
  e.verdict = c.verdict();
  e.transportOk = result == TransferResult::Ok;
  e.infoOnly = c.request().infoOnly;
  e.probe = c.request().probe;
  e.hasPiece = c.piece >= 0 && attempt_->planner;
  e.planComplete = attempt_->planner && attempt_->planner->Complete();
  if (e.hasPiece) {
    const auto& p = attempt_->planner->piece(c.piece);
    e.pieceDone = p.cursor >= p.end;
  }
  e.sizeKnown = hold_.facts.size >= 0;
  e.askedAll = e.sizeKnown && c.pos() >= c.answerEnd();
  Act(DecideRequestEnd(e), c, result);
}

void Task::Act(RequestAction action, Connection& c, TransferResult result) {
  switch (action) {
    case RequestAction::Redirect:
      return FollowRedirect(c);
    case RequestAction::StartOver:
      // A later answer disagreed with the first about the version (mirrors
      // behind one name, or a file being replaced): from now on one
      // connection, so an attempt's bytes come from one answer.
      if (!c.request().probe)
        attempt_->oneVersionOnly = true;
      return RestartFresh();
    case RequestAction::RetryFirst:
      probeForm_ = std::max(probeForm_, c.verdict() == Verdict::RetryNoRange ? ProbeForm::NoRange
                                                                             : ProbeForm::ToTheEnd);
      RemoveConnection(c);  // the probe goes again from Tick
      attempt_->nextConnectAt = Clock::now();
      return;
    case RequestAction::Blocked:
      RemoveConnection(c);
      if (IsRunning(state_))
        Fail(XL_ERROR_INTERNAL);  // data arrived with nowhere to go: never hang
      return;
    case RequestAction::InternalError:
      return OnInternalError("a transport callback failed");
    case RequestAction::LearnFtpInfo:
      LearnFtpInfo(c);
      RemoveConnection(c);
      attempt_->failures = 0;
      return;
    case RequestAction::Failure:
      return HandleFailure(c, result);
    case RequestAction::Finished:
      RemoveConnection(c);
      return MaybeFinalize();
    case RequestAction::EndOfBody:
      attempt_->planner->EndOfBody(c.piece);
      hold_.facts.size = attempt_->planner->total();
      break;
    case RequestAction::NextChunk:
    case RequestAction::NextPiece:
      break;
  }
  SubmitBuffer(c);
  attempt_->failures = 0;
  if (IsRunning(state_) && static_cast<int>(attempt_->connectionCount()) <= WantedConnections() &&
      Clock::now() >= attempt_->nextConnectAt &&
      attempt_->ArmForNextPiece(c, true, Basis(), write_)) {
    attempt_->Start(c);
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
  r.url = target;
  ++r.redirects;
  // An FTP server greets a connection no request will use.
  if (const auto scheme = SchemeOf(target); !scheme || !scheme->starts_with("http"))
    r.warmConnections = 0;
  attempt_->Arm(c, std::move(r), Basis());  // the piece it carries stays its own
  attempt_->Start(c);
}

void Task::HandleFailure(Connection& c, TransferResult result) {
  auto now = Clock::now();
  const long status = c.ResponseCode();
  AttemptOutcome o;
  o.transfer = result;
  if (c.verdict() == Verdict::HttpError) {
    o.transfer = TransferResult::Ok;
    o.httpStatus = status;
    o.retryAfter = ParseRetryAfter(c.headers().retryAfter, std::time(nullptr));
  } else if (c.verdict() == Verdict::BadRange) {
    o.badRange = true;
  } else if (c.verdict() == Verdict::HeadersTooLarge || c.HeadersCutShort(result)) {
    o.headersTooLarge = true;
  } else if (result == TransferResult::Ok || c.verdict() == Verdict::ReachedEnd) {
    o.transfer = TransferResult::BodyCut;  // the body ended before its piece did
  }
  o.bytesGained = attempt_->rangeOk ? c.bytesThisRequest() : 0;  // without ranges it is thrown away
  if (status > 0)
    progress_.SawStatus(status);
  if (MadeProgress(o, ctx_.config.retry))
    attempt_->failures = 0;
  const bool wasProbe = state_ == TaskState::Probing;
  RemoveConnection(c);

  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  RetryDecision d = DecideRetry(o, attempt_->failures, ctx_.config.retry, jitter(ctx_.rng));
  if (!d.retry) {
    Fail(d.errorCode);
    return;
  }
  ++attempt_->failures;
  progress_.Retried();
  attempt_->nextConnectAt = std::max(attempt_->nextConnectAt, now + d.delay);
  if (d.lowerConnections && now >= attempt_->holdLimitUntil) {
    // Halve what the host gets, once per backoff period: answers that
    // arrive together count as one complaint.
    auto it = ctx_.hostLimits.try_emplace(Host(), ctx_.config.maxConnections).first;
    it->second = std::max(1, it->second / 2);
    attempt_->holdLimitUntil = now + d.delay;
  }
  // A probe that failed goes again from Tick.
  if (!wasProbe && !attempt_->rangeOk) {
    // Without ranges the only way to continue is from the first byte.
    StopConnections(false);
    DiscardPartial(false);
    Enter(TaskState::Probing);
  }
  Publish(now, true);
}

void Task::RestartFresh() {
  Trace("task %u: start over", id_);
  StopConnections(false);
  if (++attempt_->restarts > kMaxRestarts) {
    Fail(XL_ERROR_UNSTABLE_FILE);
    return;
  }
  DiscardPartial(true);
  attempt_->rangeOk = false;
  Enter(TaskState::Probing);
  attempt_->nextConnectAt = Clock::now();
}

}  // namespace kavrin::engine
