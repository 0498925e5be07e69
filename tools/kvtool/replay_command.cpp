// kvtool replay [--resources DIR] [--language LANG] LOG: replays a raw packet log into a
// fresh combat store as the program's replay does and prints {"packets":N,"damageEvents":M}.
// DIR is a resource data folder (name tables and "dot_skill_ids.json").
#include <fmt/format.h>

#include <ostream>

#include "commands.h"
#include "replay_session.h"

namespace korvane::kvtool {

int replay_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage =
      "usage: kvtool replay [--resources DIR] [--language LANG] LOG";
  auto parsed = parse_log_command_args(args, "replay", {"--resources", "--language"}, kUsage, err);
  if (!parsed) return kExitUsage;
  auto replayed = replay_parsed_log(*parsed, "replay", err);
  if (!replayed) return kExitFailure;
  out << fmt::format(R"({{"packets":{},"damageEvents":{}}})", replayed->result.packets,
                     replayed->result.damage_events)
      << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
