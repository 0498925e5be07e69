/*
 * Serves reads of the combat state under a shared lock and makes the small changes to it:
 * single-id inserts, the current target, the supporter roster, and clearing of a segment or of the
 * whole fight. Readers get copies or a shared handle, so no result points into state that
 * ingestion is changing. Writers here go through change_lock instead of the plain mutex, because
 * ingestion remembers rows and entity facts that such changes can make stale. The zone check
 * combines both sides: it tests the clock and the targets first, then clears the segment and
 * raises a flag.
 */
#include "store/data_storage.h"

#include "base/replay_clock.h"
#include "logging/logger.h"
#include "store/detail/store_core.h"
#include "store/detail/store_steps.h"
#include "store/store_arith.h"

namespace korvane::store {
namespace {

template <typename Set>
bool contains(const Set& set, std::int32_t key) {
  return set.find(key) != set.end();
}

template <typename Map>
std::optional<std::int32_t> find_value(const Map& map, std::int32_t key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool is_low_entity_id(std::int32_t entity) {
  return entity >= 1 && entity <= 99;
}

}  // namespace

namespace store_steps {

// Takes no lock, so the caller must hold it. Players, classes, nicknames, summon links and NPC
// codes stay, so the next segment starts with its entities already identified.
void clear_segment(StoreState& state) {
  state.targets.clear();
  state.held_dot_events.clear();
  state.targets_hit_by_players.clear();
  state.killed.clear();
  state.max_hp.clear();
  state.current_hp.clear();
  state.heal_totals.clear();
  state.boss_segment_active = false;
  state.current_target_id = 0;
}

}  // namespace store_steps

StoreBase::StoreBase() : core_(std::make_unique<detail::StoreCore>()) {}

StoreBase::~StoreBase() = default;

std::shared_ptr<DataStorage> new_data_storage() {
  return std::make_shared<DataStorage>();
}

namespace {

// The targets without the per-hit timestamps; the caller holds the lock.
TargetMap copy_targets(const TargetMap& targets) {
  // Built field by field: copying a whole TargetEntry would bring the timestamps along and keep
  // ingestion waiting longer on the lock.
  TargetMap copy;
  copy.reserve(targets.size());
  for (const auto& [id, target] : targets) {
    TargetEntry& entry = copy[id];
    entry.total_damage = target.total_damage;
    entry.first_hit_ms = target.first_hit_ms;
    entry.last_hit_ms = target.last_hit_ms;
    entry.last_event_seq = target.last_event_seq;
    entry.target_id = target.target_id;
    entry.actors.reserve(target.actors.size());
    for (const auto& [actor_id, actor] : target.actors) {
      ActorRow& row = entry.actors[actor_id];
      row.damage = actor.damage;
      row.party_heal = actor.party_heal;
      row.regen = actor.regen;
      row.damage_received = actor.damage_received;
      row.last_hit_ms = actor.last_hit_ms;
      row.hits_received = actor.hits_received;
      row.class_index = actor.class_index;
      row.skills.reserve(actor.skills.size());
      // SkillRow is initialised by position, so the values must follow its member order; the empty
      // braces stand where the timestamps go.
      for (const auto& [key, skill] : actor.skills) {
        // Every counter, without the per-hit timestamps that grow with every hit.
        row.skills.emplace(key, SkillRow{skill.code,
                                         skill.is_dot,
                                         {},
                                         skill.hits,
                                         skill.damage,
                                         skill.min_damage,
                                         skill.max_damage,
                                         skill.hit_counts,
                                         skill.multi_hit_count,
                                         skill.multi_hit_damage,
                                         skill.multi_hit_hits,
                                         skill.regen,
                                         skill.specs});
      }
    }
  }
  return copy;
}

}  // namespace

TargetMap CombatReads::snapshot_targets() const {
  std::shared_lock lock(core_->mutex);
  return copy_targets(core_->state.targets);
}

// The parts are bits to be combined, and a map not asked for stays empty. One lock covers them
// all, so targets and owners, for example, belong to the same moment. The roster handle and the
// two ids are copied whatever the mask.
StoreCopy CombatReads::copy(unsigned parts) const {
  StoreCopy copy;
  std::shared_lock lock(core_->mutex);
  const StoreState& s = core_->state;
  if (parts & copy_part::kTargets) copy.targets = copy_targets(s.targets);
  if (parts & copy_part::kNicknames) copy.nicknames = s.nicknames;
  if (parts & copy_part::kOwners) copy.summon_owners = s.summon_owners;
  if (parts & copy_part::kMobCodes) copy.mob_codes = s.mob_codes;
  if (parts & copy_part::kMaxHp) copy.max_hp = s.max_hp;
  if (parts & copy_part::kPartyRows) copy.party_rows = s.party_rows;
  if (parts & copy_part::kPlayers) copy.players = s.players;
  if (parts & copy_part::kActorValues) copy.actor_values = s.actor_values;
  copy.supporter_roster = s.supporter_roster;
  copy.local_entity_id = s.local_entity_id;
  copy.dungeon_id = s.dungeon_id;
  return copy;
}

std::vector<std::int32_t> CombatReads::target_ids() const {
  std::shared_lock lock(core_->mutex);
  std::vector<std::int32_t> ids;
  ids.reserve(core_->state.targets.size());
  for (const auto& entry : core_->state.targets) ids.push_back(entry.first);
  return ids;
}

// Unlike snapshot_targets, this copies the entry with its per-hit timestamps, so the cost grows
// with the number of hits.
std::optional<TargetEntry> CombatReads::target_entry(std::int32_t target) const {
  std::shared_lock lock(core_->mutex);
  const auto it = core_->state.targets.find(target);
  if (it == core_->state.targets.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int32_t> CombatReads::get_mob_code(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return find_value(core_->state.mob_codes, entity);
}

std::unordered_map<std::int32_t, HealMap> CombatReads::heal_totals() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.heal_totals;
}

std::int32_t CombatReads::current_target_id() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.current_target_id;
}

// The id is not checked against the targets, so it may name one with no entry; both clearing
// functions put it back to 0.
void CombatReads::set_current_target(std::int32_t target) {
  const auto lock = change_lock();
  core_->state.current_target_id = target;
}

std::optional<std::int32_t> CombatReads::get_max_hp(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return find_value(core_->state.max_hp, entity);
}

// A reading of 0 is stored like any other, so 0 and no value tell the caller different things.
std::optional<std::int32_t> CombatReads::get_current_hp(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return find_value(core_->state.current_hp, entity);
}

// The set is emptied with the segment, and also when ingestion starts a boss segment over existing
// targets.
bool CombatReads::was_killed(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.killed, entity);
}

bool CombatReads::is_player(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.players, entity);
}

bool CombatReads::is_target(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.targets, entity);
}

bool CombatReads::has_mob_code(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.mob_codes, entity);
}

bool CombatReads::is_summon(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.summon_owners, entity);
}

// Reads a different set from is_summon. Ingestion does not turn an entity in this one into a
// player on the strength of its skills.
bool CombatReads::is_confirmed_summon(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.confirmed_summons, entity);
}

bool CombatWrites::is_remembered_low_entity_id(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return contains(core_->state.low_entity_ids, entity);
}

// Ids outside 1..99 are ignored because is_known_low_entity_id never consults the set for them:
// 100 passes there at once and 0 fails. add_heal also drops heals for low ids that are not in the
// set.
void CombatWrites::remember_low_entity_id(std::int32_t entity) {
  if (!is_low_entity_id(entity)) return;
  const auto lock = change_lock();
  core_->state.low_entity_ids.insert(entity);
}

void CombatWrites::mark_killed(std::int32_t entity) {
  const auto lock = change_lock();
  core_->state.killed.insert(entity);
}

void CombatReads::set_supporter_roster(SupporterRoster roster) {
  // Built before the lock, so only a pointer swap happens under it. Being declared first, it is
  // also destroyed after the lock is released, which keeps freeing the old roster out of the
  // locked stretch.
  auto handle = std::make_shared<const SupporterRoster>(std::move(roster));
  const auto lock = change_lock();
  core_->state.supporter_roster.swap(handle);
  // The old roster is released here, after the swap, by `handle` going out of scope.
}

std::shared_ptr<const SupporterRoster> CombatReads::supporter_roster() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.supporter_roster;
}

// Goes further than clear_segment: players, classes, summon links, spawn ids, actor values and
// dummy ids go too. Nicknames, NPC codes, boss ids and remembered low ids stay.
void CombatReads::reset_combat_data() {
  const auto lock = change_lock();
  StoreState& s = core_->state;
  s.targets.clear();
  s.held_dot_events.clear();
  s.dummy_entities.clear();
  s.classes.clear();
  s.summon_owners.clear();
  s.players.clear();
  s.confirmed_summons.clear();
  s.summon_spawn_ids.clear();
  s.actor_values.clear();
  s.targets_hit_by_players.clear();
  s.killed.clear();
  s.max_hp.clear();
  s.current_hp.clear();
  s.heal_totals.clear();
  s.boss_segment_active = false;
  s.current_target_id = 0;
}

void StoreBase::clear_combat_segment() {
  const auto lock = change_lock();
  store_steps::clear_segment(core_->state);
}

bool CombatReads::check_zone_change() {
  static auto& log = logging::logger_for(kDataStorageTarget);
  // Only counted damage moves the last event time, so heals and HP readings do not hold a reset
  // back. With that event at 10000, a call at 11499 is refused and one at 11500 goes on.
  const std::int64_t now = base::now_ms();
  // A zone-change record within 1.5 s of combat, or within 4 s of the last reset, is noise.
  if (saturating_sub(now, last_event_ms_.load()) <= 1499) return false;
  if (saturating_sub(now, last_zone_reset_ms_.load()) <= 3999) return false;
  {
    // The shared lock must end with this block, since clear_combat_segment takes its own lock and
    // would otherwise wait on this thread.
    std::shared_lock lock(core_->mutex);
    if (core_->state.targets.empty()) return false;
  }
  // Stamped only once a reset is certain, so a call that found no targets does not start the 4 s
  // wait.
  last_zone_reset_ms_.store(now);
  clear_combat_segment();
  // Raised after the clearing, so whoever sees the flag does not find the old segment still in
  // place.
  segment_reset_.store(true);
  log.info("Zone change detected — combat data reset (identity preserved)");
  return true;
}

void CombatWrites::add_summon_spawn_id(std::int32_t entity) {
  {
    // Spawns repeat: an id seen again changes nothing, and keeps the ingest memo.
    std::shared_lock lock(core_->mutex);
    if (core_->state.summon_spawn_ids.count(entity)) return;
  }
  // Another thread may have added the id between the two locks; inserting it again does no harm.
  const auto lock = change_lock();
  core_->state.summon_spawn_ids.insert(entity);
}

// The first hit on such an entity outside a boss segment clears the targets gathered so far. Hits
// on remembered plain rows skip that test, so the memo must not outlive this insert.
void CombatWrites::add_boss_entity(std::int32_t entity) {
  const auto lock = change_lock();
  core_->state.boss_entities.insert(entity);
}

// From here on a DOT on this entity is held until the same actor lands a direct hit. A segment
// clear keeps the id, a full reset drops it.
void CombatWrites::add_dummy_entity(std::int32_t entity) {
  const auto lock = change_lock();
  core_->state.dummy_entities.insert(entity);
}

void CombatWrites::add_loot_eligible_entity(std::int32_t entity) {
  const auto lock = change_lock();
  // Tested before inserting, so the set can reach 10000 entities: at 9999 one more goes in, after
  // that new ids are ignored. Neither clearing function empties it.
  if (core_->state.loot_eligible_entities.size() <= 9999)
    core_->state.loot_eligible_entities.insert(entity);
}

}  // namespace korvane::store
