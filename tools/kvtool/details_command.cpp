// kvtool details [--resources DIR] [--language LANG] --target ID [--actors ID,ID,...] LOG:
// replays LOG as `kvtool replay` does, then prints the compact per-skill details of one
// target, computed with the clock at the last replayed packet's time. Without --actors every
// actor is shown; an empty --actors "" shows none.
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/replay_clock.h"
#include "commands.h"
#include "records/target_details.h"
#include "replay_session.h"
#include "stats/target_details.h"

namespace korvane::kvtool {
namespace {

std::optional<std::int32_t> parse_entity_id(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "1,2,3" -> {1, 2, 3}; "" -> {}; none when an item is not a 32-bit integer.
std::optional<std::vector<std::int32_t>> parse_id_list(std::string_view text) {
  std::vector<std::int32_t> ids;
  if (text.empty()) return ids;
  while (true) {
    const std::size_t comma = text.find(',');
    const auto id = parse_entity_id(text.substr(0, comma));
    if (!id) return std::nullopt;
    ids.push_back(*id);
    if (comma == std::string_view::npos) return ids;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

int details_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage =
      "usage: kvtool details [--resources DIR] [--language LANG] --target ID [--actors "
      "ID,ID,...] LOG";
  auto parsed = parse_log_command_args(
      args, "details", {"--resources", "--language", "--target", "--actors"}, kUsage, err);
  if (!parsed) return kExitUsage;
  const auto fault = [&](const std::string& text) {
    err << "kvtool details: " << text << "\n" << kUsage << "\n";
    return kExitUsage;
  };
  const std::optional<std::string> target_text = parsed->option("--target");
  if (!target_text) return fault("--target missing");
  const std::optional<std::int32_t> target = parse_entity_id(*target_text);
  if (!target) return fault("bad target id '" + *target_text + "'");
  std::optional<std::vector<std::int32_t>> actors;
  if (const auto actors_text = parsed->option("--actors")) {
    actors = parse_id_list(*actors_text);
    if (!actors) return fault("bad actor list '" + *actors_text + "'");
  }

  auto replayed = replay_parsed_log(*parsed, "details", err);
  if (!replayed) return kExitFailure;
  std::optional<base::ReplayClockScope> clock;
  if (replayed->result.last_time_ms) clock.emplace(*replayed->result.last_time_ms);
  std::optional<std::span<const std::int32_t>> filter;
  if (actors) filter = std::span<const std::int32_t>(*actors);
  out << records::to_compact_json(
             stats::build_target_details(replayed->calculator, *target, filter))
      << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
