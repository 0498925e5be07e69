/*
 * Turns raw entity ids into the names, groups and id sets that snapshots are built from. Names
 * come from a nickname map, with the owner map leading from a summon to its root owner when it has
 * no nickname of its own. Grouping first folds amounts into root owners, then collects roots by
 * display name, and last picks one member id to stand for each name. The remaining functions look
 * up remembered jobs, the local player's and party's entities, target names and job ids; none of
 * them changes the store or the calculator.
 */
#include "stats/actor_names.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/unicode_text.h"
#include "stats/dps_calculator.h"

namespace korvane::stats {
namespace {

// Both containers grow together in add, so each id has one entry in members and one in index.
struct NameGroup {
  // Members in the order they were met, with their summed amounts.
  std::vector<std::pair<std::int32_t, std::int64_t>> members;
  // Member id to its position in members; positions stay valid because entries are only appended.
  std::unordered_map<std::int32_t, std::size_t> index;

  // Summons of one owner arrive here under the same member id, so a repeated id adds to its sum
  // instead of opening a second entry.
  void add(std::int32_t member, std::int64_t amount) {
    auto [it, inserted] = index.try_emplace(member, members.size());
    if (inserted) members.emplace_back(member, 0);
    auto& sum = members[it->second].second;
    // Added as unsigned because signed overflow is undefined; a sum past the 64-bit range wraps.
    sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) +
                                    static_cast<std::uint64_t>(amount));
  }
};

// The group must have at least one member, or the last line would dereference null. The caller
// ensures this by creating a group only to add to it at once.
std::int32_t representative(const std::string& name, const NameGroup& group,
                            const NicknameMap& nicknames, bool has_local, std::int32_t local_id) {
  if (has_local && group.index.count(local_id) != 0) return local_id;
  for (const auto& [member, sum] : group.members) {
    const auto nick = nicknames.find(member);
    if (nick != nicknames.end() && nick->second == name) return member;
  }
  const std::pair<std::int32_t, std::int64_t>* best = nullptr;
  for (const auto& entry : group.members) {
    // With >= a tie goes to the member met later: sums of 500 for 7 and then 500 for 9 give 9.
    if (best == nullptr || entry.second >= best->second) best = &entry;
  }
  return best->first;
}

}  // namespace

std::string actor_display_name(std::int32_t entity, const NicknameMap& nicknames,
                               const store::OwnerMap& owners) {
  if (const auto it = nicknames.find(entity); it != nicknames.end()) return it->second;
  const std::int32_t root = store::root_owner(entity, owners);
  if (const auto it = nicknames.find(root); it != nicknames.end()) return it->second;
  // The fallback is the entity's own id, not its root's: summon 40 of owner 7, neither with a
  // nickname, is shown as "40".
  return std::to_string(entity);
}

NameGroups group_actors_by_name(const AmountMap& amounts, const store::OwnerMap& owners,
                                const NicknameMap& nicknames, bool has_local,
                                std::int32_t local_id) {
  std::unordered_map<std::string, NameGroup> groups;
  for (const auto& [actor, amount] : amounts) {
    const std::int32_t member = store::root_owner(actor, owners);
    // Ids of 0 and below form no group, so their amounts count for nobody.
    if (member < 1) continue;
    groups[actor_display_name(member, nicknames, owners)].add(member, amount);
  }
  NameGroups result;
  result.reserve(groups.size());
  for (const auto& [name, group] : groups) {
    result.emplace(name, representative(name, group, nicknames, has_local, local_id));
  }
  return result;
}

// Lookups match only if the remembered-job map was filled with keys made by this same function.
std::string remembered_job_key(std::string_view name) {
  return base::to_lower_unicode(base::trim_unicode_whitespace(name));
}

bool is_decimal_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> lookup_remembered_job(const DpsCalculator& calculator,
                                                 std::string_view name) {
  const std::string key = remembered_job_key(name);
  // An all-digit key is what an actor without a nickname gets as its display name, so it stands
  // for an entity id and not for a character.
  if (key.empty() || is_decimal_digits(key)) return std::nullopt;
  const auto it = calculator.remembered_jobs.find(key);
  if (it == calculator.remembered_jobs.end()) return std::nullopt;
  if (it->second.empty() || it->second == "Unknown") return std::nullopt;
  return it->second;
}

std::optional<store::EntitySet> local_player_entity_ids(const store::DataStorage& store,
                                                        const store::OwnerMap& owners) {
  const std::optional<std::int64_t> local = store.local_actor_id();
  if (!local) return std::nullopt;
  // Narrowed to 32 bits because owner links and entity sets use 32-bit ids.
  const auto local_id = static_cast<std::int32_t>(*local);
  store::EntitySet ids{local_id};
  for (const auto& [summon, owner] : owners) {
    // Chains of any depth count: with local id 7 and links 30 to 20 and 20 to 7, both 20 and 30
    // join the set.
    if (store::root_owner(owner, owners) == local_id) ids.insert(summon);
  }
  return ids;
}

// The set is taken by value and extended, so the caller's copy stays as it was unless it is moved
// in.
store::EntitySet party_entity_ids(const store::DataStorage& store, const NicknameMap& nicknames,
                                  store::EntitySet ids) {
  const auto party = store.party_rows();
  for (const auto& [entity, nickname] : nicknames) {
    if (party.count(nickname) != 0) ids.insert(entity);
  }
  return ids;
}

std::string target_display_name(const store::DataStorage& store, const i18n::NpcTable& npcs,
                                std::int32_t target) {
  // One look-up under the lock gives what a copy of the whole mob-code map would.
  const std::optional<std::int32_t> code = store.get_mob_code(target);
  if (!code) return {};
  return i18n::npc_name(npcs, *code);
}

std::int32_t class_job_id(std::uint8_t class_index) {
  // Position is the class index. The ids are not in ascending order (index 2 gives 14, index 3
  // gives 13), so they can't be computed as 11 plus the index.
  constexpr std::array<std::int32_t, 9> kJobIds = {11, 12, 14, 13, 15, 17, 16, 18, 19};
  return class_index < kJobIds.size() ? kJobIds[class_index] : 0;
}

}  // namespace korvane::stats
