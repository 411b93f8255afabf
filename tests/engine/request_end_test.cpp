/*
 * Checks the decision taken when a request ends. Small builders fill a RequestEnding with the
 * verdict on the answer, the state of the transport and how much of the chunk or piece has
 * arrived; each table row pairs one such ending with the action that DecideRequestEnd must return.
 * What has arrived counts for more than how the transfer ended.
 */
#include "request_end.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::engine {
namespace {

using A = RequestAction;

struct EndCase {
  const char* name;
  RequestEnding ending;
  RequestAction action;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class RequestEndTable : public ::testing::TestWithParam<EndCase> {};

TEST_P(RequestEndTable, Decides) {
  // Compared as int so that a mismatch prints two numbers.
  EXPECT_EQ(static_cast<int>(DecideRequestEnd(GetParam().ending)),
            static_cast<int>(GetParam().action));
}

// A chunk of a piece of a file of known size, cut short or whole.
RequestEnding Chunk(Verdict v, bool ok, bool askedAll, bool pieceDone = false) {
  // The flags askedAll (the requested chunk is there) and pieceDone (the whole piece is there) are
  // set independently, because a piece can be complete while its last request was not filled.
  RequestEnding e;
  e.verdict = v;
  e.transportOk = ok;
  e.hasPiece = true;
  e.sizeKnown = true;
  e.askedAll = askedAll;
  e.pieceDone = pieceDone;
  return e;
}

// Without a size nothing can tell whether all bytes came, so askedAll stays false and only the
// state of the transport separates the end of the body from a cut.
RequestEnding Unsized(Verdict v, bool ok) {
  RequestEnding e = Chunk(v, ok, false);
  e.sizeKnown = false;
  return e;
}

RequestEnding Answer(Verdict v, bool ok = true) {
  RequestEnding e;
  e.verdict = v;
  e.transportOk = ok;
  return e;
}

RequestEnding FtpInfo(bool ok) {
  RequestEnding e;
  e.infoOnly = true;
  e.transportOk = ok;
  return e;
}

// No piece is set here, so a request that ended well is judged by planComplete: true means there
// is nothing left to fetch, as with an empty file.
RequestEnding NoPiece(bool planComplete, bool ok, Verdict v = Verdict::None) {
  RequestEnding e = Answer(v, ok);
  e.planComplete = planComplete;
  return e;
}

// The same ending, ReachedEnd with a failed transport, gives three results: NextChunk if all that
// was asked for arrived, NextPiece if the piece is done, Failure if neither holds. When both hold,
// as in PieceDone, the piece wins. GoogleTest builds test names from the row names, so these must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestEndTable,
    ::testing::Values(
        EndCase{"ChunkWhole", Chunk(Verdict::None, true, true), A::NextChunk},
        EndCase{"ChunkRanOnAndWasCut", Chunk(Verdict::ReachedEnd, false, true), A::NextChunk},
        EndCase{"ChunkAllThereTransportComplained", Chunk(Verdict::None, false, true),
                A::NextChunk},
        EndCase{"PieceDone", Chunk(Verdict::None, true, true, true), A::NextPiece},
        EndCase{"PieceShortenedByASteal", Chunk(Verdict::ReachedEnd, false, false, true),
                A::NextPiece},
        EndCase{"PieceDoneTransportComplained", Chunk(Verdict::None, false, false, true),
                A::NextPiece},
        EndCase{"BodyEndedEarly", Chunk(Verdict::None, true, false), A::Failure},
        EndCase{"Reset", Chunk(Verdict::None, false, false), A::Failure},
        EndCase{"ReachedEndShortOfBoth", Chunk(Verdict::ReachedEnd, false, false), A::Failure},
        EndCase{"UnsizedBodyEnded", Unsized(Verdict::None, true), A::EndOfBody},
        EndCase{"UnsizedBodyCut", Unsized(Verdict::None, false), A::Failure},
        EndCase{"HttpError", Chunk(Verdict::HttpError, true, false), A::Failure},
        EndCase{"BadRange", Chunk(Verdict::BadRange, false, false), A::Failure},
        EndCase{"HeadersTooLarge", Answer(Verdict::HeadersTooLarge, false), A::Failure},
        EndCase{"Redirect", Answer(Verdict::Redirect), A::Redirect},
        EndCase{"StartOver", Chunk(Verdict::StartOver, false, false), A::StartOver},
        EndCase{"RetryWithoutRange", Answer(Verdict::RetryNoRange, false), A::RetryFirst},
        EndCase{"RetryToTheEnd", Answer(Verdict::RetryOpenRange, false), A::RetryFirst},
        EndCase{"Blocked", Chunk(Verdict::Blocked, false, false), A::Blocked},
        EndCase{"CallbackFailed", Chunk(Verdict::Internal, false, false), A::InternalError},
        EndCase{"FtpInfo", FtpInfo(true), A::LearnFtpInfo},
        EndCase{"FtpInfoFailed", FtpInfo(false), A::Failure},
        EndCase{"EmptyFile", NoPiece(true, true), A::Finished},
        EndCase{"NoPlanYet", NoPiece(false, true), A::Failure},
        EndCase{"NoPieceTransportFailed", NoPiece(true, false), A::Failure},
        EndCase{"NoPieceHttpError", NoPiece(true, true, Verdict::HttpError), A::Failure}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrin::engine
