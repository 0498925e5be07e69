// The dispatcher's tables stay bounded before a lock, whatever other hosts send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/capture_dispatcher.h"
#include "live/capture_dispatcher_rig.h"

namespace korvane::live::dispatcher_test {
namespace {

// Other connections, each with one marker packet: 1000 + i to 2000 + i.
void send_other_streams(DispatcherRig& rig, std::int64_t t, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    rig.send_at(t, packet(static_cast<std::uint16_t>(1000 + i),
                          static_cast<std::uint16_t>(2000 + i), marker_frame(), "Ethernet"));
  }
}

TEST(CaptureDispatcherBounds, TheSixtyFifthUnlockedStreamDropsTheLeastRecentlyUsed) {
  struct Case {
    std::string name;
    int others_before_touch;  // new streams after the head, before the watched one is used again
    int others_after_touch;   // new streams after that
    bool kept;
  };
  const std::vector<Case> cases = {
      {"63 others: all fit", 63, 0, true},
      {"64 others: the oldest goes", 64, 0, false},
      {"used again after one other: that one goes instead", 1, 63, true},
      {"used again, then 64 others", 1, 64, false},
  };
  const std::vector<Bytes> parts = split_hp_frame();
  for (const Case& c : cases) {
    DispatcherRig rig;
    // Distinct devices keep the detector from locking onto anything.
    rig.send_at(kT0, from_server(parts[0], "Ethernet"));
    send_other_streams(rig, kT0, 0, c.others_before_touch);
    if (c.others_after_touch > 0) {
      rig.send_at(kT0, from_server(parts[1], "Ethernet"));
      send_other_streams(rig, kT0, c.others_before_touch, c.others_after_touch);
    }
    EXPECT_LE(rig.dispatcher().streams().size(), kUnlockedStreamLimit) << c.name;
    EXPECT_EQ(rig.dispatcher().streams().contains(make_stream_key(kServerPort, kClientPort)),
              c.kept)
        << c.name;
    // The rest of the frame completes it only in the stream that kept the start.
    if (c.others_after_touch == 0) rig.send_at(kT0, from_server(parts[1], "Ethernet"));
    rig.send_at(kT0, from_server(parts[2], "Ethernet"));
    EXPECT_EQ(rig.store->get_max_hp(1285).has_value(), c.kept) << c.name;
    EXPECT_FALSE(rig.detector->locked_port()) << c.name;
  }
}

TEST(CaptureDispatcherBounds, PairCountsIdleForMoreThan3000MsAreForgotten) {
  struct Case {
    std::string name;
    std::int64_t idle;
    bool forgotten;
  };
  const std::vector<Case> cases = {
      {"idle 3000 ms", 3'000, false},
      {"idle 3001 ms", 3'001, true},
  };
  const StreamKey watched = make_stream_key(kServerPort, kClientPort);
  for (const Case& c : cases) {
    DispatcherRig rig;
    rig.send_markers(kT0, 3, 0, kServerPort, kClientPort, "Ethernet");
    ASSERT_EQ(rig.dispatcher().pair_counts().find(watched)->count, 3u) << c.name;
    rig.send_markers(kT0 + c.idle, 1, 0, 1000, 2000, "Ethernet");
    EXPECT_EQ(!rig.dispatcher().pair_counts().find(watched), c.forgotten) << c.name;
    EXPECT_EQ(rig.dispatcher().pair_counts().size(), c.forgotten ? 1u : 2u) << c.name;
    // Either way the next marker packet of the connection counts as it would have.
    rig.send_markers(kT0 + c.idle, 1, 0, kServerPort, kClientPort, "Ethernet");
    EXPECT_EQ(rig.dispatcher().pair_counts().find(watched)->count, c.forgotten ? 1u : 4u) << c.name;
  }
}

TEST(CaptureDispatcherBounds, ManyShortLivedConnectionsKeepTheCountsSmall) {
  DispatcherRig rig;
  for (int i = 0; i < 2'000; ++i) {
    rig.send_at(kT0 + i * 100,
                packet(static_cast<std::uint16_t>(10'000 + i), 443, marker_frame(), "Ethernet"));
  }
  // Only the connections of the last 3 s are remembered.
  EXPECT_LE(rig.dispatcher().pair_counts().size(), 31u);
  EXPECT_EQ(rig.dispatcher().streams().size(), kUnlockedStreamLimit);
}

TEST(CaptureDispatcherBounds, NothingIsBoundedAfterTheLock) {
  DispatcherRig rig;
  const std::int64_t t = rig.lock();
  // Reconnects of the locked server port on 70 client ports each keep their stream.
  for (int i = 0; i < 70; ++i) {
    rig.send_at(t + 1, packet(kServerPort, static_cast<std::uint16_t>(30'000 + i),
                              testing::max_hp_frame(3000 + i, 1)));
  }
  EXPECT_EQ(rig.dispatcher().streams().size(), 71u);
  EXPECT_EQ(rig.store->get_max_hp(3000), 1);
  EXPECT_EQ(rig.store->get_max_hp(3069), 1);
}

}  // namespace
}  // namespace korvane::live::dispatcher_test
