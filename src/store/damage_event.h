#pragma once
// One damage hit as the decoder hands it to the combat store.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::store {

// Hit-type codes carried in DamageEvent::hit_flags, each feeding one per-skill counter.
namespace hit_code {
inline constexpr std::uint8_t kBack = 0;
inline constexpr std::uint8_t kCrit = 1;
inline constexpr std::uint8_t kParry = 2;
inline constexpr std::uint8_t kPerfect = 3;
inline constexpr std::uint8_t kDouble = 4;
inline constexpr std::uint8_t kFrontal = 5;
inline constexpr std::uint8_t kPowershard = 8;
inline constexpr std::uint8_t kSmite = 9;
}  // namespace hit_code

struct DamageEvent {
  // Hit-type codes in the order the decoder found them.
  std::vector<std::uint8_t> hit_flags;
  // The whole frame as upper-case hex bytes separated by single spaces.
  std::string frame_hex;
  // Process-wide, 1 for the first event.
  std::uint64_t sequence = 0;
  std::int64_t time_ms = 0;
  std::int32_t actor_id = 0;
  std::int32_t target_id = 0;
  // Base damage: the record's damage without the multi-hit part.
  std::int32_t damage = 0;
  std::uint32_t skill_code = 0;
  std::uint32_t hit_kind = 0;
  std::uint32_t multi_hit_count = 0;
  std::uint32_t multi_hit_damage = 0;
  // Regeneration value, 0 when the record carries none.
  std::uint32_t extra_value = 0;
  bool is_dot = false;
  // Specialisation flags 1..5.
  std::array<bool, 5> specs{};
};

// What the store counts for the hit: base plus multi-hit damage, 32-bit wrap-around.
inline std::int32_t event_amount(const DamageEvent& event) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(event.damage) +
                                   event.multi_hit_damage);
}

}  // namespace korvane::store
