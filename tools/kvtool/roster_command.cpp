// kvtool roster FILE [QUERY ...]: reads a supporter roster file and prints, for each query,
// "true" or "false" on a line of its own. A query is a character name, or "#" and a decimal
// character id.
#include <charconv>
#include <ostream>
#include <string>

#include "commands.h"
#include "input_file.h"
#include "supporters/supporter_roster.h"

namespace korvane::kvtool {
namespace {

std::optional<std::uint64_t> parse_id(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int roster_command(Args args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "usage: kvtool roster FILE [QUERY ...]   (QUERY: a name, or #ID)\n";
    return kExitUsage;
  }
  for (std::string_view query : args.subspan(1)) {
    if (query.starts_with('#') && !parse_id(query.substr(1))) {
      err << "kvtool roster: " << query << ": an id query is # and a decimal number\n";
      return kExitUsage;
    }
  }
  std::string error;
  std::optional<std::vector<std::uint8_t>> bytes = read_input_file(args[0], error);
  std::optional<supporters::SupporterRoster> roster;
  if (bytes) roster = supporters::parse_supporter_roster(*bytes);
  if (!roster) {
    err << "kvtool roster: " << args[0] << " is not a readable supporter roster file\n";
    return kExitFailure;
  }
  for (std::string_view query : args.subspan(1)) {
    const bool member = query.starts_with('#')
                            ? supporters::is_supporter(*roster, {}, *parse_id(query.substr(1)))
                            : supporters::is_supporter(*roster, query, 0);
    out << (member ? "true" : "false") << "\n";
  }
  return kExitOk;
}

}  // namespace korvane::kvtool
