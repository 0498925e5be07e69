/*
 * Assembles the shared application state in dependency order: the store and settings come first,
 * then the name tables, whose language may come from the settings, and last the calculator, which
 * is given the store, tables and ping tracker. Capture objects are created, but nothing here
 * starts a capture.
 */
#include "invoke_state.h"

#include "config/settings.h"
#include "history/fight_history.h"
#include "i18n/lookup.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"

namespace korvane::kvtool {

std::shared_ptr<app::AppState> build_headless_state(
    const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& resources,
    const std::optional<std::string>& language) {
  auto state = std::make_shared<app::AppState>();
  state->data_dir = data_dir;
  state->resource_data_dir = resources;
  state->store = store::new_data_storage();
  state->settings = config::load_settings(data_dir);
  // Without a resource folder the tables stay as AppState made them and the language argument has
  // no effect.
  if (resources) {
    const std::string lang =
        language ? *language
                 : config::settings_get(*state->settings, "dpsMeter.language").value_or("en");
    i18n::load_name_tables(state->skill_names, state->npc_names, *resources, lang);
  }
  state->history = history::open_fight_history(data_dir);
  // The program's own client, so the online commands reach KORVANE_API as they would there.
  state->http = net::make_http_client(net::service_client_settings());
  // The same tracker is handed to the calculator below.
  state->capture_stats = std::make_shared<capture::PingTracker>();
  state->capture_control = std::make_shared<capture::CombatPortDetector>();
  state->capture_suspended = std::make_shared<std::atomic<bool>>(false);
  state->overlay = std::make_shared<app::OverlayState>();
  state->calculator.value = stats::new_dps_calculator(state->store, state->skill_names,
                                                      state->npc_names, state->capture_stats);
  return state;
}

}  // namespace korvane::kvtool
