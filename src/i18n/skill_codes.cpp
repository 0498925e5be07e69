#include "i18n/skill_codes.h"

#include "i18n/detail/name_table_storage.h"

namespace korvane::i18n {
namespace {

bool is_gem_code(std::int64_t code) {
  return code >= 30000000 && code <= 30999999;
}

std::string exact_name(const SkillNames& skills, std::int32_t key) {
  return find_skill_name(skills, key).value_or(std::string());
}

}  // namespace

std::string skill_name_exact(const SkillNames& skills, std::uint32_t code) {
  return exact_name(skills, skill_key(code));
}

std::uint32_t canonical_skill_code(const SkillNames& skills, std::uint32_t code) {
  if (is_gem_code(code)) return code;
  const std::int32_t base = skill_key(code) / 10000 * 10000;
  const std::string base_name = exact_name(skills, base);
  if (base_name.empty()) return code;
  const std::string code_name = skill_name_exact(skills, code);
  if (code_name.empty() || code_name == base_name) return static_cast<std::uint32_t>(base);
  return code;
}

bool is_known_skill_code(const SkillNames& skills, std::uint32_t code) {
  auto in_range = [](std::uint32_t c) { return c >= 1 && c <= 299999999; };
  if (!in_range(code)) return false;
  const std::uint32_t canonical = canonical_skill_code(skills, code);
  if (!in_range(canonical)) return false;
  if (is_gem_code(canonical)) return true;
  if (!skill_name_exact(skills, canonical).empty()) return true;
  return !skill_name_exact(skills, code).empty();
}

}  // namespace korvane::i18n
