/*
 * Matches actors of one target that have no nickname, owner or player entry to the one displayed
 * player they can belong to. It first gathers the known classes and the players among the target's
 * rows, both under display ids. Each unnamed root is then tried by class, and if that is not
 * decisive, by values it shares with a player. A match counts only when exactly one candidate
 * fits, so ambiguous actors stay out of the result.
 */
#include "stats/details_attribution.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "stats/detail/details_walk.h"
#include "store/class_table.h"

namespace korvane::stats {
namespace {

using ScalarSets = std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>>;
// Display actor -> its class name.
using ClassNames = std::unordered_map<std::int32_t, std::string>;

// Absent both for no index and for an index without a display name, so callers need only one
// check.
std::optional<std::string> class_name_of(std::optional<std::uint8_t> class_index) {
  if (!class_index) return std::nullopt;
  const auto name = store::class_display_name(*class_index);
  if (!name) return std::nullopt;
  return std::string(*name);
}

// The first skill of the row, in code order, that the lenient rule classifies.
std::optional<std::string> row_class(const store::ActorRow& row) {
  for (const auto* skill : entries_by_key(row.skills)) {
    if (auto name = class_name_of(lenient_class_from_skill_code(skill->first.first))) return name;
  }
  return std::nullopt;
}

bool shares_value(const std::unordered_set<std::int32_t>& a,
                  const std::unordered_set<std::int32_t>& b) {
  return std::any_of(a.begin(), a.end(), [&](std::int32_t v) { return b.count(v) != 0; });
}

// The one id among `ids` other than `self` that `accept` admits; absent for none or several.
template <typename Ids, typename Accept>
std::optional<std::int32_t> single_candidate(const Ids& ids, std::int32_t self, Accept accept) {
  std::optional<std::int32_t> found;
  for (const std::int32_t id : ids) {
    if (id == self || !accept(id)) continue;
    if (found) return std::nullopt;
    found = id;
  }
  return found;
}

template <typename Map>
std::optional<std::string> find_text(const Map& map, std::int32_t key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Passes SpiritmasterSubCodes::Any, so it can classify codes that the default lookup used
// elsewhere may not; absent replaces kClassNone.
std::optional<std::uint8_t> lenient_class_from_skill_code(std::uint32_t code) {
  const std::uint8_t index =
      store::class_index_from_skill_code(code, store::SpiritmasterSubCodes::Any);
  if (index == store::kClassNone) return std::nullopt;
  return index;
}

// An entity whose name has no group is shown as itself.
std::int32_t display_actor(std::int32_t entity, const NameGroups& groups,
                           const NicknameMap& nicknames, const store::OwnerMap& owners) {
  const auto group = groups.find(actor_display_name(entity, nicknames, owners));
  return group == groups.end() ? entity : group->second;
}

AttributionMap attribute_unnamed_actors(const store::TargetEntry& target,
                                        const store::OwnerMap& owners, const NicknameMap& nicknames,
                                        const NameGroups& groups, const store::DataStorage& store) {
  // These are pointers into target.actors, which must not change while the function runs.
  const auto rows = entries_by_key(target.actors);
  const auto display = [&](std::int32_t entity) {
    return display_actor(entity, groups, nicknames, owners);
  };

  // Both parts are taken in one copy call and then moved out, which avoids copying the sets again.
  store::StoreCopy parts = store.copy(store::copy_part::kPlayers | store::copy_part::kActorValues);
  const store::EntitySet players = std::move(parts.players);
  ClassNames classes;
  for (const auto* row : rows) {
    const std::int32_t root = store::root_owner(row->first, owners);
    if (root <= 0) continue;
    const std::int32_t shown = display(root);
    // The first row in id order with a named class decides for its display actor. A row whose
    // class has no name leaves the place open for a later row.
    if (classes.count(shown) != 0 || row->second.class_index == store::kClassNone) continue;
    if (auto name = class_name_of(row->second.class_index)) classes.emplace(shown, *name);
  }

  const ScalarSets scalars = std::move(parts.actor_values);
  std::vector<std::int32_t> player_displays;
  for (const auto* row : rows) {
    const std::int32_t root = store::root_owner(row->first, owners);
    if (players.count(root) == 0) continue;
    const std::int32_t shown = display(root);
    // Several rows can lead to one display actor, and single_candidate would take a repeated id
    // for a second candidate and give up, so each id is listed once.
    if (std::find(player_displays.begin(), player_displays.end(), shown) == player_displays.end())
      player_displays.push_back(shown);
  }
  std::vector<std::int32_t> class_holders;
  class_holders.reserve(classes.size());
  for (const auto& entry : classes) class_holders.push_back(entry.first);
  std::sort(class_holders.begin(), class_holders.end());

  AttributionMap attribution;
  store::EntitySet seen;
  for (const auto* row : rows) {
    const std::int32_t unnamed = store::root_owner(row->first, owners);
    // The insert into seen stands last so that it runs only for ids that pass the other tests.
    // Each root is handled once, and its first row in id order alone supplies the skills for its
    // class.
    if (unnamed <= 0 || owners.count(unnamed) != 0 || nicknames.count(unnamed) != 0 ||
        players.count(unnamed) != 0 || !seen.insert(unnamed).second) {
      continue;
    }
    const std::optional<std::string> own_class = row_class(row->second);
    if (own_class) {
      // Needs a single nicknamed actor of the same class. With two of that class in the fight the
      // result is absent, and the shared values below get to decide.
      const auto named = single_candidate(class_holders, unnamed, [&](std::int32_t id) {
        return classes.at(id) == *own_class && nicknames.count(id) != 0;
      });
      if (named) {
        attribution.emplace(unnamed, *named);
        continue;
      }
    }
    // Without values of its own the actor can't be compared with anyone and stays unattributed.
    const auto own_set = scalars.find(unnamed);
    if (own_set == scalars.end() || own_set->second.empty()) continue;
    const auto player = single_candidate(player_displays, unnamed, [&](std::int32_t id) {
      // With a known own class, a player of another or unknown class is ruled out, since an absent
      // text never equals a present one. Without one, shared values alone decide: an actor with
      // values 3 and 8 goes to the player holding 8, unless a second player also holds 3 or 8.
      if (own_class && find_text(classes, id) != own_class) return false;
      const auto set = scalars.find(id);
      return set != scalars.end() && shares_value(own_set->second, set->second);
    });
    if (player) attribution.emplace(unnamed, *player);
  }
  return attribution;
}

}  // namespace korvane::stats
