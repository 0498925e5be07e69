/*
 * Checks which log events a console filter lets through, given an event's level and target. A
 * filter is either built with its default or parsed from a comma-separated directive, where a bare
 * level applies in general and target=level applies to the modules below that prefix. A malformed
 * directive yields no filter at all.
 */
#include "logging/console_filter.h"

#include <gtest/gtest.h>

namespace korvane::logging {
namespace {

constexpr std::string_view kCapture = "korvane_dps_meter_lib::capture::stream_processor";
constexpr std::string_view kCombat = "korvane_dps_meter_lib::combat::data_storage";

TEST(ConsoleFilter, DefaultAdmitsInfoAndAbove) {
  ConsoleFilter filter;
  EXPECT_FALSE(filter.admits(Level::Debug, kCapture));
  EXPECT_TRUE(filter.admits(Level::Info, kCapture));
  EXPECT_TRUE(filter.admits(Level::Error, kCombat));
}

TEST(ConsoleFilter, Directives) {
  struct Case {
    std::string_view directive;
    Level level;
    std::string_view target;
    bool admitted;
  };
  // With warn for the library and debug for combat, the longer prefix decides: combat passes at
  // Debug, capture is held back at Info. Without a bare level, a target that matches no entry is
  // shut out even at Error.
  const Case cases[] = {
      {"debug", Level::Debug, kCapture, true},
      {"warn", Level::Info, kCapture, false},
      {"info,korvane_dps_meter_lib::capture=trace", Level::Trace, kCapture, true},
      {"info,korvane_dps_meter_lib::capture=trace", Level::Debug, kCombat, false},
      {"korvane_dps_meter_lib::capture=debug", Level::Error, kCombat, false},
      {"korvane_dps_meter_lib=warn,korvane_dps_meter_lib::combat=debug", Level::Debug, kCombat,
       true},
      {"korvane_dps_meter_lib=warn,korvane_dps_meter_lib::combat=debug", Level::Info, kCapture,
       false},
      {"info,korvane_dps_meter_lib::combat=off", Level::Error, kCombat, false},
  };
  for (const Case& c : cases) {
    auto filter = ConsoleFilter::parse(c.directive);
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(filter.has_value()) << c.directive;
    EXPECT_EQ(filter->admits(c.level, c.target), c.admitted) << c.directive << " " << c.target;
  }
}

TEST(ConsoleFilter, MalformedDirectivesAreRejected) {
  // One bad part rejects the whole text, so the valid info in "info,,x=" is not kept.
  for (std::string_view bad : {"", "loud", "=debug", "a=loud", "info,,x=", ","}) {
    EXPECT_FALSE(ConsoleFilter::parse(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace korvane::logging
