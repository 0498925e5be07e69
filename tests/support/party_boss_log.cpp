/*
 * Scripts a forty-second fight as packet log text and can turn that text back into timed binary
 * payloads. party_boss_log_text builds the packets from record builders and writes them in
 * ascending time order through add_packet; party_boss_payloads parses the same text, so the two
 * forms agree. Times are all counted from kBossFightEndMs, and no clock is read.
 */
#include "support/party_boss_log.h"

#include <fmt/format.h>

#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "decode/record_builders.h"
#include "logging/packet_log.h"
#include "support/frames.h"

namespace korvane::testing {
namespace {

constexpr std::uint32_t kStrike = 11'020'000;
constexpr std::uint32_t kBleed = 11'030'000;
constexpr std::uint32_t kSmite = 17'010'000;
constexpr std::uint32_t kArrow = 14'010'000;
constexpr std::uint32_t kClaw = 1'500'000;  // the boss's own skill
// This is 14:00:00 at UTC+09:00, a whole hour, which party_boss_payloads relies on when it takes
// minutes and seconds as the time since the first packet.
constexpr std::int64_t kStartMs = kBossFightEndMs - 40'000;

// The log's own time stamp form, written at UTC+09:00 whatever the test machine's zone.
std::string stamp(std::int64_t ms) {
  // Shifting by nine hours first lets plain UTC arithmetic give the local date and time: 05:00:40
  // UTC becomes 14:00:40.
  const std::int64_t local = ms + 9 * 3'600'000;
  const std::int64_t days = local / 86'400'000;  // the fixture lies after 1970
  const std::int64_t in_day = local % 86'400'000;
  // Civil date of a day count (Howard Hinnant's algorithm).
  const std::int64_t z = days + 719'468;
  // For the fixture's day, z is 739'708, which gives era 5, doe 9'223, yoe 25, doy 92 and mp 3,
  // hence 1 June 2025.
  const std::int64_t era = z / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}000000+09:00", year, month, day,
                     in_day / 3'600'000, in_day / 60'000 % 60, in_day / 1'000 % 60, in_day % 1'000);
}

void add_packet(std::string& text, std::int64_t ms, std::span<const std::uint8_t> payload) {
  text += stamp(ms) + "|Client:7777|";
  logging::hex_upper(payload, text);
  text += "\n";
}

}  // namespace

std::string party_boss_log_text() {
  constexpr std::uint32_t alice = kBossFightAlice;
  constexpr std::uint32_t bob = kBossFightBob;
  constexpr std::uint32_t carl = kBossFightCarl;
  constexpr std::uint32_t boss = kBossFightBoss;

  const PlayerRecord own = alice_own_character(alice);
  const PartyRoster roster = alice_party_roster();

  DamageRecord crit = plain_hit(alice, boss, kStrike, 4500);
  crit.kind = 3;
  crit.hits = 3;
  // The parts add up to the total given above: three times 1500 is 4500.
  crit.parts = {1500, 1500, 1500};

  std::string text = "# Packet capture started at " + stamp(kStartMs) +
                     "\n"
                     "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n"
                     "\n";
  add_packet(text, kStartMs,
             concat({frame_of(player_record(own)), frame_of(party_roster(roster))}));
  add_packet(text, kStartMs + 500,
             concat({frame_of(player_spawn(bob, "Bob")), frame_of(player_spawn(carl, "Carl")),
                     npc_spawn_frame(boss, kBossFightBossCode, 200'000)}));
  // Ten rounds of hits, four seconds apart, the boss answering each round.
  for (std::int64_t round = 0; round < 10; ++round) {
    // Rounds start from 1 s to 37 s after the first packet, so the last answer, at 38 s, still
    // comes before the final blow at 39.5 s.
    const std::int64_t at = kStartMs + 1'000 + round * 4'000;
    // Each round hits 100 harder than the one before, so Alice's strikes run from 3000 to 3900 and
    // a lost or repeated round changes the totals.
    const std::uint32_t step = static_cast<std::uint32_t>(round) * 100;
    // Three damage frames share one bundle and therefore one log line, so a reader has to unpack
    // it to find every hit.
    add_packet(text, at,
               stream_bundle(concat({damage_frame({plain_hit(alice, boss, kStrike, 3000 + step)}),
                                     damage_frame({plain_hit(bob, boss, kSmite, 2000 + step)}),
                                     damage_frame({plain_hit(carl, boss, kArrow, 2500 + step)})})));
    // The skill is passed multiplied by 100; 1'103'000'000 still fits in 32 bits, as does the
    // arrow value used below.
    add_packet(text, at + 1'000,
               concat({over_time_frame(boss, 2, alice, kBleed * 100, 400),
                       damage_frame({plain_hit(boss, bob, kClaw, 1200)})}));
    // True for rounds 1, 4 and 7, so the critical hit and the over-time record on Bob each occur
    // three times.
    if (round % 3 == 1) {
      add_packet(text, at + 2'000,
                 concat({damage_frame({crit}), over_time_frame(bob, 11, carl, kArrow * 100, 600)}));
    }
  }
  // The kill: the last blow, HP to zero and the death.
  add_packet(text, kBossFightEndMs - 500, damage_frame({plain_hit(carl, boss, kArrow, 80'000)}));
  // Zero HP and the death share the last packet, whose time is the fight's end.
  add_packet(text, kBossFightEndMs,
             concat({frame(0x0102, hp_record(boss, 0)), death_frame(0x4236, boss, 3)}));
  return text;
}

// Works on freshly generated text and does not open the file that party_boss_log_path() names.
std::vector<TimedPayload> party_boss_payloads() {
  std::vector<TimedPayload> out;
  std::istringstream lines(party_boss_log_text());
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The payload is the last field, so searching from the right finds it without counting the
    // bars before it.
    const std::size_t bar = line.rfind('|');
    if (bar == std::string::npos) continue;
    // "2025-06-01T14:MM:SS.fff...": the fight lasts well under an hour.
    const std::int64_t at = std::stoll(line.substr(14, 2)) * 60'000 +
                            std::stoll(line.substr(17, 2)) * 1000 + std::stoll(line.substr(20, 3));
    // The last packet, stamped 14:00:40.000, gets at_ms 40'000.
    out.push_back({at, hex(line.substr(bar + 1))});
  }
  return out;
}

std::filesystem::path party_boss_log_path() {
  return std::filesystem::path(KV_TEST_DATA_DIR) / "replay" / "party_boss.txt";
}

std::filesystem::path replay_resources_path() {
  return std::filesystem::path(KV_TEST_DATA_DIR) / "replay" / "resources";
}

}  // namespace korvane::testing
