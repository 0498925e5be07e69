// Damage ingestion: damage taken from monsters, player classification, heals between
// players, the boss auto-reset, training-dummy DOT holding and target accumulation.
#include <algorithm>
#include <cstddef>

#include "base/replay_clock.h"
#include "i18n/skill_code_ranges.h"
#include "logging/logger.h"
#include "store/class_table.h"
#include "store/data_storage.h"
#include "store/detail/store_core.h"
#include "store/detail/store_steps.h"
#include "store/store_arith.h"

namespace korvane::store {
namespace {

constexpr std::uint32_t kRosterResolutionInterval = 64;
constexpr std::int64_t kIdleGapMs = 30000;

using i18n::is_monster_skill;
using i18n::is_player_skill;

// One bit per hit-type code the event carries (codes are below 16).
std::uint32_t code_bits(const DamageEvent& event) {
  std::uint32_t bits = 0;
  for (std::uint8_t flag : event.hit_flags) bits |= flag < 32 ? 1u << flag : 0u;
  return bits;
}

[[gnu::always_inline]] inline void add_to_skill_row(SkillRow& row, const DamageEvent& event,
                                                    std::int64_t t) {
  const std::int32_t amount = event_amount(event);
  const std::int32_t base = event.damage;
  row.hits = wrapping_add(row.hits, 1);
  row.damage = saturating_add(row.damage, amount);
  row.min_damage = std::min(row.min_damage, base);
  row.max_damage = std::max(row.max_damage, base);
  count_hit_codes(row.hit_counts, code_bits(event));
  const auto multi_count = static_cast<std::int32_t>(event.multi_hit_count);
  if (multi_count > 0) {
    row.multi_hit_count = wrapping_add(row.multi_hit_count, 1);
    row.multi_hit_damage =
        saturating_add(row.multi_hit_damage, static_cast<std::int32_t>(event.multi_hit_damage));
    row.multi_hit_hits = wrapping_add(row.multi_hit_hits, multi_count);
  }
  // Most hits carry no regeneration value, and adding 0 changes nothing.
  if (event.extra_value != 0) {
    row.regen = saturating_add(row.regen, static_cast<std::int32_t>(event.extra_value));
  }
  row.hit_timestamps.push_back(t);
  row.specs |= event.specs;
}

using RowKey = detail::IngestMemo::RowKey;
using Rows = detail::IngestMemo::Rows;

RowKey row_key(const DamageEvent& event) {
  return detail::IngestMemo::row_key(event.target_id, event.actor_id, event.skill_code,
                                     event.is_dot);
}

// Adds one hit to its rows: those held in `rows` when given, else looked up (and made) in the
// state and, with a memo, remembered for the key with `plain`.
[[gnu::always_inline]] inline void add_hit(StoreState& state, const DamageEvent& event,
                                           detail::IngestMemo* memo, const RowKey& key, Rows* rows,
                                           bool plain) {
  const std::int64_t t = event.time_ms;
  const std::int32_t amount = event_amount(event);
  bool created = false;
  TargetEntry* target_entry = nullptr;
  if (rows) {
    target_entry = rows->target_entry;
  } else {
    const auto emplaced = state.targets.try_emplace(event.target_id);
    target_entry = &emplaced.first->second;
    created = emplaced.second;
  }
  TargetEntry& target = *target_entry;
  if (created) {
    target.first_hit_ms = target.last_hit_ms = t;
    target.last_event_seq = -1;
    target.target_id = event.target_id;
  } else if (const std::int64_t gap = saturating_sub(t, target.last_hit_ms);
             target.last_hit_ms > 0 && gap > kIdleGapMs) {
    static auto& log = logging::logger_for(kDataStorageTarget);
    log.info("Idle reset: target {} — gap {}ms", event.target_id, gap);
    target.actors.clear();
    rows = nullptr;
    if (memo) memo->forget();
    target.total_damage = 0;
    target.first_hit_ms = target.last_hit_ms = t;
  } else {
    target.first_hit_ms = std::min(target.first_hit_ms, t);
    target.last_hit_ms = std::max(target.last_hit_ms, t);
  }
  target.total_damage += amount;
  target.last_event_seq = static_cast<std::int64_t>(event.sequence);

  ActorRow& actor = rows ? *rows->actor_row : target.actors[event.actor_id];
  actor.damage += amount;
  actor.last_hit_ms = std::max(actor.last_hit_ms, t);
  if (actor.class_index == kClassNone) {
    actor.class_index = class_index_from_skill_code(event.skill_code);
  }
  SkillRow* skill_row = rows ? rows->skill_row : nullptr;
  if (skill_row == nullptr) {
    auto [skill_it, new_skill] = actor.skills.try_emplace(SkillKey{event.skill_code, event.is_dot});
    skill_row = &skill_it->second;
    if (new_skill) {
      skill_row->code = event.skill_code;
      skill_row->is_dot = event.is_dot;
    }
    if (memo) memo->remember_rows(key, target, actor, *skill_row, plain);
  }
  add_to_skill_row(*skill_row, event, t);
  const auto regen = static_cast<std::int32_t>(event.extra_value);
  if (regen > 0) actor.regen += regen;
}

// The same for a hit whose rows are not at hand.
void accumulate_hit(StoreState& state, const DamageEvent& event, detail::IngestMemo* memo,
                    bool plain) {
  const RowKey key = row_key(event);
  add_hit(state, event, memo, key, memo ? memo->rows(key) : nullptr, plain);
}

}  // namespace

namespace store_steps {

void accumulate_target_hit(StoreState& state, const DamageEvent& event, detail::IngestMemo* memo) {
  accumulate_hit(state, event, memo, false);
}

}  // namespace store_steps

namespace {

void note_value(StoreState& s, std::int32_t entity, std::int32_t value) {
  if (entity < 1 || value < 1) return;
  auto& values = s.actor_values[entity];
  if (values.size() <= 15) values.insert(value);
}

}  // namespace

namespace {

// Sets and maps that are mostly empty are tested for that first: a look-up costs a hash and a
// division even then.
template <class Container>
bool in(const Container& container, std::int32_t key) {
  return !container.empty() && container.count(key) != 0;
}

// The entity's player facts, looked up once per run of ingests. The reference is good until
// the next look-up in the memo.
[[gnu::always_inline]] inline detail::IngestMemo::Entity& entity_facts(const StoreState& s,
                                                                       detail::IngestMemo& memo,
                                                                       std::int32_t entity) {
  bool fresh = false;
  detail::IngestMemo::Entity& facts = memo.entity(entity, fresh);
  if (fresh) {
    facts.player = s.players.count(entity) != 0;
    const std::int32_t root = root_owner(entity, s.summon_owners);
    facts.player_side = root == entity ? facts.player : s.players.count(root) != 0;
    facts.blocked = in(s.confirmed_summons, entity) || in(s.summon_spawn_ids, entity);
  }
  return facts;
}

// Sorts a hit whose key the memo holds no plain rows for: damage taken, a heal, a held DOT, or
// damage dealt, added to its rows; true for the last. Held DOT events are moved from `event`.
[[gnu::noinline]] bool sort_and_add(StoreState& s, detail::IngestMemo& memo, DamageEvent& event) {
  const std::int32_t actor = event.actor_id;
  const std::int32_t target = event.target_id;
  const std::uint32_t skill = event.skill_code;
  const std::int32_t amount = event_amount(event);

  // A monster's skill on a player is damage taken, never damage dealt.
  if (is_monster_skill(skill) && in(s.mob_codes, actor) && !in(s.summon_owners, actor)) {
    const std::int32_t player = root_owner(target, s.summon_owners);
    if (s.players.count(player)) {
      for (auto& [id, entry] : s.targets) {
        auto row = entry.actors.find(player);
        if (row == entry.actors.end()) continue;
        row->second.damage_received += amount;
        row->second.hits_received += 1;
        break;
      }
    }
    return false;
  }

  detail::IngestMemo::Entity actor_facts = entity_facts(s, memo, actor);
  if (is_player_skill(skill) && !actor_facts.blocked && !actor_facts.player &&
      s.players.insert(actor).second) {
    s.summon_owners.erase(actor);
    store_steps::drop_friendly_targets(s);
    memo.forget();
    actor_facts = entity_facts(s, memo, actor);
  }

  // Player on player is a heal, not damage.
  const bool actor_is_player_side = actor_facts.player_side;
  if (actor_is_player_side) {
    detail::IngestMemo::Entity& target_facts = entity_facts(s, memo, target);
    if (target_facts.player_side) {
      if (amount <= 0) return false;
      for (auto& [id, entry] : s.targets) {
        auto row = entry.actors.find(actor);
        if (row == entry.actors.end()) continue;
        row->second.party_heal += amount;
        break;
      }
      HealTotal& heal = s.heal_totals[actor][HealKey{skill, false}];
      heal.sum += amount;
      heal.count = wrapping_add(heal.count, 1);
      return false;
    }
    if (!target_facts.hit_by_players) {
      s.targets_hit_by_players.insert(target);
      target_facts.hit_by_players = true;
    }
  }

  if (!actor_facts.has_class) {
    if (const std::uint8_t c = class_index_from_skill_code(skill); c != kClassNone) {
      s.classes.try_emplace(actor, c);
      entity_facts(s, memo, actor).has_class = true;
    }
  }

  if (in(s.boss_entities, target)) {
    if (!s.boss_segment_active && !s.targets.empty()) {
      static auto& log = logging::logger_for(kDataStorageTarget);
      log.info("Boss encounter auto-reset: boss entity {} hit, clearing trash segment", target);
      s.targets.clear();
      s.held_dot_events.clear();
      s.killed.clear();
      memo.forget();
    }
    s.boss_segment_active = true;
  }

  // DOT on a training dummy counts only with the same actor's next direct hit.
  const bool dummy = in(s.dummy_entities, target);
  if (dummy) {
    const DotHoldKey key{target, actor};
    if (event.is_dot) {
      s.held_dot_events[key].push_back(std::move(event));
      return false;
    }
    if (auto held = s.held_dot_events.extract(key)) {
      for (const DamageEvent& dot : held.mapped()) accumulate_hit(s, dot, &memo, false);
    }
  }

  accumulate_hit(s, event, &memo, !dummy);
  return true;
}

// One event's ingestion with the lock held; held DOT events are moved from `event`. The
// clock reading the event was counted at, or none when it was not accumulated (damage taken,
// a heal, a held DOT).
[[gnu::always_inline]] inline std::optional<std::int64_t> ingest_locked(
    StoreState& s, detail::IngestMemo& memo, DamageEvent& event,
    std::optional<std::int32_t> actor_value, std::optional<std::int64_t> clock) {
  if (actor_value) note_value(s, event.actor_id, *actor_value);
  std::optional<std::int64_t> now = clock;
  if (event.time_ms == kStampOnIngest) event.time_ms = *(now ? now : (now = base::now_ms()));

  // A key seen before in this state is sorted as it was then.
  const RowKey key = row_key(event);
  if (Rows* rows = memo.rows(key); rows != nullptr && rows->plain) {
    add_hit(s, event, &memo, key, rows, true);
  } else if (!sort_and_add(s, memo, event)) {
    return std::nullopt;
  }
  const std::int64_t counted_at = now ? *now : base::now_ms();

  const std::int32_t actor = event.actor_id;
  if (!s.pending_names.empty() && !s.nicknames.count(actor)) {
    if (auto pending = s.pending_names.extract(actor)) {
      store_steps::set_nickname(s, actor, pending.mapped(), false);
      memo.forget();
    }
  }

  if (++s.events_since_roster >= kRosterResolutionInterval) {
    s.events_since_roster = 0;
    if (store_steps::resolve_roster(s)) memo.forget();
  }
  return counted_at;
}

}  // namespace

void CombatWrites::ingest_damage_event(DamageEvent event, std::optional<std::int32_t> actor_value,
                                       std::optional<std::int64_t> clock) {
  std::unique_lock lock(core_->mutex);
  if (const std::optional<std::int64_t> counted_at =
          ingest_locked(core_->state, core_->ingest_memo, event, actor_value, clock)) {
    revision_.fetch_add(1);
    last_event_ms_.store(*counted_at);
  }
}

namespace {

void update_hp_locked(StoreState& s, detail::IngestMemo& memo, const HpUpdate& update) {
  if (update.value < 0) return;
  // A fight updates the same few entities over and over.
  if (detail::IngestMemo::HpSlots* slots = memo.hp_slots(update.entity)) {
    *slots->current = update.value;
    *slots->max = std::max(*slots->max, update.value);
    return;
  }
  std::int32_t& current = s.current_hp[update.entity];
  current = update.value;
  std::int32_t& max = s.max_hp[update.entity];
  max = std::max(max, update.value);
  memo.remember_hp_slots(update.entity, current, max);
}

void add_heal_locked(StoreState& s, std::int32_t entity, std::uint32_t skill, std::int64_t amount,
                     bool regen) {
  if (amount <= 0 || entity <= 0) return;
  if (entity <= 99 && !s.low_entity_ids.count(entity)) return;
  HealTotal& heal = s.heal_totals[entity][HealKey{skill, regen}];
  heal.sum += amount;
  heal.count = wrapping_add(heal.count, 1);
}

}  // namespace

void CombatWrites::ingest_damage_events(std::vector<DamageIngest>& batch,
                                        std::optional<std::int64_t> clock) {
  std::vector<HealIngest> no_heals;
  std::vector<HpUpdate> no_hp_updates;
  ingest_damage_events(batch, no_heals, no_hp_updates, clock);
}

void CombatWrites::ingest_damage_events(std::vector<DamageIngest>& batch,
                                        std::vector<HealIngest>& heals,
                                        std::vector<HpUpdate>& hp_updates,
                                        std::optional<std::int64_t> clock) {
  if (batch.empty() && heals.empty() && hp_updates.empty()) return;
  std::uint64_t counted = 0;
  std::int64_t last_counted_at = 0;
  {
    std::unique_lock lock(core_->mutex);
    const auto ingest_up_to = [&](std::size_t& k, std::size_t end) {
      for (; k < end; ++k) {
        DamageIngest& item = batch[k];
        if (const std::optional<std::int64_t> counted_at = ingest_locked(
                core_->state, core_->ingest_memo, item.event, item.actor_value, clock)) {
          ++counted;
          last_counted_at = *counted_at;
        }
      }
    };
    std::size_t k = 0;
    for (const HealIngest& heal : heals) {
      ingest_up_to(k, std::min(heal.after_events, batch.size()));
      add_heal_locked(core_->state, heal.entity, heal.skill, heal.amount, heal.regen);
    }
    ingest_up_to(k, batch.size());
    for (const HpUpdate& update : hp_updates)
      update_hp_locked(core_->state, core_->ingest_memo, update);
    if (counted > 0) {
      revision_.fetch_add(counted);
      last_event_ms_.store(last_counted_at);
    }
  }
  batch.clear();
  heals.clear();
  hp_updates.clear();
}

void CombatWrites::add_heal(std::int32_t entity, std::uint32_t skill, std::int64_t amount,
                            bool regen) {
  if (amount <= 0 || entity <= 0) return;
  // Most low ids are unknown: they are turned away without the write lock.
  if (entity <= 99) {
    std::shared_lock lock(core_->mutex);
    if (!core_->state.low_entity_ids.count(entity)) return;
  }
  std::unique_lock lock(core_->mutex);
  add_heal_locked(core_->state, entity, skill, amount, regen);
}

void CombatWrites::set_max_hp(std::int32_t entity, std::int32_t value) {
  if (value <= 0) return;
  std::unique_lock lock(core_->mutex);
  core_->state.max_hp[entity] = value;
}

void CombatWrites::update_hp(std::int32_t entity, std::int32_t value) {
  if (value < 0) return;
  std::unique_lock lock(core_->mutex);
  update_hp_locked(core_->state, core_->ingest_memo, HpUpdate{entity, value});
}

void CombatWrites::update_hps(std::span<const HpUpdate> updates) {
  if (updates.empty()) return;
  std::unique_lock lock(core_->mutex);
  for (const HpUpdate& update : updates) update_hp_locked(core_->state, core_->ingest_memo, update);
}

void CombatWrites::reclassify_as_mob(std::int32_t entity, std::int32_t code) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  {
    // The ingest memo reads only whether an entity has a code and whether it is a player: an
    // NPC seen again keeps it.
    std::unique_lock lock(core_->mutex);
    const auto known = core_->state.mob_codes.find(entity);
    if (known != core_->state.mob_codes.end() && !core_->state.players.count(entity)) {
      known->second = code;
      return;
    }
  }
  const auto lock = change_lock();
  core_->state.mob_codes[entity] = code;
  if (core_->state.players.erase(entity) == 0) return;
  log.trace("NPC unclassification: entity {} reclassified as mob (code {})", entity, code);
  for (auto& [id, target] : core_->state.targets) {
    auto row = target.actors.find(entity);
    if (row == target.actors.end()) continue;
    target.total_damage -= row->second.damage;
    target.actors.erase(row);
  }
}

void CombatWrites::note_actor_value(std::int32_t entity, std::int32_t value) {
  if (entity < 1 || value < 1) return;
  std::unique_lock lock(core_->mutex);
  note_value(core_->state, entity, value);
}

}  // namespace korvane::store
