/*
 * Drives the dispatcher one packet at a time at chosen clock values and checks what it leaves
 * behind in the store, the detector, the ping tracker, the two taps and the log. A packet passes
 * the suspend flag, the window check and the device filter before its markers or its ports decide
 * whether it is taken. Unlocked marker packets build up a count until a server port is locked;
 * from then on that connection alone is decoded. The rig builds its dispatcher on first use, so
 * changes to the context have to come before the first packet.
 */
#include "live/capture_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/capture_dispatcher_rig.h"
#include "support/log_capture.h"

namespace korvane::live::dispatcher_test {
namespace {

using logging::Level;
using testing::concat;
using testing::hex;
using testing::LogCapture;

// Expected when a check finds no window, and compared with the logged line in two tests, so a
// change of wording in the dispatcher has to be repeated here.
constexpr const char* kNoWindowText =
    "No AION2 window found (looking for a title starting with \"AION2\", or a window owned by "
    "AION2.exe); packets are ignored until there is one";

// A gap of exactly 3000 ms still continues the count, 3001 ms does not. In the second case packets
// 1 to 5 count up to five, the sixth arrives after 3001 ms and counts as one again, and packets 6
// to 17 make the twelve that lock.
TEST(CaptureDispatcher, TheTwelfthMarkerPacketWithinTheGapLocks) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> gaps;  // before each packet after the first
    int locked_after;                // packets sent when the lock appears; 0: never
  };
  const std::vector<Case> cases = {
      {"11 gaps of 3000 ms", std::vector<std::int64_t>(11, 3'000), 12},
      {"a gap of 3001 ms restarts the count",
       {100, 100, 100, 100, 3'001, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
       17},
      {"11 packets are not enough", std::vector<std::int64_t>(10, 100), 0},
  };
  for (const Case& c : cases) {
    DispatcherRig rig;
    std::int64_t t = kT0;
    int locked_after = 0;
    // There is one packet more than there are gaps, so the loop runs through gaps.size() and the
    // first packet is sent at kT0 itself.
    for (std::size_t i = 0; i <= c.gaps.size(); ++i) {
      if (i > 0) t += c.gaps[i - 1];
      rig.send_at(t, from_server(marker_frame()));
      // Keeps the first packet at which the lock shows, so a lock that came too early cannot be
      // hidden by the packets after it.
      if (!locked_after && rig.detector->locked_port()) locked_after = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(locked_after, c.locked_after) << c.name;
    if (c.locked_after) {
      EXPECT_EQ(rig.detector->locked_port(), kServerPort) << c.name;
      EXPECT_EQ(rig.dispatcher().pair_counts().size(), 0u) << c.name << ": counts emptied";
    }
  }
}

// The TLS cases probe the edges of the header test: first bytes 14, 16 and 17 are refused with 03
// as second byte and 00, 03 or 04 as third, while 13, 18, a third byte of 05 or a second byte of
// 02 let the marker count. A marker has to be complete, with 00 in the middle.
TEST(CaptureDispatcher, OnlyNonTlsPayloadsWithMarkersAreCandidates) {
  struct Case {
    std::string name;
    Bytes payload;
    bool candidate;
  };
  const std::vector<Case> cases = {
      {"exactly 0E 00 36", hex("0E 00 36"), true},
      {"exactly 06 00 36", hex("06 00 36"), true},
      {"marker inside", hex("AA BB 0E 00 36 CC"), true},
      {"TLS application data", hex("17 03 03 00 10 0E 00 36"), false},
      {"TLS handshake, version byte 04", hex("16 03 04 0E 00 36"), false},
      {"TLS change cipher spec", hex("14 03 00 06 00 36"), false},
      {"13 is no TLS record type", hex("13 03 03 0E 00 36"), true},
      {"18 is no TLS record type", hex("18 03 03 0E 00 36"), true},
      {"minor version 05 is no TLS", hex("17 03 05 0E 00 36"), true},
      {"second byte not 03", hex("17 02 03 0E 00 36"), true},
      {"marker cut short", hex("01 0E 00"), false},
      {"other middle byte", hex("0E 01 36"), false},
      {"two bytes", hex("0E 00"), false},
  };
  for (const Case& c : cases) {
    DispatcherRig rig;
    // Twelve packets 1 ms apart are just enough to lock, so the same run shows both whether each
    // payload is taken and whether it counts towards the lock.
    for (int i = 0; i < 12; ++i) rig.send_at(kT0 + i, from_server(c.payload));
    EXPECT_EQ(rig.journal.size(), c.candidate ? 12u : 0u) << c.name;
    EXPECT_EQ(rig.raw.size(), rig.journal.size()) << c.name;
    EXPECT_EQ(rig.detector->locked_port().has_value(), c.candidate) << c.name;
  }
}

// The flag is tested before anything else happens to a packet. Twenty marker packets would be more
// than enough to lock, yet they do not even trigger the first window check, which is made by the
// first packet after the flag is lowered.
TEST(CaptureDispatcher, SuspendedDropsEverythingUnseen) {
  DispatcherRig rig;
  rig.context().capture_suspended->store(true);
  rig.send_markers(kT0, 20, 100);
  EXPECT_EQ(rig.windows->finds, 0) << "no window check";
  EXPECT_TRUE(rig.dispatcher().source_stats().empty()) << "no statistics";
  EXPECT_TRUE(rig.journal.empty());
  EXPECT_FALSE(rig.detector->locked_port());

  rig.context().capture_suspended->store(false);
  rig.send_at(kT0 + 5'000, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 1);
  EXPECT_EQ(rig.journal.size(), 1u);
}

TEST(CaptureDispatcher, TheSetUpFlagIsTheOneRead) {
  DispatcherRig rig;
  auto shared = std::make_shared<std::atomic<bool>>(false);
  rig.context().capture_suspended = shared;
  // Builds the dispatcher while the flag is still false. Raising it afterwards has an effect only
  // if the dispatcher reads the shared flag for each packet instead of keeping the value it had at
  // construction.
  rig.dispatcher();
  shared->store(true);
  rig.send_at(kT0, from_server(marker_frame()));
  EXPECT_TRUE(rig.journal.empty());
}

// The wait until the next check depends on the result of the last one. Failed checks at 0 and
// 10,000 ms put the next at 20,000; that one succeeds, so 79,999 is still too early and 80,000
// checks again. A repeated result, including the same title, writes no second line.
TEST(CaptureDispatcher, TheWindowIsCheckedEvery10SecondsUntilFoundThenEvery60) {
  DispatcherRig rig;
  LogCapture logs;
  rig.windows->title.reset();
  rig.send_at(kT0, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 1) << "the first packet checks";
  EXPECT_TRUE(rig.journal.empty()) << "ignored without a window";
  EXPECT_EQ(rig.dispatcher().ignored_packets(), 1u);
  rig.send_at(kT0 + 9'999, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 1);
  rig.send_at(kT0 + 10'000, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 2);
  EXPECT_EQ(logs.count(Level::Info, kNoWindowText), 1u) << "logged once per change";

  rig.windows->title = "AION2 main";
  rig.send_at(kT0 + 20'000, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 3);
  EXPECT_TRUE(logs.contains(Level::Info, "AION2 window found: AION2 main"));
  EXPECT_EQ(rig.journal.size(), 1u) << "taken once the window is there";
  rig.send_at(kT0 + 79'999, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 3);
  rig.send_at(kT0 + 80'000, from_server(marker_frame()));
  EXPECT_EQ(rig.windows->finds, 4);
  EXPECT_EQ(logs.count(Level::Info, "AION2 window found: AION2 main"), 1u);
}

// The lock forms within 1,100 ms of kT0, where the first window check was made, so the next check
// falls at kT0 + 60,000. It finds no window and has to undo everything tied to the connection, or
// old ping values and half-read streams would carry over into the next lock.
TEST(CaptureDispatcher, LosingTheWindowWhileLockedClearsLockPingAndStreams) {
  DispatcherRig rig;
  LogCapture logs;
  const std::int64_t t = rig.lock();
  ASSERT_EQ(rig.detector->locked_port(), kServerPort);
  rig.send_at(t + 10, ping_request(t + 10));
  // The stamp arrives 42 ms after the request, and that difference is the ping.
  rig.send_at(t + 52, ping_stamp(t + 52, 123'456));
  ASSERT_EQ(rig.ping->latest_ping(), 42u);
  ASSERT_EQ(rig.dispatcher().streams().size(), 1u);

  rig.windows->title.reset();
  rig.send_at(kT0 + 60'000, from_server(game_payload()));
  EXPECT_FALSE(rig.detector->locked_port());
  EXPECT_TRUE(logs.contains(Level::Info, "Combat port lock cleared"));
  EXPECT_TRUE(logs.contains(Level::Info, kNoWindowText));
  EXPECT_FALSE(rig.ping->latest_ping());
  EXPECT_TRUE(rig.ping->history().empty());
  EXPECT_EQ(rig.dispatcher().streams().size(), 0u);
  EXPECT_EQ(rig.dispatcher().pair_counts().size(), 0u);
  EXPECT_FALSE(rig.store->get_max_hp(1285)) << "the packet was dropped";

  // Back before the next check: still dropped until it is made.
  rig.windows->title = "AION2";
  rig.send_at(kT0 + 69'999, from_server(game_payload()));
  EXPECT_FALSE(rig.store->get_max_hp(1285));
  // The failed check at 60,000 ms put the next one at 70,000. The packet that triggers it is
  // itself taken, unlocked, because its payload starts with a marker frame.
  rig.send_at(kT0 + 70'000, from_server(game_payload()));
  EXPECT_EQ(rig.store->get_max_hp(1285), 500);
}

// Once locked, ports decide instead of markers. A packet to the server is used for the ping but
// reaches neither tap, and a packet from the server is decoded whatever it holds.
TEST(CaptureDispatcher, LockedTrafficFeedsThePingAndTheLockedStreamOnly) {
  DispatcherRig rig;
  const std::int64_t t = rig.lock();
  const std::size_t journaled = rig.journal.size();

  rig.send_at(t + 1, ping_request(t + 1));
  EXPECT_EQ(rig.journal.size(), journaled) << "a packet to the server only feeds the ping";
  rig.send_at(t + 2, packet(40'000, 40'001, game_payload(2000, 1)));
  // Shares the client port with the locked connection but goes to another server port. It carries
  // a marker as well, so it would have been taken before the lock.
  rig.send_at(t + 3, packet(kClientPort, kServerPort + 1, game_payload(2001, 1)));
  EXPECT_EQ(rig.journal.size(), journaled) << "other connections leave no trace";
  EXPECT_FALSE(rig.store->get_max_hp(2000));
  EXPECT_FALSE(rig.store->get_max_hp(2001));
  EXPECT_EQ(rig.dispatcher().streams().size(), 1u);

  // Locked packets from the server need no markers.
  rig.send_at(t + 4, from_server(testing::max_hp_frame(1286, 600)));
  EXPECT_EQ(rig.store->get_max_hp(1286), 600);
  ASSERT_EQ(rig.journal.size(), journaled + 1);
  EXPECT_EQ(rig.journal.back().src_port, kServerPort);
  // Decoding a record stamps the detector with the dispatcher's clock, which is the value the
  // release of a stale lock is measured from.
  EXPECT_EQ(rig.detector->last_parsed_ms(), t + 4);
}

// Progress is a decoded record or a changed ping, and the lock goes once more than 120,000 ms have
// passed since the last of it; exactly 120,000 keeps it. The marker packets that create a lock
// decode to nothing, so a lock without progress survives even a probe 10,000,000 ms later.
TEST(CaptureDispatcher, AStaleLockIsReleasedOnlyAfterProgress) {
  struct Case {
    std::string name;
    bool decoded_progress;  // a decoded packet, else a ping change
    std::int64_t silence;
    bool released;
  };
  const std::vector<Case> cases = {
      {"no progress is never stale", false, -1, false},
      {"decoded, 120000 ms", true, 120'000, false},
      {"decoded, 120001 ms", true, 120'001, true},
      {"ping, 120000 ms", false, 120'000, false},
      {"ping, 120001 ms", false, 120'001, true},
  };
  for (const Case& c : cases) {
    DispatcherRig rig;
    LogCapture logs;
    const std::int64_t t = rig.lock();
    std::int64_t progress = t;
    if (c.silence >= 0) {
      progress = t + 500;
      if (c.decoded_progress) {
        rig.send_at(progress, from_server(testing::max_hp_frame(1286, 600)));
      } else {
        // Request and stamp are 40 ms apart, so the tracker gets its first ping exactly at the
        // progress time.
        rig.send_at(progress - 40, ping_request(progress - 40));
        rig.send_at(progress, ping_stamp(progress, 99));
      }
      ASSERT_EQ(rig.detector->last_parsed_ms(), progress) << c.name;
    }
    // Marker packets of another connection probe the lock without touching it.
    const std::int64_t probe = c.silence >= 0 ? progress + c.silence : t + 10'000'000;
    rig.send_at(probe, packet(40'000, 40'001, marker_frame()));
    EXPECT_EQ(!rig.detector->locked_port(), c.released) << c.name;
    EXPECT_EQ(logs.contains(Level::Info, "No packets parsed for " + std::to_string(c.silence) +
                                             "ms, resetting lock"),
              c.released)
        << c.name;
    // The probe that notices the silence is not lost: it goes on as an unlocked packet and opens a
    // stream of its own. That this is the single stream left shows that the locked connection's
    // stream was dropped.
    if (c.released) {
      EXPECT_FALSE(rig.ping->latest_ping()) << c.name;
      EXPECT_TRUE(rig.dispatcher().streams().contains(make_stream_key(40'000, 40'001)))
          << c.name << ": the packet is handled unlocked";
      EXPECT_EQ(rig.dispatcher().streams().size(), 1u) << c.name;
    }
  }
}

// A command may clear the lock on another thread while a packet of the locked connection is
// handled. The progress that packet makes belongs to the lock that is gone: a lock taken more
// than 120 s later is not released on its first packet as if it had been silent since.
TEST(CaptureDispatcher, ProgressMadeAfterTheLockWasClearedIsNotKept) {
  // The two cases clear the lock at different points of handling one packet: while the ping
  // tracker reads its clock, and in the raw log tap before decoding starts. Both run on the test's
  // own thread, which makes the timing repeatable.
  const struct {
    const char* name;
    bool in_ping;  // cleared inside track_ping, else as the packet is taken
  } cases[] = {{"cleared inside track_ping", true}, {"cleared as the packet is taken", false}};
  for (const auto& c : cases) {
    DispatcherRig rig;
    bool clear = false;
    // Works once per arming. The flag is lowered before the lock is cleared, so later clock reads
    // and taken packets leave the second lock alone.
    const auto clear_once = [&rig, &clear] {
      if (!clear) return;
      clear = false;
      rig.detector->clear_port_lock();
    };
    rig.ping = std::make_shared<capture::PingTracker>(capture::PerfClock(), [&rig, &clear_once] {
      clear_once();
      return rig.clock;
    });
    // The tracker has to be swapped before rig.lock() builds the dispatcher from this context.
    rig.context().ping_tracker = rig.ping;
    if (!c.in_ping) rig.while_taking = clear_once;
    LogCapture logs;
    const std::int64_t t = rig.lock();
    ASSERT_TRUE(rig.detector->locked_port()) << c.name;

    const std::int64_t progress = t + 500;
    if (c.in_ping) {
      rig.send_at(progress - 40, ping_request(progress - 40));
      // In a frame of its own, so the connection's stream waits for nothing after it.
      CapturedPacket stamp = ping_stamp(progress, 99);
      stamp.payload = testing::frame(0x1234, stamp.payload);
      clear = true;  // the stamp's ping sample reads the clock
      rig.send_at(progress, std::move(stamp));
    } else {
      clear = true;
      rig.send_at(progress, from_server(testing::max_hp_frame(1286, 600)));
    }
    // Guards against an empty test: if the flag were still raised, the hook never ran and the
    // checks below would prove nothing.
    ASSERT_FALSE(clear) << c.name << ": the lock was cleared while the packet was handled";
    EXPECT_FALSE(rig.detector->locked_port()) << c.name;
    EXPECT_EQ(rig.detector->last_parsed_ms(), 0) << c.name;

    const std::int64_t relocked = rig.lock(progress + 121'000);
    ASSERT_TRUE(rig.detector->locked_port()) << c.name;
    // Had the old progress been kept, the silence would now be 121,000 + 1,100 + 100 = 122,200 ms,
    // beyond the limit of 120,000, and this packet would release the new lock.
    rig.send_at(relocked + 100, from_server(testing::max_hp_frame(1287, 700)));
    EXPECT_TRUE(rig.detector->locked_port()) << c.name;
    for (const testing::CapturedLine& line : logs.lines_of(kCaptureDispatcherTarget)) {
      EXPECT_FALSE(line.text.starts_with("No packets parsed")) << c.name << ": " << line.text;
    }
    EXPECT_EQ(rig.detector->last_parsed_ms(), relocked + 100) << c.name;
  }
}

// The same comparison serves the preferred device before a lock and the device of the lock
// afterwards. A missing or empty label matches neither, so once a device is set, unlabelled
// packets are dropped.
TEST(CaptureDispatcher, PreferredAndLockedDevicesFilterByTrimmedLabelWithoutCase) {
  struct Case {
    std::string name;
    bool locked;  // else a preferred device while unlocked
    std::optional<std::string> label;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"preferred, same label", false, "Ethernet 2", true},
      {"preferred, spaces and case", false, "  ethernet 2\t", true},
      {"preferred, other label", false, "Ethernet 3", false},
      {"preferred, no label", false, std::nullopt, false},
      {"preferred, empty label", false, "", false},
      {"locked, same label", true, kLoopback, true},
      {"locked, case", true, "LOOPBACK pseudo-interface 1 ", true},
      {"locked, other label", true, "Ethernet 2", false},
      {"locked, no label", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    DispatcherRig rig;
    std::int64_t t = kT0;
    if (c.locked) {
      t = rig.lock();
    } else {
      rig.detector->set_preferred_device("Ethernet 2");
    }
    // Locking has already journaled its own marker packets, so the check uses the difference.
    const std::size_t before = rig.journal.size();
    rig.send_at(t + 1, from_server(game_payload(), c.label));
    EXPECT_EQ(rig.journal.size() - before, c.taken ? 1u : 0u) << c.name;
    EXPECT_EQ(rig.store->get_max_hp(1285).has_value(), c.taken) << c.name;
  }
  // Without a preferred device, unlabelled packets are taken and counted under "?".
  DispatcherRig rig;
  rig.send_at(kT0, from_server(marker_frame(), std::nullopt));
  EXPECT_EQ(rig.journal.size(), 1u);
  EXPECT_EQ(rig.dispatcher().source_stats().at("?").packets, 1u);
}

// Streams are keyed by the two ports alone, in either order. Each part holds one marker and so
// passes the unlocked filter by itself, but the HP value appears only when one stream receives all
// three parts in order.
TEST(CaptureDispatcher, ConnectionsOnTheSamePortsShareOneStream) {
  DispatcherRig rig;
  const std::vector<Bytes> parts = split_hp_frame();
  rig.send_at(kT0, packet(kServerPort, kClientPort, parts[0], kLoopback, "10.0.0.1"));
  rig.send_at(kT0, packet(kServerPort, kClientPort, parts[1], kLoopback, "10.0.0.3"));
  EXPECT_FALSE(rig.store->get_max_hp(1285));
  // The other direction and another address: the same key.
  rig.send_at(kT0 + 1, packet(kClientPort, kServerPort, parts[2], kLoopback, "192.168.1.9"));
  EXPECT_EQ(rig.store->get_max_hp(1285), 500);
  EXPECT_EQ(rig.dispatcher().streams().size(), 1u);
}

// The packet goes from client to server on purpose: before a lock neither end is known to be the
// server, so the source port is noted whichever side sent it.
TEST(CaptureDispatcher, TakenPacketsReachTheRawLogAndTheJournalUnchanged) {
  DispatcherRig rig;
  const Bytes payload = game_payload();
  rig.send_at(kT0, packet(kClientPort, kServerPort, payload));
  const std::vector<TapEntry> expected = {{kClientPort, payload}};
  EXPECT_EQ(rig.raw, expected);
  EXPECT_EQ(rig.journal, expected);
  EXPECT_EQ(rig.detector->state().candidates.count(kClientPort), 1u)
      << "the source port becomes a candidate";
}

// The frame carries 1,234,500, a hundred times the listed id 12,345. The store's revision rises
// only if the new stream knows that id, and the marker frame in front gets the packet past the
// unlocked filter.
TEST(CaptureDispatcher, NewStreamsGetACopyOfTheDotSkillSet) {
  constexpr std::uint32_t kDotSkill = 12'345;
  const Bytes dot = testing::over_time_frame(5000, 2, 100, kDotSkill * 100, 800);
  for (const bool listed : {true, false}) {
    DispatcherRig rig;
    if (listed) rig.context().dot_skill_ids = {kDotSkill};
    rig.send_at(kT0, from_server(concat({marker_frame(), dot})));
    EXPECT_EQ(rig.store->revision(), listed ? 1u : 0u) << (listed ? "listed" : "not listed");
  }
}

TEST(CaptureDispatcher, TheTaskEndsWhenTheQueueCloses) {
  DispatcherRig rig;
  // A queue apart from the rig's, because the rig holds on to its own sender and that queue would
  // stay open.
  auto [sender, receiver] = capture::make_packet_queue();
  for (int i = 0; i < 12; ++i) sender.try_send(from_server(game_payload()));
  { capture::PacketSender dropped = std::move(sender); }
  // The last sender is gone, yet the twelve packets already queued are handled before run returns.
  // All carry the same clock value, and gaps of 0 ms count towards the lock.
  rig.dispatcher().run(receiver);
  EXPECT_EQ(rig.detector->locked_port(), kServerPort);
  EXPECT_EQ(rig.store->get_max_hp(1285), 500);
}

}  // namespace
}  // namespace korvane::live::dispatcher_test
