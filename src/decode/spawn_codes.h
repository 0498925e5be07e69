#pragma once
// The first code bytes of the spawn records; their second byte is 36. A summon or NPC spawn
// (40 36, 41 36) carries an NPC code, a player spawn (44 36, 45 36) a name, and the own
// character's record (33 36) is laid out as a player spawn.

#include <cstdint>

namespace korvane::decode {

inline constexpr std::uint8_t kSpawnSecondByte = 0x36;
inline constexpr std::uint8_t kSummonSpawn = 0x40;
inline constexpr std::uint8_t kNpcSpawn = 0x41;
inline constexpr std::uint8_t kPlayerSpawn = 0x44;
inline constexpr std::uint8_t kOtherPlayerSpawn = 0x45;
inline constexpr std::uint8_t kOwnCharacter = 0x33;

constexpr bool is_summon_spawn_code(std::uint8_t first) {
  return first == kSummonSpawn || first == kNpcSpawn;
}
constexpr bool is_player_spawn_code(std::uint8_t first) {
  return first == kPlayerSpawn || first == kOtherPlayerSpawn;
}
constexpr bool is_spawn_code(std::uint8_t first) {
  return is_summon_spawn_code(first) || is_player_spawn_code(first);
}

}  // namespace korvane::decode
