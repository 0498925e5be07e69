#pragma once
// The one application state: every long-lived object that commands and tasks share. Set-up
// builds it once and registers it with the application; nothing in it is replaced whole
// afterwards, each part changes inside its own lock or atomic.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "account/account_status_cache.h"
#include "account/sign_in_services.h"
#include "account/token_store.h"
#include "app/capture_notice.h"
#include "app/overlay_state.h"
#include "app/window_placement.h"
#include "capture/combat_port_detector.h"
#include "capture/ping_tracker.h"
#include "config/settings.h"
#include "history/fight_history.h"
#include "i18n/lookup.h"
#include "json/json_value.h"
#include "stats/dps_calculator.h"
#include "store/data_storage.h"

namespace korvane::net {
class HttpClient;
}

namespace korvane::app {

// A value behind its own mutex; take `mutex` for every access to `value`.
template <typename T>
struct Guarded {
  std::mutex mutex;
  T value;
};

struct AppState {
  std::unique_ptr<history::FightHistory> history;
  std::unique_ptr<config::SettingsStore> settings;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> resource_data_dir;
  std::shared_ptr<store::DataStorage> store;
  std::shared_ptr<capture::PingTracker> capture_stats;
  std::shared_ptr<capture::CombatPortDetector> capture_control;
  i18n::SkillNames skill_names;  // a shared handle: copies refer to the same table
  i18n::NpcTable npc_names;      // likewise
  // Shared by every request to the account service and the content server; none only when
  // no client could be built at all.
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<std::atomic<bool>> capture_suspended;
  std::shared_ptr<OverlayState> overlay;
  // The fight recorder only tries this mutex; the tick and the commands wait for it.
  Guarded<stats::DpsCalculator> calculator;
  // Not asked yet, asked without an account, or the account's summary; its own mutex.
  account::AccountStatusCache account_cache;
  // The sealed account token in the data folder; one lock around every token operation.
  std::shared_ptr<account::TokenStore> tokens;
  // Hands a checked address or folder to the desktop's handler; none: logged, not opened.
  account::UrlOpener url_opener;

  // Process-wide values that live as long as the application.
  // The monitor the live details window was last placed on; -1: none.
  std::atomic<std::int64_t> details_placed_monitor{-1};
  // Window label -> the details request parked until that window's page asks for it.
  Guarded<std::map<std::string, json::JsonValue>> pending_details_requests;
  std::atomic<std::uint64_t> details_request_counter{0};
  // Fight ids that have an automatic upload task running.
  Guarded<std::set<std::string>> auto_upload_in_flight;
  // Why capture is off; none while it can run.
  Guarded<std::optional<CaptureOffNotice>> capture_off;
  // Tool window label -> where the program itself last put it.
  Guarded<std::map<std::string, WindowRect>> program_placements;
};

}  // namespace korvane::app
