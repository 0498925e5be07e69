/*
 * Turns a command's arguments into a replayed combat log that the command can query. Parsing comes
 * first and yields the options plus exactly one LOG; the replay then takes that result, fills a
 * new store and builds a calculator over it. Both stages report a fault on err and return none, so
 * a caller only picks the exit code.
 */
#include "replay_session.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "i18n/lookup.h"

namespace korvane::kvtool {

std::optional<std::string> ParsedArgs::option(std::string_view name) const {
  // The map's std::less<> lets find take the string_view directly, without building a std::string
  // key.
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::optional<ParsedArgs> parse_log_command_args(Args args, std::string_view command,
                                                 std::initializer_list<std::string_view> names,
                                                 std::string_view usage, std::ostream& err) {
  const auto fault = [&](std::string_view text) -> std::optional<ParsedArgs> {
    err << "kvtool " << command << ": " << text << "\n" << usage << "\n";
    return std::nullopt;
  };
  ParsedArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (std::find(names.begin(), names.end(), arg) != names.end()) {
      if (i + 1 == args.size()) return fault(std::string(arg) + " needs a value");
      // The next argument is taken as the value whatever it looks like: "--language --resources
      // a.log" sets the language to "--resources" and leaves a.log as LOG. emplace keeps an
      // existing key and returns false, which exposes a repeated option.
      if (!parsed.options.emplace(std::string(arg), std::string(args[++i])).second) {
        return fault(std::string(arg) + " given twice");
      }
    } else if (arg.size() > 1 && arg.front() == '-') {
      return fault("unknown option '" + std::string(arg) + "'");
    } else if (!parsed.positional.empty()) {
      return fault("more than one LOG");
    } else {
      // A lone "-" or an empty argument also lands here as LOG, since the option test needs at
      // least two characters.
      parsed.positional.emplace_back(arg);
    }
  }
  if (parsed.positional.empty()) return fault("LOG missing");
  return parsed;
}

ReplayedLog replay_log(const std::filesystem::path& log,
                       const std::optional<std::filesystem::path>& resources,
                       std::string_view language) {
  auto store = store::new_data_storage();
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  // Without a resource folder the tables stay as constructed and language has no effect.
  if (resources) i18n::load_name_tables(skills, npcs, *resources, language);
  live::ReplayResult result = live::replay_packet_log(log, resources, store, skills, npcs);
  stats::DpsCalculator calculator = stats::new_dps_calculator(store, skills, npcs, nullptr);
  return {std::move(store), std::move(calculator), std::move(result)};
}

std::optional<ReplayedLog> replay_parsed_log(const ParsedArgs& parsed, std::string_view command,
                                             std::ostream& err) {
  std::optional<std::filesystem::path> resources;
  if (auto folder = parsed.option("--resources")) resources = *folder;
  // front() relies on the parser having accepted exactly one LOG. The language string is a
  // temporary that lives until this full expression ends, long enough for the string_view
  // parameter.
  ReplayedLog replayed =
      replay_log(parsed.positional.front(), resources, parsed.option("--language").value_or("en"));
  // An error discards the whole replay, including whatever the store had already received.
  if (replayed.result.error) {
    err << "kvtool " << command << ": " << *replayed.result.error << "\n";
    return std::nullopt;
  }
  return replayed;
}

}  // namespace korvane::kvtool
