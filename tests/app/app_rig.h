#pragma once
// An application over the fake shell and the manual runtime, with a registered state on a
// temporary data folder, for the window, tick and set-up tests.

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/application.h"
#include "stats/dps_calculator.h"
#include "config/settings.h"
#include "history/fight_history.h"
#include "support/fake_shell.h"
#include "support/manual_runtime.h"
#include "support/temp_dir.h"

namespace korvane::app::testing {

struct AppRig {
  korvane::testing::TempDir data;
  std::shared_ptr<korvane::testing::FakeShell> shell =
      std::make_shared<korvane::testing::FakeShell>();
  std::shared_ptr<korvane::testing::ManualRuntime> runtime =
      std::make_shared<korvane::testing::ManualRuntime>();
  AppHandle app = std::make_shared<Application>(shell, runtime);

  // Tasks hold the application handle, which holds the runtime: drop them with the rig.
  ~AppRig() { runtime->drop_pending(); }

  // A state like set-up's, without the capture road.
  std::shared_ptr<AppState> register_state() {
    auto state = std::make_shared<AppState>();
    state->data_dir = data.path();
    state->settings = config::load_settings(data.path());
    state->history = history::open_fight_history(data.path());
    state->store = store::new_data_storage();
    state->capture_stats = std::make_shared<capture::PingTracker>();
    state->capture_control = std::make_shared<capture::CombatPortDetector>();
    state->capture_suspended = std::make_shared<std::atomic<bool>>(false);
    state->overlay = std::make_shared<OverlayState>();
    state->calculator.value = stats::new_dps_calculator(state->store, state->skill_names,
                                                         state->npc_names, state->capture_stats);
    app->manage(state);
    return state;
  }

  void set(const std::string& key, const std::string& value) {
    config::settings_set(*app->state()->settings, key, value);
  }
  std::optional<std::string> get(const std::string& key) const {
    return config::settings_get(*app->state()->settings, key);
  }
};

inline shell::Monitor monitor(std::optional<std::string> name, std::int32_t x, std::int32_t y,
                              std::uint32_t width, std::uint32_t height, double scale = 1.0) {
  shell::Monitor m;
  m.name = std::move(name);
  m.position = {x, y};
  m.size = {width, height};
  m.scale_factor = scale;
  return m;
}

}  // namespace korvane::app::testing
