// One download. Its state is split by lifetime: the parameters as given
// (fixed at creation), what the current attempt learned and holds
// (connections, planner, partial file), the progress snapshot the caller
// reads, and the result (one state, error code, final name). Every change of
// state goes through Enter, which runs what leaving and entering it take. All members but the
// snapshot belong to the transfer loop's thread; the snapshot is read from any thread under its own
// small mutex, so a query never waits for the transfer thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attempt.h"
#include "buffer_pool.h"
#include "connection.h"
#include "engine_config.h"
#include "engine_context.h"
#include "file_hold.h"
#include "file_writer.h"
#include "part_claims.h"
#include "range_set.h"
#include "request_end.h"
#include "response_checks.h"
#include "segment_planner.h"
#include "task_blocks.h"
#include "task_progress.h"
#include "task_state.h"

namespace kavrin::engine {

class Task;

class Task;
struct WaitingConnection {
  std::chrono::steady_clock::time_point since;
  Task* task;
  int connection;  // its id
};

class Task final : public ConnectionOwner {
 public:
  using Clock = std::chrono::steady_clock;

  Task(std::uint32_t id, TaskParams params, EngineContext& context);
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  std::uint32_t id() const { return id_; }

  // Any thread.
  TaskSnapshot Snapshot() const;

  // Transfer loop thread.
  void Start();
  void Stop();      // pause: keep the partial file and the plan
  void Shutdown();  // the engine ends: like Stop, without a status change
  void OnTransferDone(Connection& c, TransferResult result) override;
  // The task's own code failed: it ends failed with XL_ERROR_INTERNAL and
  // a trace line, whatever state it was in.
  void OnInternalError(const char* what) noexcept override;
  void OnWriterEvent(const WriterEvent& event);
  // What the search for this task's partial file found.
  void OnFileFound(FoundFile found);
  void Tick(Clock::time_point now);
  void ResumePaused();  // continues every connection of this task that waited
  // Connections waiting for a free buffer, each with when it began to wait.
  void CollectWaiting(std::vector<WaitingConnection>& out);
  void Resume(int connection);
  // When this task next needs a Tick, after the one at now; none until an
  // event (data, a command, the writer's or a search's result) wakes the loop.
  std::optional<Clock::time_point> NextDue(Clock::time_point now) const;
  std::size_t OnBody(Connection& c, const char* data, std::size_t size) override;

 private:
  // Leaving a running state ends the attempt's requests; entering failed
  // checkpoints, abandons and releases the file; entering paused
  // checkpoints; entering complete releases the file. error: the code the
  // task reports from now on.
  void Enter(TaskState next, std::int32_t error = 0);
  void Publish(Clock::time_point now, bool force);
  void Fail(std::int32_t code);
  // A newer task for the same partial file (link empty: any link) takes it
  // over when this one is not busy with it; this one finds its file anew
  // when started.
  std::optional<PartHandover> HandOver(const std::string& link);

  bool PrepareUrl();
  FileTarget Target() const;
  // The rest of a start, once the partial file is held.
  void BeginAttempt();
  std::string Validator() const;
  void BeginProbe();
  void RestartFresh();
  void StopConnections(bool keepData);
  void RemoveConnection(Connection& c);
  // What every request of this task carries now.
  RequestBasis Basis() const;
  KnownFile Facts() const;
  Verdict Validate(Connection& c);
  Verdict ValidateProbe(Connection& c, const Answer& answer);
  // Carries out what DecideRequestEnd chose for c's request.
  void Act(RequestAction action, Connection& c, TransferResult result);
  // A 3xx: the same connection asks the new place, or the task fails.
  void FollowRedirect(Connection& c);
  void LearnFtpInfo(Connection& c);
  void StartPlanner();
  // c's batch so far goes to the writer.
  void SubmitBuffer(Connection& c);
  void WriteBatch(Buffer b);
  void HandleFailure(Connection& c, TransferResult result);
  void MaybeFinalize();
  // hold_'s checkpoint, stamped for the periodic one.
  void Checkpoint(bool abandon = false);
  // Everything on disk thrown away: the file emptied, the plan and the
  // resumed count gone; forgetFacts also forgets size and validators.
  void DiscardPartial(bool forgetFacts);
  int WantedConnections() const;
  // What the engine and the host allow, whatever the file allows.
  int ConnectionLimit() const;
  void WatchForIdle(Clock::time_point now);
  std::string Host() const;
  bool IsFtp() const;

  const std::uint32_t id_;
  const TaskParams params_;
  EngineContext& ctx_;
  // Parameters in the form the transport takes them.
  std::string url_;
  std::string referer_;
  std::string cookie_;

  // What the file is and where it lives: kept from one attempt to the next.
  FileHold hold_;
  // How the first request asks; it only ever moves down the list.
  enum class ProbeForm {
    FirstChunk,  // a bounded range
    ToTheEnd,    // a first chunk hid the size: the range runs to the end
    NoRange,     // the server fails range probes: no range at all
  };
  ProbeForm probeForm_ = ProbeForm::FirstChunk;
  // One run from Start to pause, failure or the end; Start makes a new one,
  // and the last one's destructor drops whatever it still held. The plan
  // stays after a pause, so a paused task still shows its pieces.
  std::unique_ptr<Attempt> attempt_;
  BodySink::Submit write_;  // batches to the partial file

  // Progress as the caller sees it, summed over attempts.
  TaskProgress progress_;

  // Result.
  TaskState state_ = TaskState::Created;
  std::int32_t error_ = 0;
  std::u16string finalName_;
};

}  // namespace kavrin::engine
