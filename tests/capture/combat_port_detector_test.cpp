/*
 * Checks how a port moves from candidate to locked. Candidates are noted with a device label, a
 * later packet on one of those ports tries to lock it, and a lock empties the candidate list. A
 * loopback label locks at once, while other labels, or none, wait 2,500 ms from the first
 * candidate. Clearing returns the state to its defaults except for the preferred device. Time
 * comes from a settable clock, so no test sleeps.
 */
#include "capture/combat_port_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace korvane::capture {
namespace {

using logging::Level;

// The detector's clock reads now through this, so a test moves time by changing the field. A copy
// of this struct would still read the original's field. The field stands before the detector so
// that it is set before the detector is built.
struct Detector {
  std::int64_t now = 1'700'000'000'000;
  CombatPortDetector detector{[this] { return now; }};
};

TEST(CombatPortDetector, LocksOnALoopbackCandidateAtOnceAndElsewhereAfterTheDelay) {
  struct Case {
    std::string name;
    std::optional<std::string> device;
    std::int64_t elapsed_ms;  // since the first candidate
    bool locks;
  };
  const std::vector<Case> cases = {
      {"loopback at once", "Adapter for loopback traffic capture", 0, true},
      {"loopback in capitals", "NPCAP LOOPBACK ADAPTER", 0, true},
      {"ethernet too soon", "Intel Ethernet", 2'499, false},
      {"ethernet at the delay", "Intel Ethernet", 2'500, true},
      {"no device, too soon", std::nullopt, 10, false},
      {"no device, after the delay", std::nullopt, 3'000, true},
  };
  for (const Case& c : cases) {
    Detector d;
    d.detector.note_candidate_port(5555, 5555, 60000, c.device);
    // The wait is measured from the note above: 2,499 ms is too soon and 2,500 ms is enough.
    d.now += c.elapsed_ms;
    korvane::testing::LogCapture logs;
    d.detector.try_lock_candidate(5555, 60000, c.device);
    EXPECT_EQ(d.detector.locked_port().has_value(), c.locks) << c.name;
    EXPECT_EQ(logs.count(Level::Info, "Combat port locked: 5555"), c.locks ? 1u : 0u) << c.name;
    if (c.locks) {
      // A lock without a label on either side leaves the device empty.
      EXPECT_EQ(d.detector.locked_device(), c.device) << c.name;
      EXPECT_TRUE(d.detector.state().candidates.empty()) << c.name;
    }
  }
}

TEST(CombatPortDetector, LocksTheSourcePortFirstThenTheDestination) {
  struct Case {
    std::string name;
    std::uint16_t src, dst;
    std::optional<std::uint16_t> locked;
  };
  const std::vector<Case> cases = {
      {"source is the candidate", 5555, 60000, 5555},
      {"destination is the candidate", 60000, 5555, 5555},
      {"both are candidates", 7000, 5555, 7000},
      {"neither is", 1, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    Detector d;
    // Loopback labels take the delay out of play, leaving port order as the thing tested. With
    // 7000 as source and 5555 as destination, 7000 wins although 5555 was noted first.
    d.detector.note_candidate_port(5555, 5555, 60000, "lo loopback");
    d.detector.note_candidate_port(7000, 7000, 60001, "lo loopback");
    d.detector.try_lock_candidate(c.src, c.dst, "loopback");
    EXPECT_EQ(d.detector.locked_port(), c.locked) << c.name;
  }
}

TEST(CombatPortDetector, TheLockedDeviceComesFromThePacketElseFromTheCandidate) {
  struct Case {
    std::string name;
    std::optional<std::string> noted;
    std::optional<std::string> packet;
    std::optional<std::string> locked_device;
  };
  // Labels are trimmed, and a blank one counts as absent: three spaces on the packet fall back to
  // the noted Wi-Fi.
  const std::vector<Case> cases = {
      {"packet label wins", "Wi-Fi", "  Ethernet  ", "Ethernet"},
      {"blank packet label", "Wi-Fi", "   ", "Wi-Fi"},
      {"no packet label", "Wi-Fi", std::nullopt, "Wi-Fi"},
      {"no label at all", std::nullopt, std::nullopt, std::nullopt},
      {"noted blank", " \t", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Detector d;
    d.detector.note_candidate_port(5555, 5555, 60000, c.noted);
    // These labels are not loopback, so without this step the lock would be refused for being too
    // early.
    d.now += 2'500;
    d.detector.try_lock_candidate(5555, 60000, c.packet);
    ASSERT_EQ(d.detector.locked_port(), 5555) << c.name;
    EXPECT_EQ(d.detector.locked_device(), c.locked_device) << c.name;
  }
}

TEST(CombatPortDetector, ACandidateKeepsTheDeviceItWasFirstSeenOn) {
  Detector d;
  d.detector.note_candidate_port(5555, 5555, 60000, " Wi-Fi ");
  const std::int64_t first = d.now;
  d.now += 1'000;
  d.detector.note_candidate_port(5555, 5555, 60000, "Ethernet");
  d.detector.note_candidate_port(6000, 6000, 60001, std::nullopt);
  const CombatPortState state = d.detector.state();
  // Neither the repeat nor the new port moves this time, so later candidates do not restart the
  // wait.
  EXPECT_EQ(state.first_candidate_ms, first);
  EXPECT_EQ(state.candidates, (std::map<std::uint16_t, std::optional<std::string>>{
                                  {5555, "Wi-Fi"}, {6000, std::nullopt}}));
}

TEST(CombatPortDetector, NothingToLockWithoutCandidates) {
  Detector d;
  // A loopback label needs no wait, so the empty candidate list is what prevents the lock here.
  d.detector.try_lock_candidate(5555, 60000, "loopback");
  EXPECT_FALSE(d.detector.locked_port().has_value());
}

TEST(CombatPortDetector, ASecondLockKeepsTheFirstPortAndDevice) {
  CombatPortState state;
  EXPECT_TRUE(lock_combat_port(state, 5555, "Wi-Fi"));
  // Added by hand after the first lock, so the size check below shows whether the refused call
  // touched the list.
  state.candidates[7000] = std::nullopt;
  EXPECT_FALSE(lock_combat_port(state, 7000, "Ethernet"));
  EXPECT_EQ(state.locked_port, 5555);
  EXPECT_EQ(state.locked_device, "Wi-Fi");
  EXPECT_EQ(state.candidates.size(), 1u);  // untouched by the refused lock
}

TEST(CombatPortDetector, LockingLeavesTheTimesAndIgnoresLaterCandidates) {
  Detector d;
  d.detector.note_candidate_port(5555, 5555, 60000, "loopback");
  d.detector.set_last_parsed_ms(42);
  // The packet has no label, so the candidate's own loopback label is what allows a lock with no
  // time passed.
  d.detector.try_lock_candidate(5555, 60000, std::nullopt);
  d.detector.note_candidate_port(7000, 7000, 60001, "loopback");
  const CombatPortState state = d.detector.state();
  EXPECT_EQ(state.locked_port, 5555);
  EXPECT_TRUE(state.candidates.empty());
  // The clock never moved in this test, so this is still the moment the first candidate was noted.
  EXPECT_EQ(state.first_candidate_ms, d.now);
  EXPECT_EQ(state.last_parsed_ms, 42);
}

TEST(CombatPortDetector, ClearingResetsEverythingButThePreferredDevice) {
  Detector d;
  d.detector.set_preferred_device("  Ethernet ");
  d.detector.note_candidate_port(5555, 5555, 60000, "loopback");
  d.detector.try_lock_candidate(5555, 60000, std::nullopt);
  d.detector.set_last_parsed_ms(d.now);

  korvane::testing::LogCapture logs;
  d.detector.clear_port_lock();
  // Comparing the whole state with a default one catches a field that clearing forgets, without
  // naming each field.
  CombatPortState expected;
  expected.preferred_device = "Ethernet";
  EXPECT_EQ(d.detector.state(), expected);
  EXPECT_EQ(logs.count(Level::Info, "Combat port lock cleared"), 1u);

  // Unlocked: nothing logged, but candidates and times are still reset.
  d.detector.note_candidate_port(6000, 6000, 60001, std::nullopt);
  d.detector.set_last_parsed_ms(5);
  // Drops the line logged by the first clear, which would otherwise fail the empty check below.
  logs.clear();
  d.detector.clear_port_lock();
  EXPECT_EQ(d.detector.state(), expected);
  EXPECT_TRUE(logs.lines_of(kCombatPortDetectorTarget).empty());
}

TEST(CombatPortDetector, PreferredDeviceIsTrimmedAndBlankMeansAutomatic) {
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> stored;
  };
  // The no-break space case is split into pieces because a hex escape takes in every hex digit
  // after it, and the E of Ethernet is one.
  const Case cases[] = {
      {"Ethernet", "Ethernet"},
      {"\t Wi-Fi 2 \n", "Wi-Fi 2"},
      {"   ", std::nullopt},
      {"\xC2\xA0"
       "Ethernet"
       "\xE3\x80\x80",
       "Ethernet"},  // no-break and ideographic spaces
      {"\xE2\x80\x83", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Detector d;
    // With a value already stored, a blank must erase it; an ignored call would leave Old in
    // place.
    d.detector.set_preferred_device("Old");
    d.detector.set_preferred_device(c.given);
    EXPECT_EQ(d.detector.preferred_device(), c.stored) << c.given.value_or("(absent)");
  }
}

TEST(CombatPortDetector, ThePreferredDeviceLeavesALockAlone) {
  Detector d;
  d.detector.note_candidate_port(5555, 5555, 60000, "loopback");
  d.detector.try_lock_candidate(5555, 60000, std::nullopt);
  // The choice differs from the locked device, so a change to the lock would show below.
  d.detector.set_preferred_device("Ethernet");
  EXPECT_EQ(d.detector.locked_port(), 5555);
  EXPECT_EQ(d.detector.locked_device(), "loopback");
}

}  // namespace
}  // namespace korvane::capture
