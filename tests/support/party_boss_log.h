#pragma once
// A builder-made raw packet log of one boss fight: the own character and a party of three
// with names, classes and a dungeon, a boss from the fixture NPC table, direct hits, a
// critical multi-hit, bleeding, a heal, the boss hitting back, HP updates and the kill.
// tests/data/replay/party_boss.txt is this text; its replays feed the golden snapshot,
// details and fight records.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::testing {

inline constexpr std::uint32_t kBossFightAlice = 1285;
inline constexpr std::uint32_t kBossFightBob = 1286;
inline constexpr std::uint32_t kBossFightCarl = 1287;
inline constexpr std::uint32_t kBossFightBoss = 70'001;
inline constexpr std::uint32_t kBossFightBossCode = 2'100'001;
// The last packet's time: 2025-06-01T14:00:40+09:00.
inline constexpr std::int64_t kBossFightEndMs = 1'748'754'040'000;

std::string party_boss_log_text();

struct TimedPayload {
  std::int64_t at_ms = 0;  // from the log's first packet
  std::vector<std::uint8_t> bytes;
};
// The payloads of the log, in their order, with their times: what a game server sends.
std::vector<TimedPayload> party_boss_payloads();

// tests/data/replay/party_boss.txt and the resource folder it is replayed with.
std::filesystem::path party_boss_log_path();
std::filesystem::path replay_resources_path();

}  // namespace korvane::testing
