#include "app/setup.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "account/service_address.h"
#include "account/token_store.h"
#include "app/app_log.h"
#include "app/app_state.h"
#include "app/details_monitor.h"
#include "app/online_tasks.h"
#include "app/open_with_shell.h"
#include "app/overlay_lock.h"
#include "app/overlay_state.h"
#include "app/presence_sources.h"
#include "app/runtime.h"
#include "app/setting_numbers.h"
#include "app/tool_windows.h"
#include "capture/pcap_api.h"
#include "capture/ping_tracker.h"
#include "config/settings.h"
#include "history/fight_history.h"
#include "i18n/lookup.h"
#include "logging/debug_log.h"
#include "logging/logger.h"
#include "logging/packet_log.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"
#include "platform/process_privileges.h"
#include "platform/stop_signal.h"
#include "platform/url_launcher.h"
#include "platform/user_key_store.h"
#include "shell/shell.h"
#include "stats/dps_calculator.h"
#include "store/data_storage.h"
#include "supporters/supporter_roster.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<net::HttpClient> build_http_client() {
  try {
    return net::make_http_client(net::service_client_settings());
  } catch (const std::exception&) {
    // Without its settings the client still serves, with the defaults.
    return net::make_http_client(net::HttpClientSettings{});
  }
}

// "window.x" and "window.y" exactly as stored (not trimmed), each at least -9999.
void restore_meter_position(shell::Shell& shell, const config::SettingsStore& settings) {
  if (!shell.exists(kMeterLabel)) return;
  auto x_text = config::settings_get(settings, "window.x");
  auto y_text = config::settings_get(settings, "window.y");
  if (x_text && y_text) {
    auto x = parse_setting_i32(*x_text);
    auto y = parse_setting_i32(*y_text);
    if (x && y && *x >= kLowestSavedCoordinate && *y >= kLowestSavedCoordinate) {
      (void)shell.set_position(kMeterLabel, shell::PhysicalPosition{*x, *y});
    }
  }
  (void)shell.set_always_on_top(kMeterLabel, true);
  // The tool windows are keep-above too: the meter stays over them, whichever is raised.
  (void)shell.keep_above_own_windows(kMeterLabel);
}

// The true cause of a capture that cannot run goes into the capture road's error line; the
// probe of the capture hooks then answers no.
std::optional<CaptureOffNotice> explain_capture_block(const SetupHooks& hooks,
                                                      live::CaptureSetupHooks& capture_hooks) {
  if (!hooks.capture_block) return std::nullopt;
  const std::optional<CaptureBlock> block = hooks.capture_block();
  if (!block) return std::nullopt;
  CaptureOffNotice notice = capture_off_notice(*block, running_program_path());
  capture_hooks.npcap_available = [] { return false; };
  capture_hooks.unavailable_message = notice.log_line;
  return notice;
}

void call(const std::function<void(const AppHandle&)>& hook, const AppHandle& app) {
  if (hook) hook(app);
}

}  // namespace

SetupHooks default_setup_hooks() {
  SetupHooks hooks;
  hooks.env = process_environment();
  hooks.resource_folder = executable_folder;
  hooks.capture = live::default_capture_setup_hooks();
  hooks.capture.spawn_dispatcher = nullptr;
  // Capturing needs the library and the right to open devices; either missing keeps it off.
  hooks.capture_block = probe_capture_block;
  hooks.make_http_client = build_http_client;
  hooks.make_token_store = [](const fs::path& data_dir) {
    return std::make_shared<account::TokenStore>(data_dir, platform::secret_service_key_store());
  };
  hooks.open_url = [](const std::string& target) {
    if (!platform::open_with_system_handler(target)) app_log().warn("Could not open {}", target);
  };
  hooks.parse_hotkey = platform::parse_hotkey;
  hooks.tick = default_tick_hooks();
  hooks.spawn_presence_thread = spawn_app_presence_thread;
  hooks.start_hotkey_thread = [](const AppHandle& app, const HotkeyChoice& keys) {
    // Set-up's own started flag: one hotkey thread per run.
    auto started = std::make_shared<platform::StopSignal>();
    start_hotkey_thread(started, hotkey_bindings(app, keys, apply_overlay_lock),
                        [] { return platform::make_hotkey_backend(); });
  };
  hooks.fight_recorder_task = [](const AppHandle& app) { fight_recorder_task(app); };
  hooks.refresh_supporter_roster = refresh_supporter_roster;
  return hooks;
}

SetupHooks headless_setup_hooks() {
  SetupHooks hooks = default_setup_hooks();
  hooks.spawn_presence_thread = nullptr;
  hooks.start_hotkey_thread = nullptr;
  hooks.tick.is_game_foreground = [] { return false; };
  hooks.open_url = nullptr;
  without_live_capture(hooks);
  return hooks;
}

void without_live_capture(SetupHooks& hooks) {
  hooks.capture.npcap_available = [] { return true; };
  hooks.capture_block = nullptr;
  hooks.capture.start_capture = [](const capture::RunningFlag&, const capture::PacketSender&) {};
}

void setup_app(const AppHandle& app) {
  setup_app(app, default_setup_hooks());
}

void setup_app(const AppHandle& app, SetupHooks hooks) {
  shell::Shell& shell = app->shell();

  // The data folder, created with its parents; a failure shows in later writes.
  const fs::path data_dir = hooks.data_dir
                                ? *hooks.data_dir
                                : resolve_data_dir(hooks.env ? hooks.env : process_environment());
  {
    std::error_code ignored;
    fs::create_directories(data_dir, ignored);
  }

  // Empty name tables and DOT set.
  i18n::SkillNames skill_names;
  i18n::NpcTable npc_names;
  std::unordered_set<std::uint32_t> dot_skill_ids;

  // The resource data folder.
  const std::optional<fs::path> resource_data_dir =
      hooks.resource_data_dir
          ? hooks.resource_data_dir
          : find_resource_data_dir(hooks.resource_folder ? hooks.resource_folder() : fs::path("."),
                                   hooks.env ? hooks.env : process_environment());
  if (!resource_data_dir) {
    app_log().warn("Failed to find data directory!");
  } else {
    // DOT skill ids: an unusable file adds none and says nothing.
    if (auto ids = load_dot_skill_ids(*resource_data_dir)) {
      dot_skill_ids = std::move(*ids);
      app_log().info("Loaded {} DOT skill IDs", dot_skill_ids.size());
    }
    // The language, from a store that lives only for this read.
    std::string language = "en";
    if (hooks.language) {
      language = *hooks.language;
    } else {
      // The store kept below says what is wrong with the file, once.
      auto language_settings = config::load_settings(data_dir, config::LoadNotices::Quiet);
      if (auto stored = config::settings_get(*language_settings, "dpsMeter.language")) {
        language = std::move(*stored);
      }
    }
    i18n::load_name_tables(skill_names, npc_names, *resource_data_dir, language);
  }

  // The combat model, the capture statistics and the calculator.
  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  auto capture_stats = std::make_shared<capture::PingTracker>();
  auto capture_control = std::make_shared<capture::CombatPortDetector>();
  stats::DpsCalculator calculator =
      stats::new_dps_calculator(store, skill_names, npc_names, capture_stats);
  // The meter's supporter marks follow the roster the refresh installs in the store.
  calculator.is_supporter = supporters::is_supporter;

  // Settings and the two logs they may switch on.
  std::unique_ptr<config::SettingsStore> settings = config::load_settings(data_dir);
  if (config::settings_get(*settings, "dpsMeter.debugLoggingEnabled") == "true") {
    logging::set_debug_file_logging(true, data_dir);
  }
  if (config::settings_get(*settings, "dpsMeter.saveRawPackets") == "true") {
    logging::set_raw_packet_logging(true, data_dir);
  }

  // Fight history, HTTP client, capture flag and overlay state.
  std::unique_ptr<history::FightHistory> history = history::open_fight_history(data_dir);
  std::shared_ptr<net::HttpClient> http =
      hooks.make_http_client ? hooks.make_http_client() : nullptr;
  // The settings say it in a plain sentence, with this text as its tooltip.
  if (!account::api_base_url()) {
    logging::logger_for(account::kAccountTarget)
        .info("Sign-in and fight uploads are off: {}", account::no_service_address_text());
  }
  auto capture_suspended = std::make_shared<std::atomic<bool>>(false);
  auto overlay = std::make_shared<OverlayState>();

  // The application state, registered with the application.
  auto state = std::make_shared<AppState>();
  state->history = std::move(history);
  state->settings = std::move(settings);
  state->data_dir = data_dir;
  state->resource_data_dir = resource_data_dir;
  state->store = store;
  state->capture_stats = capture_stats;
  state->capture_control = capture_control;
  state->skill_names = skill_names;
  state->npc_names = npc_names;
  state->http = std::move(http);
  state->capture_suspended = capture_suspended;
  state->overlay = std::move(overlay);
  state->calculator.value = std::move(calculator);
  if (hooks.make_token_store) state->tokens = hooks.make_token_store(data_dir);
  // What the online services open passes the same allow-list as the pages' links.
  if (hooks.open_url) {
    state->url_opener = [open = std::move(hooks.open_url), data_dir](const std::string& target) {
      open_with_shell(data_dir, target, [&open](std::string_view accepted) {
        open(std::string(accepted));
        return true;
      });
    };
  }
  const config::SettingsStore& kept_settings = *state->settings;
  app->manage(state);

  // Discord presence.
  call(hooks.spawn_presence_thread, app);

  // The details window back on its monitor.
  if (auto index = details_monitor_setting(app)) reopen_details_window_task(app, *index);

  // The meter's saved position, then keep it above.
  restore_meter_position(shell, kept_settings);

  // The capture road; the dispatcher runs on the blocking pool.
  live::CaptureSetupInput capture_input;
  capture_input.store = store;
  capture_input.skill_names = skill_names;
  capture_input.npc_table = npc_names;
  capture_input.dot_skill_ids = std::move(dot_skill_ids);
  capture_input.capture_suspended = capture_suspended;
  capture_input.capture_control = capture_control;
  capture_input.capture_stats = capture_stats;
  live::CaptureSetupHooks capture_hooks = std::move(hooks.capture);
  std::optional<CaptureOffNotice> capture_off = explain_capture_block(hooks, capture_hooks);
  if (!capture_hooks.spawn_dispatcher) {
    capture_hooks.spawn_dispatcher = [runtime = app->runtime_handle()](std::function<void()> task) {
      runtime->spawn_blocking(std::move(task));
    };
  }
  const live::CaptureRoad road =
      live::setup_capture(std::move(capture_input), std::move(capture_hooks));
  if (road.npcap_missing) {
    const CaptureOffNotice notice =
        capture_off.value_or(capture_off_notice(CaptureBlock::Library, running_program_path()));
    {
      std::lock_guard lock(state->capture_off.mutex);
      state->capture_off.value = notice;
    }
    npcap_missing_notice_task(app);
  }

  // Global hotkeys, read only now.
  const HotkeyChoice hotkeys = read_hotkey_settings(kept_settings, hooks.parse_hotkey);
  if (hooks.start_hotkey_thread) hooks.start_hotkey_thread(app, hotkeys);

  // The tick, the fight recorder and the roster refresh.
  if (hooks.start_ui_tick) ui_tick_task(app, std::move(hooks.tick));
  call(hooks.fight_recorder_task, app);
  call(hooks.refresh_supporter_roster, app);
}

}  // namespace korvane::app
