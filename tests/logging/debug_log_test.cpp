#include "logging/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "logging/logger.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::logging {
namespace {

using korvane::testing::LogCapture;
using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;

TEST(DebugLine, Format) {
  auto when = std::chrono::system_clock::now();
  std::string line = format_debug_line(when, Level::Info,
                                       "korvane_dps_meter_lib::config::settings", "x count=3");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d:\d\d\.\d{3} INFO settings - x count=3\n)")))
      << line;
  EXPECT_EQ(module_segment(""), "");
  EXPECT_EQ(module_segment("plain"), "plain");
  EXPECT_EQ(format_debug_line(when, Level::Warn, "", "t").substr(12), " WARN  - t\n");
}

// Each test drives its own output attached to the subscriber, so the INFO start line
// reaches its file exactly as it would reach the process-wide one.
class DebugFileOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { add_output(output_); }
  void TearDown() override {
    output_->set_enabled(false, dir_.path());
    remove_output(output_);
  }
  std::string file() const { return read_file(dir_ / "debug.log"); }

  TempDir dir_;
  std::shared_ptr<DebugFileOutput> output_ = std::make_shared<DebugFileOutput>();
  spdlog::logger& settings_log_ = logger_for("korvane_dps_meter_lib::config::settings");
};

TEST_F(DebugFileOutputTest, StartLineThenEventsAtDebugAndAbove) {
  output_->set_enabled(true, dir_.path());
  settings_log_.trace("hidden");
  settings_log_.debug("shown");
  log_event(settings_log_, Level::Warn, {{"message", "x"}, {"count", 3}});
  std::string text = file();
  std::regex expected(R"(\d\d:\d\d:\d\d\.\d{3} INFO logger - Debug file logging started: .*/debug\.log
\d\d:\d\d:\d\d\.\d{3} DEBUG settings - shown
\d\d:\d\d:\d\d\.\d{3} WARN settings - x count=3
)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(DebugFileOutputTest, SwitchingTwiceOpensOnceAndOffWhileOffIsSilent) {
  LogCapture logs;
  output_->set_enabled(false, dir_.path());
  output_->set_enabled(true, dir_.path());
  output_->set_enabled(true, dir_.path());
  EXPECT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].text.rfind("Debug file logging started: ", 0), 0u);
  output_->set_enabled(false, dir_.path());
  EXPECT_TRUE(logs.contains(Level::Info, "Debug file logging stopped"));
  settings_log_.error("after off");
  EXPECT_EQ(file().find("after off"), std::string::npos);
  // The stop line reaches the console only, never the file.
  EXPECT_EQ(file().find("stopped"), std::string::npos);
}

TEST_F(DebugFileOutputTest, FileAlreadyOverCapGetsNothing) {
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
  EXPECT_NE(text.find(" - " + std::string(237, 'q') + "...\n"), std::string::npos);
}

TEST_F(DebugFileOutputTest, UnwritableFolderGivesNoFileAndNoMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
  LogCapture logs;
  output_->set_enabled(true, dir_.path());
  EXPECT_TRUE(logs.lines().empty());
  output_->set_enabled(false, dir_.path());
  EXPECT_TRUE(logs.contains(Level::Info, "Debug file logging stopped"));
}

TEST_F(DebugFileOutputTest, MissingFolderGivesNoFileAndNoMessage) {
  LogCapture logs;
  output_->set_enabled(true, dir_.path() / "absent");
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_TRUE(output_->enabled());
  output_->set_enabled(false, dir_.path() / "absent");
  EXPECT_TRUE(logs.contains(Level::Info, "Debug file logging stopped"));
}

}  // namespace
}  // namespace korvane::logging
