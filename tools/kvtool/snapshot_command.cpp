// kvtool snapshot [--resources DIR] [--language LANG] [--mode MODE] LOG: replays LOG as
// `kvtool replay` does, then prints the compact meter snapshot the meter would receive,
// computed with the clock at the last replayed packet's time.
#include <optional>
#include <ostream>

#include "base/replay_clock.h"
#include "commands.h"
#include "records/dps_snapshot.h"
#include "replay_session.h"
#include "stats/dps_snapshot.h"
#include "stats/target_mode.h"

namespace korvane::kvtool {

int snapshot_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage =
      "usage: kvtool snapshot [--resources DIR] [--language LANG] [--mode MODE] LOG";
  auto parsed = parse_log_command_args(args, "snapshot", {"--resources", "--language", "--mode"},
                                       kUsage, err);
  if (!parsed) return kExitUsage;
  const std::optional<std::string> mode = parsed->option("--mode");
  // The meter takes any text (unknown ones pick lastHitByMe); a tool user gets told instead.
  if (mode && stats::target_mode_name(stats::parse_target_mode(*mode)) != *mode) {
    err << "kvtool snapshot: unknown mode '" << *mode << "'\n" << kUsage << "\n";
    return kExitUsage;
  }
  auto replayed = replay_parsed_log(*parsed, "snapshot", err);
  if (!replayed) return kExitFailure;
  if (mode) stats::select_target_mode(replayed->calculator, *mode);
  std::optional<base::ReplayClockScope> clock;
  if (replayed->result.last_time_ms) clock.emplace(*replayed->result.last_time_ms);
  out << records::to_compact_json(stats::compute_dps_snapshot(replayed->calculator)) << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
