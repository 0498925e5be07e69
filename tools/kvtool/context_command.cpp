// kvtool context [--resources DIR] [--language LANG] LOG: replays LOG as `kvtool replay`
// does, then prints the compact details context the details window would receive, computed
// with the clock at the last replayed packet's time after one meter snapshot (the UI tick
// would have taken one), so currentTargetId is the meter's target.
#include <optional>
#include <ostream>

#include "base/replay_clock.h"
#include "commands.h"
#include "records/details_context.h"
#include "replay_session.h"
#include "stats/details_context.h"
#include "stats/dps_snapshot.h"

namespace korvane::kvtool {

int context_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage =
      "usage: kvtool context [--resources DIR] [--language LANG] LOG";
  auto parsed = parse_log_command_args(args, "context", {"--resources", "--language"}, kUsage, err);
  if (!parsed) return kExitUsage;
  auto replayed = replay_parsed_log(*parsed, "context", err);
  if (!replayed) return kExitFailure;
  std::optional<base::ReplayClockScope> clock;
  if (replayed->result.last_time_ms) clock.emplace(*replayed->result.last_time_ms);
  stats::compute_dps_snapshot(replayed->calculator);
  out << records::to_compact_json(stats::build_details_context(replayed->calculator)) << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
