/*
 * Folds rows without owner and nickname into another row in two phases: owners are first chosen
 * against the unchanged row map, then the recorded pairs are applied. Erasing during the first
 * loop would invalidate its iteration and let earlier merges change later choices. A class match
 * is tried before a power-scalar match, and both go through single_candidate, so an ambiguous row
 * is not guessed at. The store is copied only once at least one row qualifies.
 */
#include "stats/row_attribution.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "logging/logger.h"
#include "stats/dps_calculator.h"

namespace korvane::stats {
namespace {

using ScalarSets = std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>>;
using SkillCounts = std::unordered_map<std::int32_t, std::size_t>;

bool is_unowned_unnamed(std::int32_t key, const store::OwnerMap& owners,
                        const NicknameMap& nicknames) {
  return owners.count(key) == 0 && nicknames.count(key) == 0;
}

// Distinct skill codes per actor on the selected targets; direct and DOT rows of one code
// count once.
SkillCounts count_skills(const store::TargetMap& targets, std::span<const std::int32_t> selected) {
  std::unordered_map<std::int32_t, std::unordered_set<std::uint32_t>> codes;
  for (const std::int32_t id : selected) {
    const auto target = targets.find(id);
    // A selected id that is no longer among the targets adds nothing.
    if (target == targets.end()) continue;
    for (const auto& [actor, row] : target->second.actors) {
      auto& set = codes[actor];
      for (const auto& skill : row.skills) set.insert(skill.first.first);
    }
  }
  SkillCounts counts;
  counts.reserve(codes.size());
  for (const auto& [actor, set] : codes) counts.emplace(actor, set.size());
  return counts;
}

// Zero for an actor with no skills on the selected targets; the scalar match depends on this to
// turn such rows away.
std::size_t count_of(const SkillCounts& counts, std::int32_t key) {
  const auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

bool shares_value(const std::unordered_set<std::int32_t>& a,
                  const std::unordered_set<std::int32_t>& b) {
  return std::any_of(a.begin(), a.end(), [&](std::int32_t v) { return b.count(v) != 0; });
}

// The one key among the rows (other than `self`) that `accept` admits; absent for none or
// several.
template <typename Accept>
std::optional<std::int32_t> single_candidate(const MeterRowMap& rows, std::int32_t self,
                                             Accept accept) {
  std::optional<std::int32_t> found;
  for (const auto& [key, row] : rows) {
    if (key == self || !accept(key, row)) continue;
    // A second match ends the search at once, as no later row could make the result unique again.
    if (found) return std::nullopt;
    found = key;
  }
  return found;
}

// Only the amount moves; the receiving row keeps its own job, nickname and other fields.
void merge_actor_totals(records::MeterRow& into, const records::MeterRow& from) {
  into.amount += from.amount;
}

}  // namespace

void attribute_unowned_rows(MeterRowMap& rows, const store::TargetMap& targets,
                            std::span<const std::int32_t> selected, const store::OwnerMap& owners,
                            const NicknameMap& nicknames, const store::DataStorage& store) {
  static auto& log = logging::logger_for(kDpsCalculatorTarget);
  // Most snapshots have no such row; they need neither copy.
  if (std::none_of(rows.begin(), rows.end(), [&](const auto& entry) {
        return is_unowned_unnamed(entry.first, owners, nicknames);
      })) {
    return;
  }
  // Both sets come from one copy call, so they describe the same moment of the store.
  store::StoreCopy parts = store.copy(store::copy_part::kPlayers | store::copy_part::kActorValues);
  const store::EntitySet players = std::move(parts.players);
  const ScalarSets scalars = std::move(parts.actor_values);
  const SkillCounts skills = count_skills(targets, selected);

  std::vector<std::pair<std::int32_t, std::int32_t>> records;
  for (const auto& entry : rows) {
    // Named references rather than structured bindings: lambdas below capture them.
    const auto& key = entry.first;
    const auto& row = entry.second;
    if (!is_unowned_unnamed(key, owners, nicknames)) continue;
    const bool jobless = row.job.empty();
    const bool is_player = players.count(key) != 0;
    // Four cases follow from these two flags. A player without a job stays put. A non-player with
    // a job tries the class match, then scalars. A non-player without a job has only scalars to go
    // by. A player with a job also goes to scalars, under a stricter skill test.
    if (jobless && is_player) continue;
    const std::size_t n = count_of(skills, key);

    if (!jobless && !is_player) {
      // The owner must have a nickname and the same job. With two named rows of that job there is
      // no single answer, and the row goes on to the scalar match.
      const auto owner = single_candidate(rows, key, [&](std::int32_t c, const auto& other) {
        return other.job == row.job && nicknames.count(c) != 0;
      });
      if (owner) {
        records.emplace_back(key, *owner);
        continue;
      }
    }

    const auto own_set = scalars.find(key);
    // n must be above zero here, since 3 * n would otherwise be 0 and the skill test below would
    // admit every candidate.
    if (own_set == scalars.end() || own_set->second.empty() || n == 0) continue;
    const auto owner = single_candidate(rows, key, [&](std::int32_t c, const auto& other) {
      // A row without a job fits a candidate of any known class; a row with one needs the same
      // class.
      const bool job_fits = other.job == row.job || (jobless && !other.job.empty());
      if (!job_fits || players.count(c) == 0) return false;
      // A row that is itself listed as a player is moved only to a far more varied one: with 2
      // distinct skills of its own, the candidate needs at least 6.
      if (is_player && count_of(skills, c) < 3 * n) return false;
      const auto set = scalars.find(c);
      return set != scalars.end() && shares_value(own_set->second, set->second);
    });
    if (owner) {
      // Sorted, so the same set always reads the same.
      std::vector<std::int32_t> values(own_set->second.begin(), own_set->second.end());
      std::sort(values.begin(), values.end());
      log.debug("Summon {} attributed to owner {} by power scalar {{{}}}", key, *owner,
                fmt::join(values, ", "));
      records.emplace_back(key, *owner);
    }
  }

  for (const auto& [key, owner] : records) {
    const auto it = rows.find(key);
    if (it == rows.end()) continue;
    // The row is moved out first because erase destroys it, and its amount is still needed for the
    // merge.
    const records::MeterRow moved = std::move(it->second);
    rows.erase(it);
    if (rows.empty()) continue;
    if (const auto into = rows.find(owner); into != rows.end())
      merge_actor_totals(into->second, moved);
  }
}

}  // namespace korvane::stats
