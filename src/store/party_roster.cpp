// The party roster: stored by member name, the party-end rule, and naming unnamed player
// entities from the roster when the evidence is unambiguous.
#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include "base/replay_clock.h"
#include "base/unicode_text.h"
#include "logging/logger.h"
#include "store/data_storage.h"
#include "store/detail/store_core.h"
#include "store/detail/store_steps.h"
#include "store/store_arith.h"

namespace korvane::store {
namespace {

// Ten minutes in milliseconds. The comparison is strict: a roster 599999 ms old is still recent,
// one 600000 ms old is not.
constexpr std::int64_t kRosterFreshMs = 600000;

// Compares the incoming rows with the stored ones, so it has to run before the stored rows are
// replaced. With four stored members, a list of one ends the party, and so does a list of three
// without the local name. While the local name is unknown, just the one-row case can end it.
bool party_has_ended(const StoreState& s, const std::vector<PartyRow>& rows) {
  if (s.party_rows.size() < 2) return false;
  if (rows.size() == 1) return true;
  if (!s.local_name) return false;
  const std::string_view me = base::trim_unicode_whitespace(*s.local_name);
  // A blank name would match no ordinary row, and each complete roster would then look like the
  // end of the party.
  if (me.empty()) return false;
  return std::none_of(rows.begin(), rows.end(), [&](const PartyRow& row) {
    return base::trim_unicode_whitespace(row.name) == me;
  });
}

}  // namespace

namespace store_steps {

// The caller holds the write lock. Returns true when at least one name was passed to set_nickname.
bool resolve_roster(StoreState& s) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  if (s.party_rows.size() < 2) return false;

  // The views point into the strings of s.nicknames, so the set must not be used once set_nickname
  // has run.
  std::unordered_set<std::string_view> named;
  for (const auto& [entity, name] : s.nicknames) named.insert(base::trim_unicode_whitespace(name));

  // Members not yet matched to a named entity, by class.
  std::map<std::uint8_t, std::vector<std::string>> open_members;
  // Counts open members across all classes, including classes skipped below for having several.
  std::size_t open_names = 0;
  for (const auto& [name, row] : s.party_rows) {
    if (row.class_index == kClassNone || named.count(base::trim_unicode_whitespace(row.name))) {
      continue;
    }
    open_members[row.class_index].push_back(row.name);
    ++open_names;
  }
  if (open_members.empty()) return false;

  // Unnamed player entities, each scored by its number of distinct skill codes.
  std::unordered_map<std::int32_t, std::unordered_set<std::uint32_t>> skills_by_player;
  for (const auto& [target_id, target] : s.targets) {
    for (const auto& [actor, row] : target.actors) {
      if (!s.players.count(actor) || s.nicknames.count(actor) || s.summon_owners.count(actor)) {
        continue;
      }
      // The entry is made even for a row without skills, so such a player still counts as
      // nameless. Codes are merged over all targets and without the DOT flag: one code seen as a
      // hit and as a DOT scores 1.
      auto& codes = skills_by_player[actor];
      for (const auto& [key, skill] : row.skills) codes.insert(key.first);
    }
  }
  // More nameless fighters than open members: no assignment can be trusted.
  if (skills_by_player.size() > open_names) return false;

  std::vector<std::pair<std::int32_t, std::string>> accepted;
  for (const auto& [class_index, names] : open_members) {
    // Two open members of one class cannot be told apart by class, so neither is assigned.
    if (names.size() != 1) continue;
    std::vector<std::pair<std::size_t, std::int32_t>> candidates;  // (score, entity)
    for (const auto& [entity, codes] : skills_by_player) {
      auto cls = s.classes.find(entity);
      if (cls != s.classes.end() && cls->second == class_index) {
        candidates.emplace_back(codes.size(), entity);
      }
    }
    if (candidates.empty()) continue;
    // Highest score first; the lower entity id wins a tie, so the result does not depend on hash
    // map order.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // A lone candidate needs no minimum score. Otherwise the leader needs three times the
    // runner-up: 9 codes against 3 pass, 8 against 3 do not.
    if (candidates.size() == 1 || static_cast<std::uint64_t>(candidates[0].first) >=
                                      3 * static_cast<std::uint64_t>(candidates[1].first)) {
      accepted.emplace_back(candidates[0].second, names.front());
    }
  }
  for (const auto& [entity, name] : accepted) {
    log.info("Roster: {} is entity {}, the one unnamed player of their class", name, entity);
    set_nickname(s, entity, name, false);
  }
  return !accepted.empty();
}

}  // namespace store_steps

void PartyRoster::update_party(std::vector<PartyRow> rows, bool complete) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  // An empty list returns before the time stamp, so it neither renews the roster's age nor lifts
  // the stale mark.
  if (rows.empty()) return;
  {
    const auto lock = change_lock();
    StoreState& s = core_->state;
    s.party_updated_ms = base::now_ms();
    s.roster_stale = false;
    // A partial update merges into the stored rows by name and can never end the party; a complete
    // one replaces them.
    if (!(complete && party_has_ended(s, rows))) {
      if (complete) s.party_rows.clear();
      for (PartyRow& row : rows) {
        // The key is copied first because moving the row takes its name along.
        std::string key = row.name;
        s.party_rows.insert_or_assign(std::move(key), std::move(row));
      }
      store_steps::resolve_roster(s);
      return;
    }
    log.info("Party ended ({} -> {} members) — clearing party rows", s.party_rows.size(),
             rows.size());
    s.party_rows.clear();
    s.dungeon_id = 0;
  }
  // The segment is cleared under a lock of its own; another operation may run in between.
  clear_combat_segment();
  // Set after the clearing, so that caches dropped on this flag are not refilled from the old
  // segment.
  segment_reset_.store(true);
}

void PartyRoster::set_dungeon_id(std::int32_t dungeon_id) {
  if (dungeon_id < 1) return;
  const auto lock = change_lock();
  core_->state.dungeon_id = dungeon_id;
}

std::int32_t PartyRoster::dungeon_id() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.dungeon_id;
}

std::unordered_map<std::string, PartyRow> PartyRoster::party_rows() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.party_rows;
}

void PartyRoster::mark_roster_stale() {
  const auto lock = change_lock();
  core_->state.roster_stale = true;
}

bool PartyRoster::party_roster_is_recent() const {
  std::shared_lock lock(core_->mutex);
  if (core_->state.roster_stale) return false;
  // Saturation keeps the age of an extremely old time stamp at the maximum; a wrapped, negative
  // age would pass as recent.
  return saturating_sub(base::now_ms(), core_->state.party_updated_ms) < kRosterFreshMs;
}

}  // namespace korvane::store
