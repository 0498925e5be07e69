// Replaying a raw packet log into the live store as if it were live traffic, then saving the
// boss fights it produced. The log is checked before anything is reset, so a file that
// cannot be replayed leaves the live data alone.
#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/command_log.h"
#include "app/runtime.h"
#include "live/packet_log_replay.h"
#include "logging/packet_log_reader.h"
#include "stats/boss_fights.h"
#include "stats/dps_calculator.h"

namespace korvane::app::commands {
namespace {

constexpr std::size_t kSavedReplayFights = 10;

// The reader's result, or the description of the failure of the blocking job itself.
using ReplayOutcome = std::variant<live::ReplayResult, std::string>;

void save_replayed_fights(AppState& state) {
  std::lock_guard lock(state.calculator.mutex);
  std::vector<records::FightRecord> fights =
      stats::snapshot_boss_fights(state.calculator.value, /*force=*/true);
  std::stable_sort(fights.begin(), fights.end(),
                   [](const records::FightRecord& a, const records::FightRecord& b) {
                     return a.total_damage > b.total_damage;
                   });
  // A failed save counts towards the ten as well.
  const std::size_t count = std::min(fights.size(), kSavedReplayFights);
  for (std::size_t i = 0; i < count; ++i) {
    const records::FightRecord& fight = fights[i];
    if (auto error = state.history->save_fight_file(fight)) {
      command_log().warn("Failed to save replay fight: {}", *error);
    } else {
      command_log().info("Saved replay fight: {} ({})", fight.boss_name, fight.id);
    }
  }
  // The fight recorder must not save these fights again, nor those left out.
  stats::mark_all_targets_saved(state.calculator.value);
}

void finish_replay(AppState& state, const ReplayOutcome& outcome, const Responder& responder) {
  if (const auto* failure = std::get_if<std::string>(&outcome)) {
    responder.answer(CommandResult::error("Replay task failed: " + *failure));
    return;
  }
  const live::ReplayResult& result = std::get<live::ReplayResult>(outcome);
  // A log that could not be read after all fed nothing: the live fights are not snapshotted
  // early in its name.
  if (result.error) {
    responder.answer(CommandResult::error(*result.error));
    return;
  }
  save_replayed_fights(state);
  responder.answer(json_string_reply(result.message()));
}

// Runs on a worker once the log has passed its check: the resets, then the replay itself on
// the blocking pool, then the saves back on a worker.
void start_replay(const AppHandle& app, const std::shared_ptr<AppState>& state, std::string path,
                  Responder responder) {
  {
    std::lock_guard lock(state->calculator.mutex);
    stats::reset_calculator(state->calculator.value);
  }
  state->store->reset_nicknames();
  app->runtime().spawn_blocking([app, state, path = std::move(path), responder] {
    ReplayOutcome outcome;
    try {
      outcome = live::replay_packet_log(path, state->resource_data_dir, state->store,
                                        state->skill_names, state->npc_names);
    } catch (const std::exception& error) {
      outcome = std::string(error.what());
    }
    app->runtime().spawn([state, outcome = std::move(outcome), responder] {
      finish_replay(*state, outcome, responder);
    });
  });
}

}  // namespace

void replay_file(CommandContext context, Arguments args, Responder responder) {
  AppHandle app = context.app;
  std::shared_ptr<AppState> state = context.state;
  // The check reads the whole file, so it runs on the blocking pool as the replay does.
  app->runtime().spawn_blocking([app, state, path = args.text("filePath"), responder] {
    std::optional<std::string> reason;
    try {
      reason = logging::check_packet_log(path);
    } catch (const std::exception& error) {
      responder.answer(CommandResult::error("Replay task failed: " + std::string(error.what())));
      return;
    }
    if (reason) {
      responder.answer(CommandResult::error("Failed to read file: " + *reason));
      return;
    }
    app->runtime().spawn(
        [app, state, path, responder] { start_replay(app, state, path, responder); });
  });
}

}  // namespace korvane::app::commands
