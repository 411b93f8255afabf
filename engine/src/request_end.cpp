#include "request_end.h"

namespace kavrin::engine {

RequestAction DecideRequestEnd(const RequestEnding& e) {
  switch (e.verdict) {
    case Verdict::Redirect:
      return RequestAction::Redirect;
    case Verdict::StartOver:
      return RequestAction::StartOver;
    case Verdict::RetryNoRange:
    case Verdict::RetryOpenRange:
      return RequestAction::RetryFirst;
    case Verdict::Blocked:
      return RequestAction::Blocked;
    case Verdict::Internal:
      return RequestAction::InternalError;
    default:
      break;
  }
  if (e.infoOnly)
    return e.transportOk ? RequestAction::LearnFtpInfo : RequestAction::Failure;
  if (!e.hasPiece) {
    // A request that found the plan complete (an empty file) ends it.
    const bool clean = e.verdict == Verdict::None && e.transportOk;
    return clean && e.planComplete ? RequestAction::Finished : RequestAction::Failure;
  }
  // A piece whose bytes all arrived is done, and so is a chunk, even when
  // the transfer complains about an answer that ran on past them.
  const bool ended = e.verdict == Verdict::ReachedEnd ||
                     (e.verdict == Verdict::None && (e.transportOk || e.pieceDone || e.askedAll));
  if (!ended)
    return RequestAction::Failure;
  if (e.pieceDone)
    return RequestAction::NextPiece;
  if (e.askedAll)
    return RequestAction::NextChunk;
  // The body ended before its piece: only a file of unknown size ends so.
  if (e.sizeKnown || !e.transportOk)
    return RequestAction::Failure;
  return RequestAction::EndOfBody;
}

}  // namespace kavrin::engine
