/*
 * Checks the packet log against real files in temporary folders. Time is pinned on two sides:
 * FixedZone sets the process time zone, and the fixture hands the log a clock that returns a
 * stored moment, so file names and line texts can be compared as whole strings. The first tests
 * cover the time formats and the listing and sorting of log names. The fixture tests then go
 * through a RawPacketLog's life: switching on prunes old files and opens a new one, packets append
 * lines, a size limit moves on to another file, and switching off ends the capture. Log messages
 * are read back through LogCapture.
 */
#include "logging/packet_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <sstream>

#include "logging/local_timestamp.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::logging {
namespace {

using korvane::testing::LogCapture;
using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;
using std::chrono::system_clock;

// Runs the test in a fixed zone (+09:00, no daylight saving) and restores the old one.
class FixedZone {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // dangle once the variable is overwritten. The C library caches the zone, so tzset has to follow
  // the change.
  explicit FixedZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~FixedZone() {
    // An empty optional means TZ was not set at all. That differs from TZ set to an empty string,
    // so the variable is removed here instead of being set to "".
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// 2025-06-01T05:03:07Z plus the given nanoseconds.
system_clock::time_point june_first(long long nanos) {
  // The cast is explicit because the clock's tick may be coarser than a nanosecond, and chrono
  // refuses such a lossy conversion without one.
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(1748754187) + std::chrono::nanoseconds(nanos)));
}

TEST(LocalTimestamp, Rfc3339FractionAndOffset) {
  FixedZone zone("JST-9");
  struct Case {
    long long nanos;
    const char* expected;
  };
  // The fraction is written with zero, three, six or nine digits, whichever is the shortest that
  // loses nothing. 500000000 ns fits in milliseconds and gives .500, 123456000 fits in
  // microseconds and gives .123456, while 123456700 needs all nine digits.
  for (Case c :
       {Case{123456700, "2025-06-01T14:03:07.123456700+09:00"},
        Case{0, "2025-06-01T14:03:07+09:00"}, Case{500000000, "2025-06-01T14:03:07.500+09:00"},
        Case{123456000, "2025-06-01T14:03:07.123456+09:00"},
        Case{1, "2025-06-01T14:03:07.000000001+09:00"}}) {
    EXPECT_EQ(format_rfc3339_local(june_first(c.nanos)), c.expected) << c.nanos;
  }
  EXPECT_EQ(format_file_stamp_local(june_first(0)), "20250601_140307");
  // POSIX zone strings count hours west of Greenwich as positive, so +03:30 here is the offset
  // -03:30: 05:03:07Z becomes 01:33:07. This object is destroyed before the outer one, so TZ goes
  // back to JST-9 first and then to its original value.
  FixedZone west("XST+03:30");
  EXPECT_EQ(format_rfc3339_local(june_first(0)), "2025-06-01T01:33:07-03:30");
}

TEST(PacketLogNames, SortIsByteOrderAndListingFiltersNames) {
  TempDir dir;
  // Three names must be filtered out: one has the wrong extension, one the wrong prefix, and one
  // holds the byte 0xFF, which cannot occur in valid UTF-8. Of the rest, packets_1_10 sorts before
  // packets_1_2 because '1' is less than '2' at the first differing byte; numbers are not compared
  // by value.
  for (const char* name : {"packets_1_2.txt", "packets_1_10.txt", "packets_0.txt", "packets_x.log",
                           "other.txt", "packets_\xff.txt"}) {
    write_file(dir / name, "");
  }
  auto logs = list_packet_logs(dir.path());
  sort_packet_logs(logs);
  std::vector<std::string> names;
  for (auto& p : logs) names.push_back(p.filename().string());
  EXPECT_EQ(names,
            (std::vector<std::string>{"packets_0.txt", "packets_1_10.txt", "packets_1_2.txt"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(list_packet_logs(dir / "absent").empty());
}

class RawPacketLogTest : public ::testing::Test {
 protected:
  // Declared first and therefore destroyed last, so the zone stays fixed while the other members
  // exist.
  FixedZone zone_{"JST-9"};
  TempDir dir_;
  system_clock::time_point now_ = june_first(123456700);
  // Reads now_ at the time of the call through the captured pointer. No test moves now_, so time
  // stands still and two files opened in one test compete for the same name.
  WallClock clock_ = [this] { return now_; };
};

TEST_F(RawPacketLogTest, HeaderThenOneLinePerPacket) {
  RawPacketLog log(clock_);
  log.set_enabled(true, dir_.path());
  const std::uint8_t payload[] = {0x0A, 0xFF, 0x00};
  log.log_packet(7777, payload);
  // A packet without bytes still gets its line, with nothing after the last bar.
  log.log_packet(1, {});
  auto path = log.current_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "packets_20250601_140307.txt");
  EXPECT_EQ(read_file(*path),
            "# Packet capture started at 2025-06-01T14:03:07.123456700+09:00\n"
            "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n"
            "\n"
            "2025-06-01T14:03:07.123456700+09:00|Client:7777|0AFF00\n"
            "2025-06-01T14:03:07.123456700+09:00|Client:1|\n");
}

// A name already taken is left alone and a number is added: the plain name exists, so the first
// call takes _1 and the second, finding that one too, takes _2.
TEST_F(RawPacketLogTest, SameSecondGetsNumberedNames) {
  write_file(dir_ / "packets_20250601_140307.txt", "old");
  auto first = open_packet_log_file(dir_.path(), clock_);
  auto second = open_packet_log_file(dir_.path(), clock_);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path.filename(), "packets_20250601_140307_1.txt");
  EXPECT_EQ(second->path.filename(), "packets_20250601_140307_2.txt");
  EXPECT_EQ(read_file(dir_ / "packets_20250601_140307.txt"), "old");
}

TEST_F(RawPacketLogTest, AllVariantsTakenReusesTheLastOne) {
  write_file(dir_ / "packets_20250601_140307.txt", "x");
  // Together with the plain name this uses up all 100 names that can be tried for one second.
  for (int n = 1; n <= 99; ++n)
    write_file(dir_ / ("packets_20250601_140307_" + std::to_string(n) + ".txt"), "x");
  auto file = open_packet_log_file(dir_.path(), clock_);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path.filename(), "packets_20250601_140307_99.txt");
  // The writer is let go before the file is read back. The content must then begin with the
  // header's "# ": had the file been appended to, it would still begin with the old "x".
  file->writer.reset();
  EXPECT_EQ(read_file(file->path).substr(0, 2), "# ");
}

TEST_F(RawPacketLogTest, RollsOverAfterTheLineThatReachesTheLimit) {
  // Each line here is 35 (time) + 13 ("|Client:7777|") + 2 + 1 = 51 bytes; the limit is two lines.
  RawPacketLog log(clock_, 102);
  LogCapture logs;
  log.set_enabled(true, dir_.path());
  const std::uint8_t payload[] = {0x01};
  log.log_packet(7777, payload);
  auto first = *log.current_path();
  log.log_packet(7777, payload);  // reaches 102: still in the first file, then rolls over
  // The clock has not moved, so the new file differs from the first by its number suffix. It is
  // already open before another packet arrives.
  auto second = *log.current_path();
  EXPECT_NE(first, second);
  log.log_packet(7777, payload);
  auto count_lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  // Three header lines, the blank one included, plus the packets: two in the first file and one in
  // the second.
  EXPECT_EQ(count_lines(read_file(first)), 3 + 2);
  EXPECT_EQ(count_lines(read_file(second)), 3 + 1);
  EXPECT_TRUE(logs.contains(
      Level::Info, "Packet capture rolled over: " + first.string() + " -> " + second.string()));
}

TEST_F(RawPacketLogTest, FailedRollOverStopsLogging) {
  std::filesystem::path folder = dir_ / "logs";
  std::filesystem::create_directory(folder);
  // With a limit of one byte the first packet line already triggers the roll-over.
  RawPacketLog log(clock_, 1);
  LogCapture logs;
  log.set_enabled(true, folder);
  std::filesystem::remove_all(folder);  // the next file cannot be created
  const std::uint8_t payload[] = {0x01};
  log.log_packet(7777, payload);
  EXPECT_TRUE(logs.contains(Level::Warn, "Could not roll over packet capture; stopping capture"));
  // The log turns itself off and forgets its path, so later packets are not written to the old
  // file.
  EXPECT_FALSE(log.enabled());
  EXPECT_FALSE(log.current_path());
}

// Old files are chosen by name in byte order, not by age. In the last case packets_a_10.txt goes
// although packets_a_2.txt has the smaller number. The file opened by this start comes on top of
// the four that are kept.
TEST_F(RawPacketLogTest, SwitchingOnPrunesToTheFourGreatestNames) {
  struct Case {
    std::vector<std::string> existing;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {{"packets_1.txt", "packets_2.txt", "packets_3.txt", "packets_4.txt", "packets_5.txt",
        "packets_6.txt"},
       {"packets_1.txt", "packets_2.txt"}},
      {{"packets_1.txt", "packets_2.txt", "packets_3.txt", "packets_4.txt"}, {}},
      {{"packets_a_2.txt", "packets_a_10.txt", "packets_b.txt", "packets_c.txt", "packets_d.txt"},
       {"packets_a_10.txt"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (auto& name : c.existing) write_file(dir / name, "1234");
    RawPacketLog log(clock_);
    LogCapture logs;
    log.set_enabled(true, dir.path());
    for (auto& name : c.existing) {
      bool removed = std::find(c.removed.begin(), c.removed.end(), name) != c.removed.end();
      EXPECT_EQ(std::filesystem::exists(dir / name), !removed) << name;
      if (removed) {
        EXPECT_TRUE(logs.contains(
            Level::Info, "Removed old packet capture " + (dir / name).string() + " (4 bytes)"));
      }
    }
    // With six old files this is 4 + 1 = 5, and with four it is also 5. The new
    // packets_20250601_140307.txt sorts below packets_3.txt, so it would not have survived had it
    // been counted among the four.
    EXPECT_EQ(list_packet_logs(dir.path()).size(), std::min<std::size_t>(c.existing.size(), 4) + 1);
    log.set_enabled(false, dir.path());
  }
}

TEST_F(RawPacketLogTest, UnremovableEntryIsReportedAndKept) {
  for (const char* name : {"packets_1.txt", "packets_2.txt", "packets_3.txt", "packets_4.txt"}) {
    write_file(dir_ / name, "");
  }
  // A folder whose name matches the log pattern and sorts lowest of the five entries, so pruning
  // picks it. Removing a folder that is not empty fails, which gives a portable way to provoke the
  // error, even when the tests run as root.
  std::filesystem::create_directory(dir_ / "packets_0.txt");
  write_file(dir_ / "packets_0.txt" / "inside", "keeps the folder non-empty");
  RawPacketLog log(clock_);
  LogCapture logs;
  log.set_enabled(true, dir_.path());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "packets_0.txt"));
  bool warned = false;
  for (auto& line : logs.lines()) {
    // Just the start of the message is compared, since the system's error text follows it.
    warned |= line.level == Level::Warn &&
              line.text.starts_with("Could not remove " + (dir_ / "packets_0.txt").string() + ": ");
  }
  EXPECT_TRUE(warned);
}

// Switching to the state the log is already in does nothing: the first "off" and the second "on"
// add neither a message nor a file, leaving one start and one stop.
TEST_F(RawPacketLogTest, SwitchingMessages) {
  LogCapture logs;
  RawPacketLog log(clock_);
  log.set_enabled(false, dir_.path());
  log.set_enabled(true, dir_.path());
  log.set_enabled(true, dir_.path());
  EXPECT_EQ(list_packet_logs(dir_.path()).size(), 1u);
  auto path = *log.current_path();
  log.set_enabled(false, dir_.path());
  std::vector<std::string> texts;
  for (auto& line : logs.lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Raw packet logging started: " + path.string(),
                                             "Raw packet logging stopped: " + path.string()}));

  // A start that could not create its file stops silently.
  logs.clear();
  log.set_enabled(true, dir_ / "absent");
  // Unlike a failed roll-over, a start that finds no folder leaves the log enabled, though there
  // is no file behind it.
  EXPECT_TRUE(log.enabled());
  log.set_enabled(false, dir_ / "absent");
  EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
}  // namespace korvane::logging
