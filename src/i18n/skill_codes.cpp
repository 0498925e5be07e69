// UNFINISHED: placeholder bodies so the interface builds.
#include "i18n/skill_codes.h"

namespace korvane::i18n {

std::string skill_name_exact(const SkillNames&, std::uint32_t) {
  return {};
}
std::uint32_t canonical_skill_code(const SkillNames&, std::uint32_t code) {
  return code;
}
bool is_known_skill_code(const SkillNames&, std::uint32_t) {
  return false;
}

}  // namespace korvane::i18n
