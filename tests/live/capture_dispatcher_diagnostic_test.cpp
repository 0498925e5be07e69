// The "Not locked yet" diagnostic: its text, and when the dispatcher writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/capture_diagnostic.h"
#include "live/capture_dispatcher.h"
#include "live/capture_dispatcher_rig.h"
#include "support/log_capture.h"

namespace korvane::live::dispatcher_test {
namespace {

using logging::Level;

// The text is compared as a whole, so wording, separators and order are all pinned. A look-alike
// passed along with a found window leaves no trace in the text. An ignored count of 0 drops its
// clause, while 5 adds "5 packets ignored for that".
TEST(UnlockedDiagnostic, Text) {
  // One source more than the text lists. dev1 to dev9 get 1 to 9 packets, so after sorting by
  // packets dev1 comes last and is the one left out.
  SourceStatsMap nine;
  for (int i = 1; i <= 9; ++i) nine["dev" + std::to_string(i)] = {static_cast<std::uint64_t>(i), 0};
  struct Case {
    std::string name;
    SourceStatsMap stats;
    std::uint64_t ignored;
    bool window;
    std::vector<std::string> lookalikes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"window found, nothing else",
       {},
       0,
       true,
       {"unused"},
       "Not locked yet (last 30 s): AION2 window found"},
      {"no window, no look-alikes",
       {},
       5,
       false,
       {},
       "Not locked yet (last 30 s): AION2 window NOT found, 5 packets ignored for that (no window "
       "or program mentions \"aion\")"},
      {"no window, look-alikes joined",
       {},
       0,
       false,
       {"title=a exe=b visible=true", "title=c"},
       "Not locked yet (last 30 s): AION2 window NOT found (look-alikes: title=a exe=b "
       "visible=true | title=c)"},
      {"sources by packets, highest first",
       {{"eth0", {3, 1}}, {"lo", {7, 7}}, {"?", {5, 0}}},
       0,
       true,
       {},
       "Not locked yet (last 30 s): AION2 window found; lo: 7 packets, 7 with game markers; ?: 5 "
       "packets, 0 with game markers; eth0: 3 packets, 1 with game markers"},
      {"at most eight sources",
       nine,
       0,
       true,
       {},
       "Not locked yet (last 30 s): AION2 window found; dev9: 9 packets, 0 with game markers; "
       "dev8: 8 packets, 0 with game markers; dev7: 7 packets, 0 with game markers; dev6: 6 "
       "packets, 0 with game markers; dev5: 5 packets, 0 with game markers; dev4: 4 packets, 0 "
       "with game markers; dev3: 3 packets, 0 with game markers; dev2: 2 packets, 0 with game "
       "markers"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_unlocked_diagnostic(c.stats, c.ignored, c.window, c.lookalikes), c.text)
        << c.name;
  }
}

// The marker count looks for the bytes alone. 17 03 03 0E 00 36 starts like a TLS record, which
// the dispatcher does not take as a candidate, yet it counts as a packet with markers, so eth0
// ends at 2 packets and 1 with markers. A packet without a device label is counted under "?".
TEST(UnlockedDiagnostic, SourceCountsSeeMarkersEvenInTls) {
  SourceStatsMap stats;
  count_source_packet(stats, packet(1, 2, testing::hex("17 03 03 0E 00 36"), "eth0"));
  count_source_packet(stats, packet(1, 2, testing::hex("01 02 03"), "eth0"));
  count_source_packet(stats, packet(1, 2, testing::hex("06 00 36"), std::nullopt));
  const SourceStatsMap expected = {{"eth0", {2, 1}}, {"?", {1, 1}}};
  EXPECT_EQ(stats, expected);
}

TEST(UnlockedDiagnostic, WrittenEvery30SecondsWhileUnlocked) {
  DispatcherRig rig;
  rig.windows->title.reset();
  rig.windows->lookalikes = {"title=aion launcher exe=launcher.exe visible=true"};
  testing::LogCapture logs;
  rig.send_at(kT0, packet(1, 2, marker_frame(), "eth0"));
  rig.send_at(kT0 + 29'999, packet(1, 2, testing::hex("01"), "eth0"));
  EXPECT_TRUE(logs.lines_of(kCaptureDispatcherTarget).size() == 1u) << "only the window message";
  // The packet that completes the 30 s is counted before the line is written, which is why lo
  // appears in it and the ignored count is 3, not 2. Both counters are emptied afterwards.
  rig.send_at(kT0 + 30'000, packet(1, 2, testing::hex("01"), "lo"));
  EXPECT_TRUE(logs.contains(
      Level::Info,
      "Not locked yet (last 30 s): AION2 window NOT found, 3 packets ignored for that "
      "(look-alikes: title=aion launcher exe=launcher.exe visible=true); eth0: 2 packets, 1 with "
      "game markers; lo: 1 packets, 0 with game markers"));
  EXPECT_TRUE(rig.dispatcher().source_stats().empty()) << "started afresh";
  EXPECT_EQ(rig.dispatcher().ignored_packets(), 0u);

  // While locked the clock of the diagnostic moves along and nothing is counted.
  rig.windows->title = "AION2";
  // The last window check was made at 29,999 ms, so one is due again here and finds the new title.
  // From this packet on markers are taken, which the lock needs.
  rig.send_at(kT0 + 40'000, from_server(marker_frame()));
  const std::int64_t t = rig.lock(kT0 + 40'001);
  ASSERT_TRUE(rig.detector->locked_port());
  // Statistics gathered before the lock stay in place during it, so this value is the base for the
  // comparison at the end.
  const std::size_t counted = rig.dispatcher().source_stats().at(kLoopback).packets;
  // This locked packet moves the start of the 30 s without raising the count. The unlocked one 1
  // ms later comes 40,001 ms after the lock and would otherwise write a line.
  rig.send_at(t + 40'000, from_server(marker_frame()));
  rig.detector->clear_port_lock();
  logs.clear();
  rig.send_at(t + 40'001, from_server(marker_frame()));
  EXPECT_TRUE(logs.lines_of(kCaptureDispatcherTarget).empty()) << "30 s count again from the lock";
  EXPECT_EQ(rig.dispatcher().source_stats().at(kLoopback).packets, counted + 1);
}

}  // namespace
}  // namespace korvane::live::dispatcher_test
