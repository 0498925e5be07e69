// What the meter and the details window ask of the DPS calculator: the snapshot, the details
// context, one target's skill details, the target mode; and the latest ping.
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "records/details_context.h"
#include "records/dps_snapshot.h"
#include "records/target_details.h"
#include "stats/details_context.h"
#include "stats/dps_snapshot.h"
#include "stats/target_details.h"

namespace korvane::app::commands {
CommandResult get_ping(const CommandContext& context, const Arguments&) {
  std::optional<std::uint32_t> ping;
  if (context.state->capture_stats) ping = context.state->capture_stats->latest_ping();
  return ping ? CommandResult::json(std::to_string(*ping)) : CommandResult::null();
}

CommandResult get_details_context(const CommandContext& context, const Arguments&) {
  auto& calculator = context.state->calculator;
  records::DetailsContext details;
  {
    std::lock_guard lock(calculator.mutex);
    details = stats::build_details_context(calculator.value);
  }
  return CommandResult::json(records::to_compact_json(details));
}

CommandResult get_dps_snapshot(const CommandContext& context, const Arguments&) {
  auto& calculator = context.state->calculator;
  records::DpsSnapshot snapshot;
  {
    std::lock_guard lock(calculator.mutex);
    snapshot = stats::compute_dps_snapshot(calculator.value);
  }
  return CommandResult::json(records::to_compact_json(snapshot));
}

CommandResult get_skill_details(const CommandContext& context, const Arguments& args) {
  // An empty list is a filter that keeps nothing; only an absent list means every actor.
  std::optional<std::span<const std::int32_t>> filter;
  if (const auto* actors = args.optional_int32_list("actorIds")) filter = *actors;
  auto& calculator = context.state->calculator;
  records::TargetDetailsResponse details;
  {
    std::lock_guard lock(calculator.mutex);
    details = stats::build_target_details(calculator.value, args.int32("targetId"), filter);
  }
  return CommandResult::json(records::to_compact_json(details));
}

CommandResult set_target_mode(const CommandContext& context, const Arguments& args) {
  auto& calculator = context.state->calculator;
  std::lock_guard lock(calculator.mutex);
  stats::select_target_mode(calculator.value, args.text("mode"));
  return CommandResult::null();
}

}  // namespace korvane::app::commands
