// kvtool fights [--resources DIR] LOG: replays LOG as `kvtool replay` does, then prints the
// fight records the recorder would save after it, forced as a replay forces them, with the
// clock at the last replayed packet's time. A compact JSON array, ordered by target id.
#include <optional>
#include <ostream>

#include "base/replay_clock.h"
#include "commands.h"
#include "json/json_record.h"
#include "records/fight_record.h"
#include "replay_session.h"
#include "stats/boss_fights.h"

namespace korvane::kvtool {

int fights_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool fights [--resources DIR] LOG";
  auto parsed = parse_log_command_args(args, "fights", {"--resources"}, kUsage, err);
  if (!parsed) return kExitUsage;
  auto replayed = replay_parsed_log(*parsed, "fights", err);
  if (!replayed) return kExitFailure;
  std::optional<base::ReplayClockScope> clock;
  if (replayed->result.last_time_ms) clock.emplace(*replayed->result.last_time_ms);
  const auto records = stats::snapshot_boss_fights(replayed->calculator, true);
  out << json::write_json(records, json::JsonLayout::Compact) << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
