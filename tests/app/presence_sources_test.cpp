/*
 * Checks the callbacks through which the presence code reads the app's state: before a state is
 * registered they report not ready and no setting, and afterwards they follow that state as
 * settings, texts and the local profile change.
 */
#include "app/presence_sources.h"

#include <gtest/gtest.h>

#include "app/app_rig.h"
#include "support/store_state_access.h"
#include "support/temp_dir.h"

namespace korvane::app {
namespace {

using testing::AppRig;

TEST(PresenceSources, ReadTheRegisteredStateOnly) {
  AppRig rig;
  // Built once, before any state exists, and used to the end, so the callbacks must look the state
  // up at each call and not keep what they found here.
  presence::PresenceSources sources = presence_sources(rig.app);
  EXPECT_FALSE(sources.ready());
  EXPECT_EQ(sources.setting("dpsMeter.discordActivity"), std::nullopt);

  auto state = rig.register_state();
  EXPECT_TRUE(sources.ready());
  rig.set("dpsMeter.discordActivity", "true");
  EXPECT_EQ(sources.setting("dpsMeter.discordActivity"), "true");
  EXPECT_EQ(sources.setting("dpsMeter.language"), std::nullopt);
  EXPECT_EQ(sources.application_id, presence::built_in_discord_application_id());
  // Milliseconds since 1970 passed this bound in 2020, so a count of seconds or a clock that
  // starts at boot would fall short.
  EXPECT_GT(sources.wall_clock_ms(), 1'600'000'000'000);

  // The texts come from the state's store and resource folder.
  korvane::testing::TempDir resources;
  std::filesystem::create_directories(resources / "ui");
  korvane::testing::write_file(resources / "ui" / "en.json",
                               R"({"presence": {"inGame": "Somewhere"}})");
  EXPECT_EQ(sources.compose("en").details, "In game");
  state->resource_data_dir = resources.path();
  EXPECT_EQ(sources.compose("en").details, "Somewhere");
  korvane::testing::write_state(*state->store, [](store::detail::StoreState& s) {
    s.local_name = "Alice";
    s.local_profile = store::LocalProfile{"Alice", 2, 30};
  });
  EXPECT_EQ(sources.compose("en").details, "Alice \xC2\xB7 Ranger \xC2\xB7 Lv 30");
}

}  // namespace
}  // namespace korvane::app
