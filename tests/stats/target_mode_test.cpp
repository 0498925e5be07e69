/*
 * Checks that mode names are matched exactly, with any other text giving LastHitByMe, and that
 * each mode's name parses back to the same mode.
 */
#include "stats/target_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::stats {
namespace {

TEST(TargetMode, ParsesExactNamesAndFallsBackToLastHitByMe) {
  struct Case {
    // A std::string and not a char pointer, so that the 12-character "allTargets\0x" keeps its
    // zero byte and tail; cut at the zero, it would wrongly match.
    std::string text;
    TargetMode mode;
  };
  const Case cases[] = {
      {"bossTargets", TargetMode::BossTargets},
      {"mostDamage", TargetMode::MostDamage},
      {"mostRecent", TargetMode::MostRecent},
      {"lastHitByMe", TargetMode::LastHitByMe},
      {"allTargets", TargetMode::AllTargets},
      {"trainTargets", TargetMode::TrainTargets},
      {"", TargetMode::LastHitByMe},
      {"MostDamage", TargetMode::LastHitByMe},
      {"mostdamage", TargetMode::LastHitByMe},
      {"bossTargets ", TargetMode::LastHitByMe},
      {std::string("allTargets\0x", 12), TargetMode::LastHitByMe},
      {"nonsense", TargetMode::LastHitByMe},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_target_mode(c.text), c.mode) << "text '" << c.text << "'";
  }
}

TEST(TargetMode, NamesParseBackToTheirMode) {
  // Covers values 0 to 5 only. A mode added with a higher value needs this bound raised to be
  // checked.
  for (std::uint8_t value = 0; value <= 5; ++value) {
    const auto mode = static_cast<TargetMode>(value);
    EXPECT_EQ(parse_target_mode(target_mode_name(mode)), mode) << "value " << int{value};
  }
}

}  // namespace
}  // namespace korvane::stats
