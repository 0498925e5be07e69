#pragma once
// Class indexes: inferred from skill codes or given by job codes, and their three names.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::store {

// 0 gladiator, 1 templar, 2 ranger, 3 assassin, 4 sorcerer, 5 cleric, 6 spiritmaster,
// 7 chanter, 8 brawler; 9 means no class is known.
inline constexpr std::uint8_t kClassNone = 9;

std::uint8_t class_index_from_skill_code(std::uint32_t code);
// Which sub-codes of the 16xxxxxx block name a spiritmaster: the listed ones (the meter's
// rule), or any (the details' lenient rule).
enum class SpiritmasterSubCodes : std::uint8_t { Checked, Any };
std::uint8_t class_index_from_skill_code(std::uint32_t code, SpiritmasterSubCodes sub_codes);
std::uint8_t class_index_from_job_code(std::uint32_t job_code);

// The game's Korean display name, the translation key and the English name; absent for
// 9 and every other index outside 0..8.
std::optional<std::string_view> class_display_name(std::uint8_t class_index);
std::optional<std::string_view> class_key(std::uint8_t class_index);
std::optional<std::string_view> class_english_name(std::uint8_t class_index);

}  // namespace korvane::store
