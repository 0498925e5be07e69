/*
 * Drives the debug log file through its switch: turning it on opens debug.log in a folder and
 * writes a start line, and turning it off announces a stop that the file does not receive. Events
 * logged in between reach the file as short lines with a clock, level, last module segment and
 * text. Further tests cover the size cap, the cut of long messages, and folders in which the file
 * cannot be opened.
 */
#include "logging/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

#include "logging/logger.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::logging {
namespace {

using korvane::testing::LogCapture;
using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;

// Checks that every line starts with a "HH:MM:SS.mmm " clock and returns the lines without it.
std::string without_clocks(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    // A d stands for any digit, other characters for themselves. The 13 positions include the
    // blank after the clock, and the length test keeps the loop from indexing past a short line.
    const char* shape = "dd:dd:dd.ddd ";
    bool ok = line.size() >= 13;
    for (std::size_t i = 0; ok && i < 13; ++i) {
      ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                           : line[i] == shape[i];
    }
    // A line without a clock is marked rather than dropped, so the exact comparisons of the
    // callers fail and show it.
    out += ok ? line.substr(13) : "<no clock>" + line;
    out += '\n';
  }
  return out;
}

TEST(DebugLine, Format) {
  auto when = std::chrono::system_clock::now();
  std::string line =
      format_debug_line(when, Level::Info, "korvane_dps_meter_lib::config::settings", "x count=3");
  EXPECT_EQ(without_clocks(line), "INFO settings - x count=3\n");
  EXPECT_EQ(module_segment(""), "");
  EXPECT_EQ(module_segment("plain"), "plain");
  // An empty target leaves its place empty, giving "WARN  - t" with two blanks. Cutting 12
  // characters removes the clock and keeps the blank behind it.
  EXPECT_EQ(format_debug_line(when, Level::Warn, "", "t").substr(12), " WARN  - t\n");
}

// Each test drives its own output attached to the subscriber, so the INFO start line
// reaches its file exactly as it would reach the process-wide one.
class DebugFileOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { add_output(output_); }
  void TearDown() override {
    // Ends the file output of tests that leave it on. After a test that has already switched it
    // off, this call does nothing, as switching off twice is silent.
    output_->set_enabled(false, dir_.path());
    remove_output(output_);
  }
  // Reads from disk while the output may still be open, so a line is seen here only if the output
  // does not hold it back in a buffer.
  std::string file() const { return read_file(dir_ / "debug.log"); }

  TempDir dir_;
  std::shared_ptr<DebugFileOutput> output_ = std::make_shared<DebugFileOutput>();
  spdlog::logger& settings_log_ = logger_for("korvane_dps_meter_lib::config::settings");
};

TEST_F(DebugFileOutputTest, StartLineThenEventsAtDebugAndAbove) {
  output_->set_enabled(true, dir_.path());
  settings_log_.trace("hidden");
  settings_log_.debug("shown");
  // The message comes first and the other fields follow as name=value, which gives "x count=3" in
  // the file.
  log_event(settings_log_, Level::Warn, {{"message", "x"}, {"count", 3}});
  EXPECT_EQ(without_clocks(file()),
            "INFO logger - Debug file logging started: " + (dir_ / "debug.log").string() +
                "\nDEBUG settings - shown\nWARN settings - x count=3\n");
}

TEST_F(DebugFileOutputTest, SwitchingTwiceOpensOnceAndOffWhileOffIsSilent) {
  LogCapture logs;
  output_->set_enabled(false, dir_.path());
  output_->set_enabled(true, dir_.path());
  output_->set_enabled(true, dir_.path());
  // This single line accounts for all three calls: off while off says nothing, the first on says
  // one line, the second on says nothing.
  EXPECT_EQ(logs.lines().size(), 1u);
  // rfind with position 0 can match only at the beginning, so this is a starts-with test.
  EXPECT_EQ(logs.lines()[0].text.rfind("Debug file logging started: ", 0), 0u);
  output_->set_enabled(false, dir_.path());
  EXPECT_TRUE(logs.contains(Level::Info, "Debug file logging stopped"));
  settings_log_.error("after off");
  EXPECT_EQ(file().find("after off"), std::string::npos);
  // The stop line reaches the console only, never the file.
  EXPECT_EQ(file().find("stopped"), std::string::npos);
}

TEST_F(DebugFileOutputTest, FileAlreadyOverCapGetsNothing) {
  // One byte above the cap at opening, so not even the start line is added and the size stays the
  // same.
  std::string big(kDebugLogCapBytes + 1, 'z');
  write_file(dir_ / "debug.log", big);
  output_->set_enabled(true, dir_.path());
  settings_log_.error("late");
  EXPECT_EQ(file().size(), big.size());
}

TEST_F(DebugFileOutputTest, CapAllowsOneLineAboveAndThenStops) {
  // Just under the cap: the next line is written (ending above it), the one after is not.
  write_file(dir_ / "debug.log", std::string(kDebugLogCapBytes - 10, 'z'));
  output_->set_enabled(true, dir_.path());
  // The start line already used up the 10 bytes that were left and ended above the cap. The first
  // event therefore comes too late, which is why its absence is checked below.
  settings_log_.error("first");
  settings_log_.error("second");
  std::string text = file();
  EXPECT_NE(text.find("Debug file logging started"), std::string::npos);
  EXPECT_EQ(text.find("first"), std::string::npos);
}

TEST_F(DebugFileOutputTest, LongMessagesAreCutInTheFile) {
  output_->set_enabled(true, dir_.path());
  settings_log_.info("{}", std::string(300, 'q'));
  std::string text = file();
  // 237 characters and three dots make 240, the longest text a line may carry.
  EXPECT_NE(text.find(" - " + std::string(237, 'q') + "...\n"), std::string::npos);
}

TEST_F(DebugFileOutputTest, UnwritableFolderGivesNoFileAndNoMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  // The owner may list and enter the folder but not create a file in it.
  std::filesystem::permissions(
      dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  LogCapture logs;
  output_->set_enabled(true, dir_.path());
  EXPECT_TRUE(logs.lines().empty());
  output_->set_enabled(false, dir_.path());
  EXPECT_TRUE(logs.contains(Level::Info, "Debug file logging stopped"));
}

TEST_F(DebugFileOutputTest, UnopenableFileGivesNoFileAndNoMessage) {
  write_file(dir_ / "plain-file", "x");
  // One folder does not exist and is not created; the other is a plain file, so no path below it
  // can be opened.
  for (const char* folder : {"absent", "plain-file"}) {
    LogCapture logs;
    output_->set_enabled(true, dir_.path() / folder);
    EXPECT_TRUE(logs.lines().empty()) << folder;
    // The switch stays on although there is no file. Events logged now are lost without an error,
    // and switching off still announces the stop.
    EXPECT_TRUE(output_->enabled()) << folder;
    settings_log_.error("nowhere");
    output_->set_enabled(false, dir_.path() / folder);
    EXPECT_TRUE(logs.contains(Level::Info, "Debug file logging stopped")) << folder;
  }
}

}  // namespace
}  // namespace korvane::logging
