#pragma once
// What a skill code's value says by itself, before any name table is asked: the range of
// codes at all, gem codes, the short form some records carry, monster and player skills.

#include <cstdint>

namespace korvane::i18n {

inline constexpr std::uint32_t kMaxSkillCode = 299'999'999;

// Codes 1..299 999 999; anything else names no skill.
constexpr bool in_skill_range(std::uint32_t code) {
  return code >= 1 && code <= kMaxSkillCode;
}

// Gem codes stand for themselves: never folded to a base code, never specialised.
constexpr bool is_gem_skill(std::uint32_t code) {
  return code >= 30'000'000 && code <= 30'999'999;
}

// A code in the short form 3 000 000..3 099 999, written out as code × 10 + 1.
constexpr bool is_short_form_skill(std::uint32_t code) {
  return code >= 3'000'000 && code <= 3'099'999;
}
constexpr std::uint32_t long_form_of_short_skill(std::uint32_t code) {
  return code * 10 + 1;
}

constexpr bool is_monster_skill(std::uint32_t code) {
  return code >= 1'000'000 && code <= 9'999'999;
}

constexpr bool is_player_skill(std::uint32_t code) {
  return (code >= 100'000 && code <= 199'999) || (code >= 3'000'000 && code <= 3'999'999) ||
         (code >= 11'000'000 && code <= 19'999'999);
}

}  // namespace korvane::i18n
