/*
 * Tests how PingTracker turns captured packets into ping samples. Client packets recognised as
 * ping requests are remembered by their time; server packets are scanned for stamp records, and a
 * stamp is timed by those requests, a performance counter, its own value read as time since year
 * one, or a learned clock offset. The offset is learned once a candidate repeats, so the order and
 * spacing of calls matter: steps 20 seconds apart keep requests out of each other's ten-second
 * window. Clocks are injected, and the tests move them by hand.
 */
#include "capture/ping_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace korvane::capture {
namespace {

using capture::CapturedPacket;
using logging::Level;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kPort = 7777;
// Stamps built from the counter are this base plus the counter's milliseconds; stamps counted from
// year one are Unix milliseconds plus kYearOneMs.
constexpr std::int64_t kCounterBase = 16'777'216'000;
constexpr std::int64_t kYearOneMs = 62'135'596'800'000;
constexpr std::int64_t kT0 = 1'700'000'000'000;

// Builds a 12-byte record: a 4-byte marker, then m in little-endian order. Converting m to
// unsigned before the shift makes it plain bit extraction for negative values too.
Bytes stamp_record(std::int64_t m) {
  Bytes out = {0x03, 0x36, 0x00, 0x00};
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(m) >> (8 * i)));
  return out;
}

CapturedPacket packet(std::uint16_t src, std::uint16_t dst, std::int64_t t, Bytes payload) {
  CapturedPacket p;
  p.payload = std::move(payload);
  p.src_port = src;
  p.dst_port = dst;
  p.timestamp_ms = static_cast<std::uint64_t>(t);
  return p;
}

// A tracker with clocks the test sets. The counter estimate is off unless counter is given.
struct Tracker {
  std::int64_t wall = kT0;
  std::optional<PerfSample> counter;
  // The clocks are lambdas over this object's own members, so a test can change wall or counter
  // after construction and the next reading sees it. They hold this, so a copied Tracker would go
  // on reading the original's clocks.
  PingTracker tracker{[this] { return counter.value_or(PerfSample{}); }, [this] { return wall; }};
  Tracker() = default;
  // True passes an empty PerfClock, which leaves the tracker without a counter; false gives the
  // same clock as the default constructor.
  explicit Tracker(bool without_counter)
      : tracker(without_counter ? PerfClock()
                                : PerfClock([this] { return counter.value_or(PerfSample{}); }),
                [this] { return wall; }) {}

  void request(std::int64_t t) {
    tracker.track_ping(packet(50000, kPort, t, {0x05, 0x23, 0x0C, 0x0F}), kPort);
  }
  void stamp(std::int64_t t, std::int64_t m) {
    tracker.track_ping(packet(kPort, 50000, t, stamp_record(m)), kPort);
  }
};

TEST(IsPingRequest, MarkersOrAWholeRunOfFramesWithLength15Or16) {
  struct Case {
    std::string name;
    Bytes payload;
    bool request;
  };
  Bytes len15(12, 0);
  len15[0] = 15;
  Bytes len14(12, 0);
  len14[0] = 14;
  Bytes two_frames = {4};  // a 1-byte frame, then a 13-byte frame of length 16
  two_frames.push_back(16);
  two_frames.resize(14, 0);
  Bytes long_varint = {0x90, 0x00};  // 16 in two bytes
  long_varint.resize(13, 0);
  // A frame takes its length value minus 3 bytes, varint included: 4 is 1 byte, 15 is 12 and 16 is
  // 13. A length of 3 would take no bytes at all, so lengths below 4 are refused. The last case
  // decodes to 0x8000000F, which is negative in 32 bits.
  const std::vector<Case> cases = {
      {"first marker inside", {9, 9, 0x05, 0x23, 0x0C, 0x0F, 9}, true},
      {"second marker", {0x05, 0x23, 0x0D, 0x10}, true},
      {"marker cut short", {0x05, 0x23, 0x0C}, false},
      {"one frame of length 15", len15, true},
      {"one frame of length 14", len14, false},
      {"two frames, the second of length 16", two_frames, true},
      {"length in a longer varint", long_varint, true},
      {"frame past the end", Bytes{16, 0, 0}, false},
      {"frames without 15 or 16", Bytes{6, 0, 0, 7, 0, 0, 0}, false},
      {"length below 4", Bytes{3, 0, 0, 0}, false},
      {"empty", Bytes{}, false},
      {"varint running off the end", Bytes{0x8F}, false},
      {"fifth varint byte continues", Bytes{0x8F, 0x80, 0x80, 0x80, 0x80, 0x00}, false},
      {"negative as 32-bit", Bytes{0x8F, 0x80, 0x80, 0x80, 0x08}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_ping_request(c.payload), c.request) << c.name;
}

TEST(RecentRequestOffsets, TakesRequestsOfTheLastTenSecondsOldestFirst) {
  // An offset is request time minus stamp. At time 11 000 the request at 1 000 is exactly ten
  // seconds old and already out, 1 001 gives 1 001 - 100 = 901, and 11 001 lies after the stamp.
  const std::deque<std::int64_t> requests = {1'000, 1'001, 5'000, 11'000, 11'001};
  EXPECT_EQ(recent_request_offsets(requests, 11'000, 100),
            (std::vector<std::int64_t>{901, 4'900, 10'900}));
  EXPECT_TRUE(recent_request_offsets({}, 11'000, 100).empty());
}

TEST(PingTracker, OneRequestGivesTheTimeFromItToTheStamp) {
  struct Case {
    std::int64_t delay_ms;
    std::optional<std::uint32_t> ping;
  };
  // A ping of 0 is not recorded, and a request 10 000 ms old has left the window.
  const Case cases[] = {
      {0, std::nullopt}, {1, 1}, {42, 42}, {9'999, 9'999}, {10'000, std::nullopt}};
  for (const Case& c : cases) {
    Tracker t(true);
    t.request(kT0);
    t.stamp(kT0 + c.delay_ms, 123'456);  // any server clock
    EXPECT_EQ(t.tracker.latest_ping(), c.ping) << c.delay_ms;
    EXPECT_EQ(t.tracker.history().size(), c.ping ? 1u : 0u) << c.delay_ms;
  }
}

TEST(PingTracker, LearnsTheOffsetWhenOneRequestRepeatsThePreviousCandidate) {
  Tracker t(true);
  korvane::testing::LogCapture logs;
  // The server's stamps run 1 000 ms behind the request times, give or take a few ms.
  const std::int64_t gap = 20'000;  // each request alone in its window
  t.request(kT0);
  // The candidate is 1 000 and is merely remembered; the next one, 1 010, lies within 15 ms of it
  // and becomes the offset.
  t.stamp(kT0 + 30, kT0 - 1'000);
  EXPECT_FALSE(t.tracker.offset().has_value());
  t.request(kT0 + gap);
  t.stamp(kT0 + gap + 30, kT0 + gap - 1'010);
  EXPECT_EQ(t.tracker.offset(), 1'010);
  EXPECT_EQ(logs.count(Level::Info, "Ping clock offset learned: 1010ms"), 1u);
  t.request(kT0 + 2 * gap);
  t.stamp(kT0 + 2 * gap + 30, kT0 + 2 * gap - 1'000);
  EXPECT_EQ(t.tracker.offset(), 1'000);  // follows without a second message
  EXPECT_EQ(logs.lines_of(kPingTrackerTarget).size(), 1u);

  // A request far off the offset drops it, yet still times this stamp.
  t.request(kT0 + 3 * gap);
  // The candidate is now 5 000 against an offset of 1 000, so the offset goes, but a lone request
  // needs no offset to time the stamp.
  t.stamp(kT0 + 3 * gap + 55, kT0 + 3 * gap - 5'000);
  EXPECT_FALSE(t.tracker.offset().has_value());
  EXPECT_TRUE(
      logs.contains(Level::Info, "Ping clock offset no longer matches its requests; relearning"));
  EXPECT_EQ(t.tracker.latest_ping(), 55u);

  // Without a learned offset there is nothing to announce when it fails to match.
  t.request(kT0 + 4 * gap);
  t.stamp(kT0 + 4 * gap + 20, kT0 + 4 * gap - 9'000);
  EXPECT_EQ(logs.count(Level::Info, "Ping clock offset no longer matches its requests; relearning"),
            1u);
}

TEST(PingTracker, SeveralRequestsLearnNothingUntilACandidateRepeats) {
  Tracker t(true);
  korvane::testing::LogCapture logs;
  t.request(kT0);
  t.request(kT0 + 100);
  // Either request could belong to this stamp, so without an offset no ping is recorded.
  t.stamp(kT0 + 130, kT0 - 1'000);  // candidates 1000 and 1100
  EXPECT_FALSE(t.tracker.latest_ping().has_value());
  EXPECT_FALSE(t.tracker.offset().has_value());

  t.request(kT0 + 500);
  // Candidates now 1000 - 600 = 400, 500, 900; none within 15 of 1000 or 1100.
  t.stamp(kT0 + 600, kT0 - 400 + 0);
  EXPECT_FALSE(t.tracker.offset().has_value());
  EXPECT_FALSE(t.tracker.latest_ping().has_value());

  // Candidates 410, 510, 910: 410 repeats 400 within 15 ms, and times the stamp.
  t.stamp(kT0 + 640, kT0 - 410);
  // 510 and 910 repeat 500 and 900 as well; the oldest request's candidate wins, which gives 640
  // ms since kT0.
  EXPECT_EQ(t.tracker.offset(), 410);
  EXPECT_EQ(logs.count(Level::Info, "Ping clock offset learned: 410ms"), 1u);
  EXPECT_EQ(t.tracker.latest_ping(), 640u);

  // With the offset learned, the first candidate close to it is taken.
  t.stamp(kT0 + 700, kT0 - 405);
  EXPECT_EQ(t.tracker.offset(), 405);
  EXPECT_EQ(t.tracker.latest_ping(), 700u);
}

// Stamp m such that the counter estimate comes out as estimate when the wall clock reads t.
std::int64_t counter_stamp(const PerfSample& counter, std::int64_t estimate) {
  // The tracker computes base plus counter minus stamp, so this stamp gives back estimate when the
  // wall clock equals the packet time.
  return kCounterBase + counter.counter_ms - estimate;
}

TEST(PingTracker, TheCounterEstimateIsDroppedAfterTwoDisagreementsInARow) {
  Tracker t;
  korvane::testing::LogCapture logs;
  struct Step {
    std::int64_t by_counter;
    std::int64_t by_request;
    std::uint32_t expected;
  };
  // When the two estimates are more than 25 ms apart the request's is reported, otherwise the
  // counter's, as the 60 in the second step shows. That agreement clears the count, so the first
  // and third steps don't add up to two; the fourth completes the pair, and the fifth is no longer
  // compared, which leaves the warning count at one.
  const Step steps[] = {
      {50, 100, 100},  // first disagreement
      {60, 70, 60},    // agreement within 25 ms resets the count
      {50, 100, 100},  // first again
      {50, 100, 100},  // second: counter off
      {20, 100, 100},  // only requests from now on
  };
  std::int64_t now = kT0;
  for (const Step& s : steps) {
    now += 20'000;
    t.wall = now + s.by_request;
    t.counter = PerfSample{5'000'000, t.wall};
    t.request(now);
    t.stamp(now + s.by_request, counter_stamp(*t.counter, s.by_counter));
    EXPECT_EQ(t.tracker.latest_ping(), s.expected) << s.by_counter << "/" << s.by_request;
  }
  EXPECT_TRUE(t.tracker.perf_disabled());
  EXPECT_EQ(logs.count(Level::Warn,
                       "Ping: the performance counter disagrees with request timing (50 ms vs 100 "
                       "ms); timing requests instead"),
            1u);

  // Without a request, a disabled counter gives nothing.
  now += 20'000;
  t.stamp(now, counter_stamp(*t.counter, 30));
  EXPECT_EQ(t.tracker.history().size(), 5u);
}

TEST(PingTracker, TheCounterAloneTimesAStampWithoutRequests) {
  struct Case {
    std::string name;
    std::int64_t counter_ms;
    std::int64_t wall_lead;  // wall clock minus the packet time
    std::int64_t v;          // the stamp minus the counter base
    std::optional<std::uint32_t> ping;
  };
  // The ping is the counter minus v, less the wall lead: 10 000 - 9 900 - 40 = 60. Results of zero
  // or less give no sample, nor does a stamp below the base.
  const std::vector<Case> cases = {
      {"plain", 10'000, 0, 9'900, 100},
      {"packet captured earlier than now", 10'000, 40, 9'900, 60},
      {"stamp ahead of the counter", 10'000, 0, 10'001, std::nullopt},
      {"stamp below the base", 10'000, 0, -1, std::nullopt},
      {"zero", 10'000, 0, 10'000, std::nullopt},
  };
  for (const Case& c : cases) {
    Tracker t;
    t.counter = PerfSample{c.counter_ms, kT0 + c.wall_lead};
    t.stamp(kT0, kCounterBase + c.v);
    EXPECT_EQ(t.tracker.latest_ping(), c.ping) << c.name;
  }
}

TEST(PingTracker, FallsBackToTheStampAsTimeSinceYearOneThenToTheLearnedOffset) {
  Tracker t(true);
  t.stamp(kT0, kT0 + kYearOneMs - 77);
  EXPECT_EQ(t.tracker.latest_ping(), 77u);

  // Learn an offset of 1 000 from two lone requests, then time a stamp with none.
  t.request(kT0 + 20'000);
  t.stamp(kT0 + 20'030, kT0 + 19'000);
  t.request(kT0 + 40'000);
  t.stamp(kT0 + 40'030, kT0 + 39'000);
  ASSERT_EQ(t.tracker.offset(), 1'000);
  // The latest request is 40 seconds old, so the offset does the timing: 80 000 - (78 750 + 1 000)
  // = 250.
  t.stamp(kT0 + 80'000, kT0 + 80'000 - 1'000 - 250);
  EXPECT_EQ(t.tracker.latest_ping(), 250u);
}

TEST(PingTracker, ScansServerPayloadsForEveryStamp) {
  struct Case {
    std::string name;
    Bytes payload;
    std::size_t samples;
  };
  const auto stamp = stamp_record(kT0 + kYearOneMs - 5);
  Bytes two = stamp;
  two.insert(two.end(), stamp.begin(), stamp.end());
  Bytes shifted = {0xAA};
  shifted.insert(shifted.end(), stamp.begin(), stamp.end());
  // A record may begin at an odd position, and after one is read the scan goes on behind it.
  // Eleven bytes can't hold the 12 a record needs.
  const std::vector<Case> cases = {
      {"eleven bytes", Bytes(stamp.begin(), stamp.begin() + 11), 0},
      {"one stamp", stamp, 1},
      {"two stamps back to back", two, 2},
      {"stamp after a stray byte", shifted, 1},
      {"no marker", Bytes(24, 0x36), 0},
  };
  for (const Case& c : cases) {
    Tracker t(true);
    t.tracker.track_ping(packet(kPort, 50000, kT0, c.payload), kPort);
    EXPECT_EQ(t.tracker.history().size(), c.samples) << c.name;
  }
}

TEST(PingTracker, OnlyPacketsToThePortFromElsewhereAreClientPackets) {
  Tracker t(true);
  const Bytes stamp = stamp_record(kT0 + kYearOneMs - 5);
  t.tracker.track_ping(packet(50000, kPort, kT0, stamp), kPort);  // to the server
  EXPECT_FALSE(t.tracker.latest_ping().has_value());
  // A packet is the client's when it goes to the port and doesn't come from it; the rest, even
  // between two other ports, is scanned for stamps. The last stamp is 1 ms earlier so that its
  // sample can be told from this one.
  t.tracker.track_ping(packet(kPort, kPort, kT0, stamp), kPort);  // both ports: server
  EXPECT_EQ(t.tracker.latest_ping(), 5u);
  t.tracker.track_ping(packet(1, 2, kT0, stamp_record(kT0 + kYearOneMs - 6)), kPort);
  EXPECT_EQ(t.tracker.latest_ping(), 6u);
}

TEST(PingTracker, KeepsTheNewestTenThousandSamples) {
  Tracker t(true);
  for (int i = 0; i < 10'001; ++i) {
    t.wall = kT0 + i;
    // The packet time stays fixed while the wall clock moves, so the sample times checked below
    // come from the wall clock. Pings run from 1 to 9, as 0 would not be recorded.
    t.stamp(kT0, kT0 + kYearOneMs - 1 - (i % 9));
  }
  const auto history = t.tracker.history();
  ASSERT_EQ(history.size(), 10'000u);
  EXPECT_EQ(history.front().time_ms, kT0 + 1);
  EXPECT_EQ(history.back(), (PingSample{kT0 + 10'000, 1 + (10'000 % 9)}));
}

TEST(PingTracker, ResetForgetsTimingButNotTheCounterVerdict) {
  Tracker t;
  std::int64_t now = kT0;
  for (int i = 0; i < 2; ++i) {
    now += 20'000;
    t.wall = now + 100;
    t.counter = PerfSample{5'000'000, t.wall};
    t.request(now);
    t.stamp(now + 100, counter_stamp(*t.counter, 10));
  }
  ASSERT_TRUE(t.tracker.perf_disabled());
  t.request(now + 1'000);
  t.tracker.reset_ping_state();
  EXPECT_FALSE(t.tracker.latest_ping().has_value());
  EXPECT_FALSE(t.tracker.offset().has_value());
  EXPECT_TRUE(t.tracker.history().empty());
  EXPECT_TRUE(t.tracker.perf_disabled());
  // The request made before the reset is gone: this stamp finds nothing to time.
  t.stamp(now + 1'050, 5);
  // Had the request survived, the stamp would have given 50 ms.
  EXPECT_FALSE(t.tracker.latest_ping().has_value());
}

}  // namespace
}  // namespace korvane::capture
