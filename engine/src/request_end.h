// What a task does when one of its requests ends: a pure decision from how
// the request ended to one action, so every outcome is a row of a table
// rather than a path through a scripted server.
#pragma once

#include "response_checks.h"

namespace kavrin::engine {

// How a request ended, as its connection and the plan saw it.
struct RequestEnding {
  Verdict verdict = Verdict::None;  // the answer's, after its checks
  bool transportOk = false;         // the transfer itself reported no error
  bool infoOnly = false;            // an FTP size and time request
  bool probe = false;               // the attempt's first request
  bool hasPiece = false;            // it carried a piece of a plan
  bool planComplete = false;        // the plan has every byte
  bool pieceDone = false;           // its piece has all its bytes
  bool askedAll = false;            // every byte of its bounded range arrived
  bool sizeKnown = false;           // the file's size is known
};

enum class RequestAction {
  NextChunk,      // its piece goes on: the connection asks for the next chunk
  NextPiece,      // its piece is done: the connection takes another
  EndOfBody,      // no size was given: the body's end is the file's end
  Finished,       // nothing was left for it: the file may be complete
  Redirect,       // the same connection asks the place the answer named
  RetryFirst,     // the first request asks again in another form
  StartOver,      // what is on disk cannot be continued
  LearnFtpInfo,   // an FTP file's size and time arrived
  Failure,        // retried or failed by the retry policy
  Blocked,        // data had nowhere to go: the task fails
  InternalError,  // the engine's own code failed on the answer
};

RequestAction DecideRequestEnd(const RequestEnding& e);

}  // namespace kavrin::engine
