#pragma once
// Folds the store's skill rows and heal totals into details entries keyed by (display
// actor, row code); DOT and HoT entries carry their own row code.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "i18n/lookup.h"
#include "records/target_details.h"
#include "store/data_storage.h"

namespace korvane::stats {

// (display actor, skill code + 1e9 for damage or heal over time); 64-bit so the offset
// cannot overflow.
using DetailKey = std::pair<std::int32_t, std::int64_t>;
using DetailEntries = std::map<DetailKey, records::DetailSkillEntry>;

// The code a skill row is shown under: its base code (truncated to a multiple of 10000) when
// the base has a name and the code's own name is missing, empty or the same.
std::int32_t effective_skill_code(const i18n::SkillNames& names, std::int32_t code);

// Adds a skill row of `actor` to its entry; the row's hit times are taken from it (the
// details keep the one copy made of the store's) and made relative to `start_ms`.
void add_skill_row(DetailEntries& entries, const i18n::SkillNames& names, std::int32_t actor,
                   store::SkillRow& row, std::int64_t start_ms);

void add_heal_total(DetailEntries& entries, const i18n::SkillNames& names, std::int32_t actor,
                    const store::HealKey& key, const store::HealTotal& total);

// The entries in key order; a skill entry that never saw a direct hit gets minDmg 0.
std::vector<records::DetailSkillEntry> finish_entries(DetailEntries entries);

}  // namespace korvane::stats
