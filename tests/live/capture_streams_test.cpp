// The stream table's bounds: how many streams, how long idle, how many bytes waiting; each drops
// the least recently used streams first and never the one in use.
#include "live/capture_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/packet_accumulator.h"
#include "store/data_storage.h"

namespace korvane::live {
namespace {

// Every case gets a fresh table, runs its steps through use() in order, and then reads back which
// of the ports 1 to 4 are still held.
TEST(StreamTable, DropsTheLeastRecentlyUsedBeyondEachLimit) {
  struct Step {
    std::uint16_t port;
    std::int64_t at_ms;
    std::size_t push_bytes;  // left waiting in the stream's accumulator
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
    std::vector<std::uint16_t> kept;
  };
  // Both limits are inclusive: idle for 1000 ms stays and 1001 ms goes. In the waiting-bytes
  // cases, streams 1 and 2 hold 60 + 60 = 120 bytes, above 100, so stream 1 goes and the remaining
  // 60 fit.
  const std::vector<Case> cases = {
      {"three fit", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {1, 2, 3}},
      {"a fourth drops the least recently used",
       {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}, {4, 0, 0}},
       {1, 3, 4}},
      {"idle for the limit stays", {{1, 0, 0}, {2, 1000, 0}}, {1, 2}},
      {"idle for longer goes", {{1, 0, 0}, {2, 1001, 0}}, {2}},
      {"the stream in use stays however long it was idle", {{1, 0, 0}, {1, 5000, 0}}, {1}},
      {"too many bytes waiting drop the oldest", {{1, 0, 60}, {2, 0, 60}, {3, 0, 0}}, {2, 3}},
      {"also for a stream used again", {{1, 0, 60}, {2, 0, 60}, {2, 0, 0}}, {2}},
      {"the stream in use stays whatever it holds", {{1, 0, 150}, {1, 0, 0}}, {1}},
      {"a new stream drops a full one", {{1, 0, 150}, {2, 0, 0}}, {2}},
  };
  const auto store = store::new_data_storage();
  const auto make = [&store] {
    return StreamState{decode::PacketAccumulator{},
                       decode::new_stream_processor(store, i18n::SkillNames{}, i18n::NpcTable{})};
  };
  for (const Case& c : cases) {
    StreamTable table(StreamLimits{.streams = 3, .idle_ms = 1000, .waiting_bytes = 100});
    for (const Step& step : c.steps) {
      // The bytes are pushed after use() has returned, so an excess shows up at the next use() at
      // the earliest. That is why the byte cases end with a step that pushes nothing.
      StreamState& stream = table.use(make_stream_key(step.port, 7777), step.at_ms, make);
      const std::vector<std::uint8_t> bytes(step.push_bytes, 0xEE);
      decode::accumulator_push(stream.accumulator, bytes);
    }
    // Ports are probed in ascending order, so the kept lists must be ascending too. The size check
    // below would expose an entry outside the probed keys.
    std::vector<std::uint16_t> kept;
    for (std::uint16_t port = 1; port <= 4; ++port) {
      if (table.contains(make_stream_key(port, 7777))) kept.push_back(port);
    }
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(table.size(), c.kept.size()) << c.what;
  }
}

}  // namespace
}  // namespace korvane::live
