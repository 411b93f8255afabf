#include "command_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::engine {
namespace {

using Kind = Command::Kind;

// What the loop would run, as "id:A" (add), "id:S" (start), "id:P" (stop).
std::vector<std::string> Drained(CommandQueue& q) {
  std::vector<std::string> out;
  for (const Command& c : q.Take()) {
    out.push_back(std::to_string(c.id) + ":" +
                  (c.kind == Kind::Add     ? "A"
                   : c.kind == Kind::Start ? "S"
                                           : "P"));
  }
  return out;
}

struct QueueCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, Kind>> posted;
  std::vector<std::string> run;
};

class CommandQueueTable : public ::testing::TestWithParam<QueueCase> {};

TEST_P(CommandQueueTable, KeepsWhatChangesTheOutcome) {
  CommandQueue q;
  for (auto [id, kind] : GetParam().posted)
    q.Post(id, {kind, nullptr});
  EXPECT_EQ(Drained(q), GetParam().run);
  EXPECT_TRUE(q.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandQueueTable,
    ::testing::Values(
        QueueCase{"AddThenStart", {{0, Kind::Add}, {0, Kind::Start}}, {"0:A", "0:S"}},
        QueueCase{
            "RepeatsDropped", {{0, Kind::Start}, {0, Kind::Start}, {0, Kind::Start}}, {"0:S"}},
        // Start then Stop leaves a failed task paused; Stop alone would not.
        QueueCase{
            "LastTwoOfAnAlternation",
            {{0, Kind::Stop}, {0, Kind::Start}, {0, Kind::Stop}, {0, Kind::Start}, {0, Kind::Stop}},
            {"0:S", "0:P"}},
        QueueCase{"StopsCollapseBeforeAStart",
                  {{0, Kind::Stop}, {0, Kind::Stop}, {0, Kind::Start}},
                  {"0:P", "0:S"}},
        QueueCase{
            "TasksInTheOrderFirstPosted",
            {{2, Kind::Start}, {0, Kind::Add}, {2, Kind::Stop}, {0, Kind::Start}, {1, Kind::Stop}},
            {"2:S", "2:P", "0:A", "0:S", "1:P"}}),
    [](const auto& info) { return std::string(info.param.name); });

// However fast calls come, the queue holds at most an add and two commands
// per task.
TEST(CommandQueue, StaysBoundedUnderAStorm) {
  CommandQueue q;
  for (std::uint32_t i = 0; i < 100000; ++i)
    q.Post(i % 3, {i % 2 ? Kind::Stop : Kind::Start, nullptr});
  EXPECT_LE(q.size(), 6u);
}

}  // namespace
}  // namespace kavrin::engine
