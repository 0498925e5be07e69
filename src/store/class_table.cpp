/*
 * Turns skill codes and job codes into a class index, and an index into its names. The index is
 * the position in kClassNames, so reordering that table would rename classes everywhere. Codes
 * that match nothing give kClassNone, which lies just past the table's end, so the name functions
 * turn it away with their range check.
 */
#include "store/class_table.h"

#include <algorithm>
#include <array>

namespace korvane::store {
namespace {

struct ClassNames {
  std::string_view display;
  std::string_view key;
  std::string_view english;
};

constexpr std::array<ClassNames, 9> kClassNames = {{
    {"검성", "gladiator", "Gladiator"},
    {"수호성", "templar", "Templar"},
    {"궁성", "ranger", "Ranger"},
    {"살성", "assassin", "Assassin"},
    {"마도성", "sorcerer", "Sorcerer"},
    {"치유성", "cleric", "Cleric"},
    {"정령성", "spiritmaster", "Elementalist"},
    {"호법성", "chanter", "Chanter"},
    {"권성", "brawler", "Fighter"},
}};

// Sub-codes of block 16 that belong to the spiritmaster besides 1..8.
constexpr std::array<std::uint32_t, 25> kSpiritmasterSubCodes = {14, 15, 17, 19, 21, 22, 23, 24, 25,
                                                                 26, 30, 31, 32, 34, 35, 36, 37, 70,
                                                                 71, 72, 73, 74, 75, 76, 80};

// Must stay equal to the spiritmaster's position in kClassNames.
constexpr std::uint8_t kSpiritmaster = 6;

}  // namespace

std::uint8_t class_index_from_skill_code(std::uint32_t code) {
  return class_index_from_skill_code(code, SpiritmasterSubCodes::Checked);
}

std::uint8_t class_index_from_skill_code(std::uint32_t code, SpiritmasterSubCodes sub_codes) {
  // These two short ranges must be tested first, as the eight-digit check below would reject them.
  if (code >= 100510 && code <= 103500) return kSpiritmaster;
  if (code >= 109300 && code <= 109362) return kSpiritmaster;
  if (code < 10000000 || code > 19999999) return kClassNone;
  // For 16140023 the block is 16 and the sub-code 14, which is listed, so the result is 6. For
  // 16090000 the sub-code 9 is not listed: Checked gives no class, Any gives 6.
  const std::uint32_t block = code / 1000000;
  const std::uint32_t sub = (code / 10000) % 100;
  // Sub-code 0 names no class except in block 16: 16001200 has minor 12 and gives 6, whichever
  // rule was asked for.
  if (sub == 0) {
    const std::uint32_t minor = (code / 100) % 100;
    if (block == 16 && (minor == 11 || minor == 12 || minor == 13)) return kSpiritmaster;
    return kClassNone;
  }
  // Blocks do not follow index order: 13 is the assassin (3) and 14 the ranger (2).
  switch (block) {
    case 11:
      return 0;
    case 12:
      return 1;
    case 13:
      return 3;
    case 14:
      return 2;
    case 15:
      return 4;
    case 16:
      if (sub_codes == SpiritmasterSubCodes::Any || sub <= 8) return kSpiritmaster;
      return std::find(kSpiritmasterSubCodes.begin(), kSpiritmasterSubCodes.end(), sub) !=
                     kSpiritmasterSubCodes.end()
                 ? kSpiritmaster
                 : kClassNone;
    case 17:
      return 5;
    case 18:
      return 7;
    case 19:
      return 8;
    default:
      return kClassNone;
  }
}

std::uint8_t class_index_from_job_code(std::uint32_t job_code) {
  // Four job codes per class, starting at 5; the game's order differs from ours.
  constexpr std::array<std::uint8_t, 8> kByJobGroup = {0, 1, 2, 3, 6, 4, 5, 7};
  // Must come before the subtraction, which would wrap around for unsigned codes below 5.
  if (job_code < 5 || job_code > 36) return kClassNone;
  // Codes 5 to 8 fall in group 0, and 21 falls in group 4, which is class 6. No job code leads to
  // class 8.
  return kByJobGroup[(job_code - 5) / 4];
}

std::optional<std::string_view> class_display_name(std::uint8_t class_index) {
  if (class_index >= kClassNames.size()) return std::nullopt;
  return kClassNames[class_index].display;
}

std::optional<std::string_view> class_key(std::uint8_t class_index) {
  if (class_index >= kClassNames.size()) return std::nullopt;
  return kClassNames[class_index].key;
}

std::optional<std::string_view> class_english_name(std::uint8_t class_index) {
  if (class_index >= kClassNames.size()) return std::nullopt;
  return kClassNames[class_index].english;
}

}  // namespace korvane::store
