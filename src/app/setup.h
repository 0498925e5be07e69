#pragma once
// The application's set-up, run once on the main thread when the event loop has started and
// the meter window exists: finds the folders, builds every long-lived object, registers the
// application state and starts the background work. No step can fail the whole; each has
// its own fallback.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/capture_notice.h"
#include "app/data_folders.h"
#include "app/hotkey_actions.h"
#include "app/hotkey_settings.h"
#include "app/ui_tick.h"
#include "live/capture_setup.h"

namespace korvane::net {
class HttpClient;
}
namespace korvane::account {
class TokenStore;
}

namespace korvane::app {

// The outside world of set-up, and the services that come with later parts of the program
// (empty hooks do nothing at their place in the order).
struct SetupHooks {
  EnvLookup env;
  // Given: the data folder as it stands; none: the one of the environment's rules.
  std::optional<std::filesystem::path> data_dir;
  // The folder the resource data candidates start from (the executable's).
  std::function<std::filesystem::path()> resource_folder;
  // Given: the resource data folder as it stands, no candidate tried.
  std::optional<std::filesystem::path> resource_data_dir;
  // Given: the language of the name tables; none: "dpsMeter.language", else "en".
  std::optional<std::string> language;
  // Probe, capture start and dispatcher environment; without a spawn_dispatcher of its own
  // the dispatcher runs on the runtime's blocking pool.
  live::CaptureSetupHooks capture;
  // Why capture cannot run here (library, permission); none: it can. Empty: only the capture
  // hooks' own probe counts.
  std::function<std::optional<CaptureBlock>()> capture_block;
  // None: no client could be built.
  std::function<std::shared_ptr<net::HttpClient>()> make_http_client;
  std::function<std::shared_ptr<account::TokenStore>(const std::filesystem::path& data_dir)>
      make_token_store;
  // The desktop's handler for addresses and folders; none: addresses are only logged.
  std::function<void(const std::string& target)> open_url;
  HotkeyParser parse_hotkey;
  TickHooks tick;
  // False: no UI tick at all (a tool whose output its events would disturb).
  bool start_ui_tick = true;

  std::function<void(const AppHandle&)> spawn_presence_thread;
  std::function<void(const AppHandle&, const HotkeyChoice&)> start_hotkey_thread;
  std::function<void(const AppHandle&)> fight_recorder_task;
  std::function<void(const AppHandle&)> refresh_supporter_roster;
};

// The process environment, the executable's folder, the capture library, the libcurl client
// (program User-Agent, 30 s), the desktop keyring's token store, the desktop's opener, the
// accelerator parser, the real tick, the fight recorder and the roster refresh.
SetupHooks default_setup_hooks();

// The program's hooks without what belongs to the user's desktop session: no global
// hotkeys, no Discord presence, no game-window check in the tick, addresses logged instead
// of opened, and capture that captures nothing (see without_live_capture). For tools that
// run the program's set-up beside the user's own session.
SetupHooks headless_setup_hooks();

// Capture "works" and captures nothing: no capture thread, so no notice of a missing
// library or right to capture, and a dispatcher that ends at once. The program's capture
// threads never stop; whoever must be able to end leaves them out.
void without_live_capture(SetupHooks& hooks);

void setup_app(const AppHandle& app);
void setup_app(const AppHandle& app, SetupHooks hooks);

}  // namespace korvane::app
