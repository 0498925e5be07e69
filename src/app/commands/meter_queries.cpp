// What the meter and the details window ask of the DPS calculator: the snapshot, the details
// context, one target's skill details, the target mode; and the latest ping.
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "app/app_state.h"
#include "app/commands/command_groups.h"
#include "combat/details_context.h"
#include "combat/dps_snapshot.h"
#include "combat/target_details.h"
#include "history/details_context.h"
#include "history/dps_snapshot.h"
#include "history/target_details.h"

namespace korvane::app::commands {
namespace {

CommandResult get_ping(const CommandContext& context, const Arguments&) {
  std::optional<std::uint32_t> ping;
  if (context.state->capture_stats) ping = context.state->capture_stats->latest_ping();
  return ping ? CommandResult::json(std::to_string(*ping)) : CommandResult::null();
}

CommandResult get_details_context(const CommandContext& context, const Arguments&) {
  auto& calculator = context.state->calculator;
  history::DetailsContext details;
  {
    std::lock_guard lock(calculator.mutex);
    details = combat::build_details_context(calculator.value);
  }
  return CommandResult::json(history::to_compact_json(details));
}

CommandResult get_dps_snapshot(const CommandContext& context, const Arguments&) {
  auto& calculator = context.state->calculator;
  history::DpsSnapshot snapshot;
  {
    std::lock_guard lock(calculator.mutex);
    snapshot = combat::compute_dps_snapshot(calculator.value);
  }
  return CommandResult::json(history::to_compact_json(snapshot));
}

CommandResult get_skill_details(const CommandContext& context, const Arguments& args) {
  // An empty list is a filter that keeps nothing; only an absent list means every actor.
  std::optional<std::span<const std::int32_t>> filter;
  if (const auto* actors = args.optional_int32_list("actorIds")) filter = *actors;
  auto& calculator = context.state->calculator;
  history::TargetDetailsResponse details;
  {
    std::lock_guard lock(calculator.mutex);
    details = combat::build_target_details(calculator.value, args.int32("targetId"), filter);
  }
  return CommandResult::json(history::to_compact_json(details));
}

CommandResult set_target_mode(const CommandContext& context, const Arguments& args) {
  auto& calculator = context.state->calculator;
  std::lock_guard lock(calculator.mutex);
  combat::select_target_mode(calculator.value, args.text("mode"));
  return CommandResult::null();
}

}  // namespace

void register_meter_queries(CommandRegistry& registry) {
  registry.add("get_ping", get_ping);
  registry.add("get_details_context", get_details_context);
  registry.add("get_dps_snapshot", get_dps_snapshot);
  registry.add("get_skill_details", get_skill_details);
  registry.add("set_target_mode", set_target_mode);
}

}  // namespace korvane::app::commands
