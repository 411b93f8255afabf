// Bytes the server sends per byte of the file: a piece another connection
// takes over must not be cut in the middle of an answer, or everything the
// server already pushed into the socket buffers is thrown away. The scripted
// server counts the body bytes its sockets took; the ratio is checked, never
// a time.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace kavrin::test {
namespace {

constexpr std::size_t MiB = 1 << 20;

struct ServedCase {
  const char* name;
  std::size_t size;
  std::int64_t bytesPerSecond;  // per connection; 0: as fast as loopback goes
};

void PrintTo(const ServedCase& c, std::ostream* os) {
  *os << c.name;
}

class ServedBytes : public EngineTest, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(ServedBytes, NoMoreThanFivePercentOverTheFileSize) {
  const auto& c = GetParam();
  const std::string body = RandomBytes(c.size, 90);
  Behaviour b;
  b.bytesPerSecond = c.bytesPerSecond;
  server_.Put("/f.bin", body, b);
  Info info = WaitForEnd(Start(Options("/f.bin")), std::chrono::seconds(120));
  ASSERT_EQ(info.status, XL_STATUS_COMPLETE) << "error " << info.error;
  EXPECT_EQ(Sha256OfFile(dir_ / "file.bin"), Sha256(body));
  const auto requests = server_.Requests();
  EXPECT_GE(requests.size(), 8u);  // the file was shared among connections
  const double served = static_cast<double>(server_.BytesSent()) / static_cast<double>(c.size);
  EXPECT_GE(served, 1.0);
  EXPECT_LE(served, 1.05) << requests.size() << " requests";
}

INSTANTIATE_TEST_SUITE_P(Table, ServedBytes,
                         ::testing::Values(ServedCase{"OpenLink", 48 * MiB, 0},
                                           // Equal connections that finish together: the end game
                                           // takes over pieces while their answers are in flight.
                                           ServedCase{"CappedConnections", 24 * MiB, 4 * MiB}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrin::test
