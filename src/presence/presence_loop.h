#pragma once
// The Discord activity, kept up to date every 10 s while the game runs and the user has
// switched it on: connect (at most one attempt per 30 s), send the activity only when its
// texts changed, clear it when the game is gone or the feature is off.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "presence/activity_content.h"
#include "presence/discord_client.h"

namespace korvane::presence {

inline constexpr std::string_view kPresenceLogTarget = "korvane_dps_meter_lib::presence";
inline constexpr std::chrono::seconds kPresencePeriod{10};
inline constexpr std::chrono::seconds kReconnectSpacing{30};

// What a turn reads of the application, and the clocks it goes by.
struct PresenceSources {
  // False while the application state is not available yet: such a turn does nothing.
  std::function<bool()> ready;
  // A setting's value, none when absent.
  std::function<std::optional<std::string>(std::string_view key)> setting;
  std::function<bool()> game_window_found;
  std::function<ActivityContent(const std::string& language)> compose;
  DiscordConnect connect;
  std::string application_id;  // empty: this build has none, so no connection is ever made
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
  std::function<std::int64_t()> wall_clock_ms;  // ms since 1970
};

class PresenceLoop {
 public:
  explicit PresenceLoop(PresenceSources sources);

  // One turn (without its sleep).
  void run_turn();

 private:
  void clear();

  PresenceSources sources_;
  std::unique_ptr<DiscordClient> client_;
  std::optional<std::chrono::steady_clock::time_point> last_attempt_;
  std::optional<ActivityContent> last_sent_;
  std::int64_t game_start_ms_ = 0;
  bool game_seen_ = false;
  bool told_no_application_id_ = false;
};

// Sleeps, then runs a turn, for as long as `sleep` returns true (the real one never stops).
void run_presence_loop(PresenceLoop& loop, const std::function<bool(std::chrono::seconds)>& sleep);

// The application id of this build (KV_DISCORD_APPLICATION_ID); empty when none was set.
std::string built_in_discord_application_id();

// Starts the presence on a detached thread of its own ("discord-activit": Linux keeps 15
// bytes of a thread name). A thread that cannot be started is dropped silently.
void spawn_presence_thread(PresenceSources sources);

}  // namespace korvane::presence
