// Reading saved fights: one fight with its supporter marks as of now, a fight's exported
// JSON text, and the list of all saved fights.
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/plain_file_name.h"
#include "history/fight_summary.h"
#include "records/fight_record.h"

namespace korvane::app::commands {
namespace {

// The membership test the meter uses.
stats::SupporterMembership supporter_test(AppState& state) {
  std::lock_guard lock(state.calculator.mutex);
  return state.calculator.value.is_supporter;
}

}  // namespace

CommandResult load_fight(const CommandContext& context, const Arguments& args) {
  const std::string& id = args.text("id");
  if (!is_plain_file_name(id)) return CommandResult::error(invalid_fight_id_text(id));
  AppState& state = *context.state;
  auto loaded = state.history->load_saved_fight(id);
  if (!loaded) return CommandResult::error(loaded.error());
  records::FightRecord record = std::move(loaded).value();
  // The marks follow the roster of the moment, not the one the fight was saved under; the
  // file stays as it is.
  const std::shared_ptr<const store::SupporterRoster> roster = state.store->supporter_roster();
  const stats::SupporterMembership is_supporter =
      roster && !roster->key_hashes.empty() ? supporter_test(state) : nullptr;
  for (records::DetailsActorSummary& actor : record.actors) {
    actor.is_supporter =
        is_supporter != nullptr && is_supporter(*roster, actor.nickname, actor.dbid);
  }
  return CommandResult::json(records::to_compact_json(record));
}

CommandResult export_fight_json(const CommandContext&, const Arguments& args) {
  return json_string_reply(records::to_compact_json(args.fight_record("record")));
}

CommandResult get_fight_history(const CommandContext& context, const Arguments&) {
  const std::vector<history::FightSummary> fights = context.state->history->list_saved_fights();
  return CommandResult::json(history::to_compact_json(fights));
}

}  // namespace korvane::app::commands
