// Commands that read nothing: the program's version and whether the Discord activity exists.
#include "app/commands/command_bodies.h"
#include "stats/boss_fights.h"

namespace korvane::app::commands {
CommandResult discord_activity_available(const CommandContext&, const Arguments&) {
  return CommandResult::json("true");
}

CommandResult get_app_version(const CommandContext&, const Arguments&) {
  // The version the saved fights carry is the program's own.
  return json_string_reply(stats::kFightAppVersion);
}

}  // namespace korvane::app::commands
