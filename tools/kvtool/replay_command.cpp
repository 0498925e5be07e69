// kvtool replay [--resources DIR] [--language LANG] LOG: replays a raw packet log into a
// fresh combat store as the program's replay does and prints {"packets":N,"damageEvents":M}.
// DIR is a resource data folder (name tables and "dot_skill_ids.json").
#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/packet_log_replay.h"
#include "combat/data_storage.h"
#include "commands.h"
#include "i18n/lookup.h"

namespace korvane::kvtool {

int replay_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage =
      "usage: kvtool replay [--resources DIR] [--language LANG] LOG\n";
  std::optional<std::filesystem::path> resources;
  std::string language = "en";
  std::optional<std::string_view> log;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--resources" || arg == "--language") {
      if (i + 1 == args.size()) {
        err << "kvtool replay: " << arg << " needs a value\n" << kUsage;
        return kExitUsage;
      }
      if (arg == "--resources") {
        resources = std::filesystem::path(std::string(args[++i]));
      } else {
        language = std::string(args[++i]);
      }
    } else if (arg.size() > 1 && arg.front() == '-') {
      err << "kvtool replay: unknown option '" << arg << "'\n" << kUsage;
      return kExitUsage;
    } else if (log) {
      err << "kvtool replay: more than one LOG\n" << kUsage;
      return kExitUsage;
    } else {
      log = arg;
    }
  }
  if (!log) {
    err << "kvtool replay: LOG missing\n" << kUsage;
    return kExitUsage;
  }
  auto store = combat::new_data_storage();
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  if (resources) i18n::load_name_tables(skills, npcs, *resources, language);
  const app::ReplayResult result =
      app::replay_packet_log(std::string(*log), resources, store, skills, npcs);
  if (result.error) {
    err << "kvtool replay: " << *result.error << "\n";
    return kExitFailure;
  }
  out << fmt::format(R"({{"packets":{},"damageEvents":{}}})", result.packets, result.damage_events)
      << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
