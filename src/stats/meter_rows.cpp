/*
 * Completes a snapshot in two passes over one row map: party members without a row get one, then
 * the rows get their supporter mark. The order matters, because the second pass also visits the
 * rows the first one added. Each pass works on its own copy of the store's party rows and links
 * them to meter rows by nickname.
 */
#include "stats/meter_rows.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/unicode_text.h"
#include "stats/actor_names.h"
#include "stats/dps_calculator.h"
#include "store/class_table.h"

namespace korvane::stats {
namespace {

using PartyRows = std::unordered_map<std::string, store::PartyRow>;

PartyRows copy_party_rows(const store::DataStorage& store) {
  return store.party_rows();
}

records::MeterRow party_member_row(const DpsCalculator& calculator, const store::PartyRow& member,
                                   const std::string& name) {
  records::MeterRow row;
  // The party data's class wins. An index of 9 or more has no display name, so the job remembered
  // for this name is tried next.
  if (const auto job = store::class_display_name(member.class_index)) {
    row.job = std::string(*job);
  } else {
    row.job = lookup_remembered_job(calculator, name).value_or("Unknown");
  }
  row.nickname = name;
  row.combat_power = static_cast<std::int64_t>(member.combat_power);
  return row;
}

void add_party_rows(const DpsCalculator& calculator, records::DpsSnapshot& snapshot) {
  const store::DataStorage& store = *calculator.store;
  if (!store.party_roster_is_recent()) return;
  const PartyRows party = copy_party_rows(store);
  if (party.empty()) return;
  std::unordered_set<std::string> shown;
  for (const auto& entry : snapshot.map) {
    shown.emplace(base::trim_unicode_whitespace(entry.second.nickname));
  }
  for (const auto& [name, member] : party) {
    if (shown.count(std::string(base::trim_unicode_whitespace(name))) != 0) continue;
    const std::optional<std::int32_t> entity = store.find_entity_by_nickname(name);
    // A known entity id is used unless another row already has it. Otherwise slot 3 gives
    // 90000003, while slots 64 and up share 90000064, so only the first of those gets a row.
    const std::int32_t key = entity && snapshot.map.count(*entity) == 0
                                 ? *entity
                                 : kPartyRowKeyBase + std::min<std::int32_t>(member.slot, 64);
    if (snapshot.map.count(key) != 0) continue;
    snapshot.map.emplace(key, party_member_row(calculator, member, name));
  }
}

void mark_supporters(const DpsCalculator& calculator, records::DpsSnapshot& snapshot) {
  if (calculator.is_supporter == nullptr) return;
  const store::DataStorage& store = *calculator.store;
  const std::shared_ptr<const store::SupporterRoster> roster = store.supporter_roster();
  // Without a roster the existing marks are left as they are, not reset to false.
  if (!roster || roster->key_hashes.empty()) return;
  const PartyRows party = copy_party_rows(store);
  for (auto& entry : snapshot.map) {
    records::MeterRow& row = entry.second;
    const std::string name(base::trim_unicode_whitespace(row.nickname));
    if (name.empty()) continue;
    const auto member = party.find(name);
    // A row whose name is not in the party is checked with id 0.
    const std::uint64_t id = member == party.end() ? 0 : member->second.dbid;
    row.is_supporter = calculator.is_supporter(*roster, name, id);
  }
}

}  // namespace

void finish_dps_snapshot(const DpsCalculator& calculator, records::DpsSnapshot& snapshot) {
  add_party_rows(calculator, snapshot);
  mark_supporters(calculator, snapshot);
}

}  // namespace korvane::stats
