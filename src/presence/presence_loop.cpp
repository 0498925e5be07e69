/*
 * Holds at most one Discord client and the content last sent through it, and brings both in line
 * with the game and the settings turn by turn. A turn that finds the game gone or the feature off
 * clears; otherwise it composes the texts, connects if there is no client, and sends if the texts
 * differ. The state has no lock, so turns must run one after another, as they do on the single
 * presence thread.
 */
#include "presence/presence_loop.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "base/build_settings.h"
#include "logging/logger.h"
#include "platform/discord_ipc.h"

namespace korvane::presence {

PresenceLoop::PresenceLoop(PresenceSources sources) : sources_(std::move(sources)) {}

// The activity is cleared before the close because a closed client refuses commands. Without a
// client nothing is sent or logged, so idle turns may call this again and again.
void PresenceLoop::clear() {
  if (client_) {
    client_->clear_activity();
    client_->close();
    logging::logger_for(kPresenceLogTarget).info("Discord activity cleared");
    client_.reset();
  }
  last_sent_.reset();
}

void PresenceLoop::run_turn() {
  auto& log = logging::logger_for(kPresenceLogTarget);
  if (!sources_.ready()) return;
  const bool enabled = sources_.setting("dpsMeter.discordActivity") == "true";
  const bool game = sources_.game_window_found();
  if (!game) {
    // Only a missing game resets this. Switching the feature off and on again during one game
    // therefore keeps the counter's earlier start.
    game_seen_ = false;
    clear();
    return;
  }
  if (!enabled) {
    clear();
    return;
  }
  if (!game_seen_) game_start_ms_ = std::max<std::int64_t>(0, sources_.wall_clock_ms());
  const std::string language = sources_.setting("dpsMeter.language").value_or("en");
  const ActivityContent content = sources_.compose(language);

  const bool unchanged = client_ && last_sent_ == content;
  if (!unchanged && !client_) {
    const auto now = sources_.monotonic_now();
    if (sources_.application_id.empty()) {
      if (!std::exchange(told_no_application_id_, true)) {
        log.info("Discord activity: this build has no Discord application id; not connecting");
      }
    } else if (!last_attempt_ || std::chrono::duration_cast<std::chrono::seconds>(
                                     now - *last_attempt_) >= kReconnectSpacing) {
      // Noted before connecting, so failed attempts count too: after a failure at 0 s, the turns
      // at 10 s and 20 s do not try, and the one at 30 s does.
      last_attempt_ = now;
      DiscordConnectResult connected = sources_.connect(sources_.application_id);
      if (auto* error = std::get_if<std::string>(&connected)) {
        log.debug("Discord activity: Discord not reachable ({})", *error);
      } else {
        client_ = std::move(std::get<std::unique_ptr<DiscordClient>>(connected));
        log.info("Discord activity: connected to Discord");
      }
    }
  }
  if (!unchanged && client_) {
    if (std::optional<std::string> error =
            client_->set_activity(build_discord_activity(content, game_start_ms_))) {
      log.info("Discord activity: lost Discord ({}); will reconnect", *error);
      // Forgetting the sent content as well makes the next connection receive the texts even if
      // they have not changed.
      client_.reset();
      last_sent_.reset();
    } else {
      last_sent_ = content;
    }
  }
  game_seen_ = true;
}

void run_presence_loop(PresenceLoop& loop, const std::function<bool(std::chrono::seconds)>& sleep) {
  while (sleep(kPresencePeriod)) loop.run_turn();
}

void spawn_presence_thread(PresenceSources sources) {
  try {
    std::thread([sources = std::move(sources)]() mutable {
      platform::set_current_thread_name("discord-activity");
      PresenceLoop loop(std::move(sources));
      run_presence_loop(loop, [](std::chrono::seconds pause) {
        std::this_thread::sleep_for(pause);
        return true;
      });
    }).detach();
  } catch (const std::system_error&) {
    // The program runs on without a presence.
  }
}

std::string built_in_discord_application_id() {
  return std::string(base::kDiscordApplicationId);
}

}  // namespace korvane::presence
