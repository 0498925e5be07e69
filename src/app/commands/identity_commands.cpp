// Clearing the live combat data, and telling the back end which character is the user's own
// and what it is called. A name the game itself supplied (the own-character record) is
// protected: only a name the user typed replaces it, and only that name binds an actor.
#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/command_log.h"
#include "app/commands/identity_fields.h"
#include "app/commands/nickname_debug_text.h"
#include "base/unicode_text.h"
#include "stats/dps_calculator.h"

namespace korvane::app::commands {
namespace {

// The name operations take the low 32 bits of the page's 64-bit actor id.
std::int32_t entity_of(std::int64_t actor_id) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(actor_id));
}

}  // namespace

CommandResult reset_combat(const CommandContext& context, const Arguments&) {
  AppState& state = *context.state;
  {
    std::lock_guard lock(state.calculator.mutex);
    stats::reset_calculator(state.calculator.value);
  }
  state.store->reset_nicknames();
  mark_party_roster_stale(*state.store);
  return CommandResult::null();
}

CommandResult bind_local_actor_id(const CommandContext& context, const Arguments& args) {
  store::DataStorage& store = *context.state->store;
  const std::int64_t actor_id = args.int64("actorId");
  if (actor_id < 1) {
    command_log().info("bind_local_actor_id: cleared");
    write_local_player_id(store, std::nullopt);
    return CommandResult::null();
  }
  if (store.local_actor_id() != actor_id) {
    command_log().info("bind_local_actor_id: {}", actor_id);
    write_local_player_id(store, actor_id);
  }
  // Pinning the character name again keeps the entity's nickname from drifting, which is
  // why the pages call this repeatedly.
  if (const std::optional<std::string> name = read_character_name(store)) {
    const std::string_view trimmed = base::trim_unicode_whitespace(*name);
    if (!trimmed.empty()) {
      const std::int32_t entity = entity_of(actor_id);
      const std::optional<std::string> nickname = store.get_nickname(entity);
      if (!nickname || *nickname != trimmed) store.pin_nickname(entity, std::string(trimmed));
    }
  }
  return CommandResult::null();
}

CommandResult bind_local_nickname(const CommandContext& context, const Arguments& args) {
  store::DataStorage& store = *context.state->store;
  const std::int64_t actor_id = args.int64("actorId");
  const std::string& nickname = args.text("nickname");
  const std::int32_t entity = entity_of(actor_id);
  const std::optional<std::string> previous = store.get_nickname(entity);
  if (store.local_actor_id() == actor_id && previous == nickname) return CommandResult::null();
  if (character_name_from_game(store)) {
    const std::optional<std::string> name = read_character_name(store);
    if (!name || *name != base::trim_unicode_whitespace(nickname)) return CommandResult::null();
  }
  command_log().info("bind_local_nickname: {} -> '{}' (was {})", actor_id, nickname,
                     nickname_debug_text(previous));
  write_local_player_id(store, actor_id);
  store.pin_nickname(entity, nickname);
  return CommandResult::null();
}

CommandResult set_character_name(const CommandContext& context, const Arguments& args) {
  store::DataStorage& store = *context.state->store;
  const std::string& name = args.text("name");
  const bool manual = args.optional_boolean("manual").value_or(false);
  if (!manual && character_name_from_game(store)) return CommandResult::null();
  write_character_name(store, name);
  const std::string_view trimmed = base::trim_unicode_whitespace(name);
  if (!trimmed.empty()) {
    if (const std::optional<std::int64_t> id = store.local_actor_id()) {
      store.pin_nickname(entity_of(*id), std::string(trimmed));
    }
  }
  return CommandResult::null();
}

}  // namespace korvane::app::commands
