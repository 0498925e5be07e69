/*
 * Builds the set of callables through which the presence thread reads the program. Each callable
 * that needs the application state looks it up through a copied handle on every call, so the set
 * can be built before a state is registered; until then ready is false, settings read as none and
 * the content is default.
 */
#include "app/presence_sources.h"

#include <chrono>

#include "app/app_state.h"
#include "config/settings.h"
#include "platform/window_detector.h"
#include "presence/presence_texts.h"

namespace korvane::app {

presence::PresenceSources presence_sources(const AppHandle& app) {
  presence::PresenceSources sources;
  sources.ready = [app] { return app->state() != nullptr; };
  sources.setting = [app](std::string_view key) -> std::optional<std::string> {
    std::shared_ptr<AppState> state = app->state();
    if (!state) return std::nullopt;
    return config::settings_get(*state->settings, std::string(key));
  };
  // Used by the presence thread alone.
  std::shared_ptr<platform::GameWindowDetector> detector = platform::make_game_window_detector();
  // The callable shares ownership of the detector, which thus lives as long as any copy of it.
  sources.game_window_found = [detector] { return detector->find_game_window().has_value(); };
  sources.wall_clock_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // The clock is copied here, so it must be assigned above; replacing sources.wall_clock_ms later
  // leaves this one unchanged.
  sources.compose = [app, clock = sources.wall_clock_ms](const std::string& language) {
    std::shared_ptr<AppState> state = app->state();
    if (!state) return presence::ActivityContent{};
    presence::PresenceInputs in;
    in.language = language;
    in.resource_data_dir = state->resource_data_dir;
    // A bare pointer: the local state keeps the store alive until composing returns.
    in.store = state->store.get();
    in.npcs = state->npc_names;
    in.now_ms = clock();
    // Taken for the same instant as now_ms, so both agree across a daylight-saving change.
    in.utc_offset_s = presence::local_utc_offset_seconds(in.now_ms);
    return presence::compose_activity_content(in);
  };
  sources.connect = [](const std::string& application_id) {
    return presence::connect_discord(application_id);
  };
  sources.application_id = presence::built_in_discord_application_id();
  // Steady, so setting the system time does not disturb measured intervals.
  sources.monotonic_now = [] { return std::chrono::steady_clock::now(); };
  return sources;
}

void spawn_app_presence_thread(const AppHandle& app) {
  presence::spawn_presence_thread(presence_sources(app));
}

}  // namespace korvane::app
