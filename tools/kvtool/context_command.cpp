// kvtool context [--resources DIR] [--language LANG] LOG: replays LOG as `kvtool replay`
// does, then prints the compact details context the details window would receive, computed
// with the clock at the last replayed packet's time after one meter snapshot (the UI tick
// would have taken one), so currentTargetId is the meter's target.
#include <optional>
#include <ostream>

#include "combat/details_context.h"
#include "combat/dps_snapshot.h"
#include "combat/replay_clock.h"
#include "commands.h"
#include "history/details_context.h"
#include "replay_session.h"

namespace korvane::kvtool {

int context_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage =
      "usage: kvtool context [--resources DIR] [--language LANG] LOG";
  auto parsed = parse_log_command_args(args, "context", {"--resources", "--language"}, kUsage, err);
  if (!parsed) return kExitUsage;
  auto replayed = replay_parsed_log(*parsed, "context", err);
  if (!replayed) return kExitFailure;
  std::optional<combat::ReplayClockScope> clock;
  if (replayed->result.last_time_ms) clock.emplace(*replayed->result.last_time_ms);
  combat::compute_dps_snapshot(replayed->calculator);
  out << history::to_compact_json(combat::build_details_context(replayed->calculator)) << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
