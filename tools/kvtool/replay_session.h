#pragma once
// What the commands that look at a replayed fight share: their option parsing, and one
// raw packet log replayed into a fresh store and DPS calculator exactly as `kvtool replay`
// does it.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "live/packet_log_replay.h"
#include "stats/dps_calculator.h"
#include "store/data_storage.h"

namespace korvane::kvtool {

// "--name VALUE" options (the names given, each at most once) and the other arguments.
struct ParsedArgs {
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> positional;

  std::optional<std::string> option(std::string_view name) const;
};

// Parses args; on a fault prints "kvtool <command>: <fault>" and the usage line to err and
// returns none (the command then exits with kExitUsage). Exactly one positional argument,
// the LOG, is accepted.
std::optional<ParsedArgs> parse_log_command_args(Args args, std::string_view command,
                                                 std::initializer_list<std::string_view> names,
                                                 std::string_view usage, std::ostream& err);

struct ReplayedLog {
  std::shared_ptr<store::DataStorage> store;
  stats::DpsCalculator calculator;
  live::ReplayResult result;
};

// Replays the log into a fresh store with the name tables (and DOT set) of the resource
// folder when one is given, in `language` (default "en"). The calculator shares the store
// and tables and has no ping tracker.
ReplayedLog replay_log(const std::filesystem::path& log,
                       const std::optional<std::filesystem::path>& resources,
                       std::string_view language);

// The replay of a parsed command line ("--resources", "--language", LOG). On an unreadable
// log prints "kvtool <command>: <error>" and returns none (exit kExitFailure).
std::optional<ReplayedLog> replay_parsed_log(const ParsedArgs& parsed, std::string_view command,
                                             std::ostream& err);

}  // namespace korvane::kvtool
