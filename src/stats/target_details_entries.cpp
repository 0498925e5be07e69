/*
 * Adds skill rows and heal totals to a map of entries that finish_entries turns into the final
 * list. Both add functions find or create an entry, set its identity only on creation, and then
 * add to its numbers on every call, so rows of several actors or skill variants can end up in one
 * entry. Counts wrap on overflow, while amounts stop at the limit. A skill entry's minimum holds a
 * placeholder until finish_entries has run.
 */
#include "stats/target_details_entries.h"

#include <algorithm>
#include <limits>
#include <string>

#include "store/class_table.h"
#include "store/store_arith.h"

namespace korvane::stats {
namespace {

constexpr std::int64_t kOverTimeOffset = 1000000000;
// The largest value, so that the first real minimum always replaces it in std::min.
constexpr std::int32_t kNoMinimum = std::numeric_limits<std::int32_t>::max();

std::string entry_name(const i18n::SkillNames& names, std::int32_t code, bool over_time,
                       const char* suffix) {
  std::string name = i18n::skill_name(names, static_cast<std::uint32_t>(code)).value_or("");
  // An unknown skill keeps an empty name instead of showing a bare suffix.
  if (over_time && !name.empty()) name += suffix;
  return name;
}

std::string entry_job(std::int32_t code) {
  const auto name = store::class_display_name(
      store::class_index_from_skill_code(static_cast<std::uint32_t>(code)));
  return name ? std::string(*name) : std::string();
}

// The offset's type makes the addition 64-bit. Code 11020030 keeps its value for direct damage and
// becomes 1011020030 over time, so the two never share an entry.
DetailKey key_of(std::int32_t actor, std::int32_t code, bool over_time) {
  return {actor, over_time ? code + kOverTimeOffset : code};
}

// Clamps before narrowing: a sum of 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
std::int32_t capped_amount(std::int64_t amount) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      amount, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// For 11020030 the base is 11020000. The variant is folded into it unless it has a different name
// of its own; when the base has no name, the variant's code is kept.
std::int32_t effective_skill_code(const i18n::SkillNames& names, std::int32_t code) {
  const std::int32_t base = code / 10000 * 10000;
  const auto base_name = i18n::exact_skill_name(names, static_cast<std::uint32_t>(base));
  if (!base_name || base_name->empty()) return code;
  const auto own_name = i18n::exact_skill_name(names, static_cast<std::uint32_t>(code));
  if (!own_name || own_name->empty() || *own_name == *base_name) return base;
  return code;
}

void add_skill_row(DetailEntries& entries, const i18n::SkillNames& names, std::int32_t actor,
                   store::SkillRow& row, std::int64_t start_ms) {
  const std::int32_t code = effective_skill_code(names, static_cast<std::int32_t>(row.code));
  auto [it, created] = entries.try_emplace(key_of(actor, code, row.is_dot));
  records::DetailSkillEntry& entry = it->second;
  if (created) {
    entry.actor_id = actor;
    entry.code = code;
    entry.name = entry_name(names, code, row.is_dot, " - DOT");
    entry.job = entry_job(code);
    entry.min_dmg = kNoMinimum;
    entry.is_dot = row.is_dot;
    // The first row sets the length of the flag list; the loop at the end indexes it by later
    // rows' lengths, so all rows of an entry need equally many flags.
    entry.specs.assign(row.specs.begin(), row.specs.end());
  }
  entry.time = store::wrapping_add(entry.time, row.hits);
  entry.dmg = store::saturating_add(entry.dmg, row.damage);
  entry.multi_hit_count = store::wrapping_add(entry.multi_hit_count, row.multi_hit_count);
  entry.multi_hit_damage = store::saturating_add(entry.multi_hit_damage, row.multi_hit_damage);
  entry.multi_hit_hits = store::wrapping_add(entry.multi_hit_hits, row.multi_hit_hits);
  entry.min_dmg = std::min(entry.min_dmg, row.min_damage);
  entry.max_dmg = std::max(entry.max_dmg, row.max_damage);
  const store::HitCounts& counts = row.hit_counts;
  namespace hit = store::hit_code;
  entry.crit = store::wrapping_add(entry.crit, counts[hit::kCrit]);
  entry.parry = store::wrapping_add(entry.parry, counts[hit::kParry]);
  entry.back = store::wrapping_add(entry.back, counts[hit::kBack]);
  entry.frontal = store::wrapping_add(entry.frontal, counts[hit::kFrontal]);
  entry.perfect = store::wrapping_add(entry.perfect, counts[hit::kPerfect]);
  entry.double_ = store::wrapping_add(entry.double_, counts[hit::kDouble]);
  entry.smite = store::wrapping_add(entry.smite, counts[hit::kSmite]);
  entry.powershard = store::wrapping_add(entry.powershard, counts[hit::kPowershard]);
  entry.regen = store::saturating_add(entry.regen, row.regen);
  std::vector<std::int64_t>& times = entry.hit_timestamps;
  // Marks where this row's times begin. Earlier ones are already relative and must not be shifted
  // again: with a start of 1000, existing times 0 and 500 plus a new 2000 become 0, 500 and 1000.
  const std::size_t from = times.size();
  if (times.empty()) {
    // The first row's list is taken over whole, which avoids copying what may be a long list.
    times = std::move(row.hit_timestamps);
  } else {
    times.insert(times.end(), row.hit_timestamps.begin(), row.hit_timestamps.end());
  }
  // Leaves the row's list empty in both branches; after a move alone its content would be
  // unspecified.
  row.hit_timestamps.clear();
  for (std::size_t i = from; i < times.size(); ++i) {
    times[i] = store::saturating_sub(times[i], start_ms);
  }
  // A flag is set on the entry once any of its rows has it, and is never cleared.
  for (std::size_t i = 0; i < row.specs.size(); ++i) {
    if (row.specs[i]) entry.specs[i] = true;
  }
}

void add_heal_total(DetailEntries& entries, const i18n::SkillNames& names, std::int32_t actor,
                    const store::HealKey& key, const store::HealTotal& total) {
  // Heal codes are used as they are, without effective_skill_code, so variants of one heal stay
  // separate entries.
  const auto code = static_cast<std::int32_t>(key.first);
  const bool regen = key.second;
  auto [it, created] = entries.try_emplace(key_of(actor, code, regen));
  records::DetailSkillEntry& entry = it->second;
  if (created) {
    entry.actor_id = actor;
    entry.code = code;
    entry.name = entry_name(names, code, regen, " - HoT");
    entry.job = entry_job(code);
    // For heals this flag marks healing over time. The minimum is not given the placeholder here,
    // as heal totals carry no single-hit values.
    entry.is_dot = regen;
  }
  entry.time = store::wrapping_add(entry.time, total.count);
  // The sum is first capped to 32 bits, then added with saturation, so neither step can flip the
  // sign.
  entry.dmg = store::saturating_add(entry.dmg, capped_amount(total.sum));
}

std::vector<records::DetailSkillEntry> finish_entries(DetailEntries entries) {
  std::vector<records::DetailSkillEntry> list;
  list.reserve(entries.size());
  for (auto& [key, entry] : entries) {
    // Done only at the end, because a 0 set earlier would win every later std::min.
    if (entry.min_dmg == kNoMinimum) entry.min_dmg = 0;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace korvane::stats
