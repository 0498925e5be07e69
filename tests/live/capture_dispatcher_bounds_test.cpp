// The dispatcher's tables stay bounded before and after a lock, whatever other hosts and
// connections send.
#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_LE(rig.dispatcher().streams().size(), kStreamLimit) << c.name;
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
  EXPECT_EQ(rig.dispatcher().streams().size(), kStreamLimit);
}

// After the lock every new client port of the locked server port gets a stream of its own: a
// flood of short connections, each leaving half a frame waiting, levels off at the limit; the
// locked connection, in use all along, keeps its stream, and so do the newest connections.
TEST(CaptureDispatcherBounds, AFloodOfShortConnectionsAfterTheLockLevelsOff) {
  DispatcherRig rig;
  const std::int64_t t = rig.lock();
  constexpr int kConnections = 10'000;
  const auto half = [](const Bytes& whole, bool first) {
    const auto middle = whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2);
    return first ? Bytes(whole.begin(), middle) : Bytes(middle, whole.end());
  };
  const auto short_connection = [&](int i, bool first) {
    return packet(kServerPort, static_cast<std::uint16_t>(10'000 + i),
                  half(testing::max_hp_frame(static_cast<std::uint32_t>(100'000 + i), 7), first));
  };
  std::size_t most = 0;
  std::size_t most_waiting = 0;
  for (int i = 0; i < kConnections; ++i) {
    rig.send_at(t + 1 + i, short_connection(i, true));
    if (i % 16 == 0) rig.send_at(t + 1 + i, from_server(marker_frame()));
    most = std::max(most, rig.dispatcher().streams().size());
    most_waiting = std::max(most_waiting, rig.dispatcher().streams().waiting_bytes());
  }
  EXPECT_EQ(most, kStreamLimit);
  EXPECT_LT(most_waiting, kStreamLimit * 8);
  ASSERT_TRUE(rig.detector->locked_port());
  EXPECT_TRUE(rig.dispatcher().streams().contains(make_stream_key(kServerPort, kClientPort)));

  const std::int64_t later = t + 1 + kConnections;
  rig.send_at(later, from_server(testing::max_hp_frame(1285, 500)));
  EXPECT_EQ(rig.store->get_max_hp(1285), 500);
  rig.send_at(later, short_connection(kConnections - 1, false));
  EXPECT_EQ(rig.store->get_max_hp(100'000 + kConnections - 1), 7) << "the newest kept its half";
  rig.send_at(later, short_connection(0, false));
  EXPECT_FALSE(rig.store->get_max_hp(100'000).has_value()) << "the oldest's half was dropped";
}

// A stream without a packet for more than 120 000 ms goes at the next packet of another
// stream, before the lock and after it; its waiting bytes go with it.
TEST(CaptureDispatcherBounds, StreamsIdleForMoreThan120000MsAreDropped) {
  struct Case {
    std::string name;
    bool locked;
    std::int64_t idle;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"unlocked, idle 120000 ms", false, 120'000, false},
      {"unlocked, idle 120001 ms", false, 120'001, true},
      {"locked, idle 120000 ms", true, 120'000, false},
      {"locked, idle 120001 ms", true, 120'001, true},
  };
  const std::vector<Bytes> parts = split_hp_frame();
  for (const Case& c : cases) {
    DispatcherRig rig;
    // Unlocked: other devices than the loopback keep the detector from locking. Locked: the
    // watched connection is another client port of the locked server port, and a third one
    // keeps the lock alive.
    const std::optional<std::string> device =
        c.locked ? std::optional<std::string>(kLoopback) : "Ethernet";
    const std::int64_t t = c.locked ? rig.lock() : kT0;
    const std::uint16_t watched_client = c.locked ? 30'000 : kClientPort;
    const auto watched = [&](const Bytes& bytes) {
      return packet(kServerPort, watched_client, bytes, device);
    };
    const auto other = [&] {
      return c.locked ? packet(kServerPort, 30'001, marker_frame(), device)
                      : packet(1000, 2000, marker_frame(), device);
    };
    rig.send_at(t + 1, watched(parts[0]));
    rig.send_at(t + 1 + c.idle / 2, other());
    rig.send_at(t + 1 + c.idle, other());
    const StreamKey key = make_stream_key(kServerPort, watched_client);
    EXPECT_EQ(rig.dispatcher().streams().contains(key), !c.dropped) << c.name;
    EXPECT_EQ(rig.detector->locked_port().has_value(), c.locked) << c.name;
    rig.send_at(t + 1 + c.idle, watched(parts[1]));
    rig.send_at(t + 1 + c.idle, watched(parts[2]));
    EXPECT_EQ(rig.store->get_max_hp(1285).has_value(), !c.dropped) << c.name;
  }
}

}  // namespace
}  // namespace korvane::live::dispatcher_test
