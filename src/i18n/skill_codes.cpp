#include "i18n/skill_codes.h"

#include <mutex>
#include <string_view>

#include "i18n/detail/name_table_storage.h"

namespace korvane::i18n {
namespace {

std::string exact_name(const SkillNames& skills, std::int32_t key) {
  return find_skill_name(skills, key).value_or(std::string());
}

// The name stored for exactly key, read in place under the caller's lock; empty for none.
// Every damage record asks, so nothing is copied.
std::string_view name_in(const SkillNames::Table& table, std::int32_t key) {
  auto it = table.names.find(key);
  if (it == table.names.end()) return {};
  return it->second;
}

std::uint32_t canonical_in(const SkillNames::Table& table, std::uint32_t code) {
  if (is_gem_skill(code)) return code;
  const std::int32_t base = skill_key(code) / 10000 * 10000;
  const std::string_view base_name = name_in(table, base);
  if (base_name.empty()) return code;
  const std::string_view code_name = name_in(table, skill_key(code));
  if (code_name.empty() || code_name == base_name) return static_cast<std::uint32_t>(base);
  return code;
}

}  // namespace

std::string skill_name_exact(const SkillNames& skills, std::uint32_t code) {
  return exact_name(skills, skill_key(code));
}

std::uint32_t canonical_skill_code(const SkillNames& skills, std::uint32_t code) {
  const auto& table = *skills.table();
  std::shared_lock lock(table.mutex);
  return canonical_in(table, code);
}

namespace {

// is_known_skill_code once its code's canonical form is at hand, under the caller's lock.
bool known_in(const SkillNames::Table& table, std::uint32_t code, std::uint32_t canonical) {
  if (!in_skill_range(code) || !in_skill_range(canonical)) return false;
  if (is_gem_skill(canonical)) return true;
  if (!name_in(table, skill_key(canonical)).empty()) return true;
  return !name_in(table, skill_key(code)).empty();
}

}  // namespace

bool is_known_skill_code(const SkillNames& skills, std::uint32_t code) {
  if (!in_skill_range(code)) return false;
  const auto& table = *skills.table();
  std::shared_lock lock(table.mutex);
  return known_in(table, code, canonical_in(table, code));
}

const SkillCodeCache::Entry& SkillCodeCache::look_up(const SkillNames& skills, std::uint32_t code) {
  const std::shared_ptr<SkillNames::Table>& table = skills.table();
  const std::uint64_t generation = table->generation.load(std::memory_order_acquire);
  if (table != table_ || generation != generation_) {
    entries_ = {};
    table_ = table;
    generation_source_ = &table->generation;
    generation_ = generation;
  }
  Entry& slot = entries_[slot_of(code)];
  if (slot.used && slot.code == code) return slot;
  std::shared_lock lock(table->mutex);
  const std::uint32_t canonical = canonical_in(*table, code);
  slot = Entry{code, canonical, known_in(*table, code, canonical), true};
  // A load between the test above and the lock: the answer is the new table's, which the next
  // call would drop with the rest.
  if (table->generation.load(std::memory_order_relaxed) != generation_) slot.used = false;
  return slot;
}

}  // namespace korvane::i18n
