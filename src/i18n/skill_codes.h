#pragma once
// Skill-code look-ups of the damage decoder on the skill-name table.

#include <cstdint>
#include <string>

#include "i18n/lookup.h"

namespace korvane::i18n {

// The name stored for exactly this code, empty when none (no retry rule).
std::string skill_name_exact(const SkillNames& skills, std::uint32_t code);
// The code's base (code rounded down to 10 000) when the code has no name of its own or
// the same name as its base; gem codes 30 000 000..30 999 999 stay as they are.
std::uint32_t canonical_skill_code(const SkillNames& skills, std::uint32_t code);
bool is_known_skill_code(const SkillNames& skills, std::uint32_t code);

}  // namespace korvane::i18n
