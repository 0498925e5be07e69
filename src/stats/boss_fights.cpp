/*
 * Turns the boss and dummy fights of the combat model into records. A call copies the store's maps
 * once, lists the candidate targets from that copy, asks for each whether it is due, and builds a
 * record for those that are. Finished targets go into the calculator's saved set, which the
 * candidate test reads on the next call, so that set is what keeps a finished fight from being
 * returned again.
 */
#include "stats/boss_fights.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "base/replay_clock.h"
#include "logging/logger.h"
#include "stats/actor_names.h"
#include "stats/boss_fight_actors.h"
#include "stats/boss_fight_candidates.h"
#include "stats/target_details.h"
#include "store/store_arith.h"

namespace korvane::stats {
namespace {

// Everything a call reads of the store's maps, copied under one read lock.
store::StoreCopy copy_fight_sources(const store::DataStorage& store) {
  using namespace store::copy_part;
  return store.copy(kMobCodes | kTargets | kPartyRows | kNicknames | kOwners);
}

// Most fields come from the copied sources, but the boss name and server id are read from the live
// store.
records::FightRecord build_fight_record(DpsCalculator& calculator, std::int32_t target_id,
                                        const store::TargetEntry& target,
                                        const store::StoreCopy& sources) {
  const store::DataStorage& store = *calculator.store;
  records::FightRecord record;
  // Must come first: the actor table is made from the skill rows of these details.
  record.details = build_target_details(calculator, target_id, std::nullopt);
  const FightActorTable table =
      fight_actor_table(record.details.skills, sources.nicknames, sources.summon_owners);

  // The sources struct holds references to the copied maps, so it must not outlive sources.
  const FightActorSources actor_sources{sources.targets, sources.party_rows,
                                        sources.supporter_roster, calculator.is_supporter,
                                        sources.local_entity_id.value_or(-1)};
  record.actors = fight_actor_summaries(table, actor_sources);

  const auto code = sources.mob_codes.find(target_id);
  record.mob_code = code == sources.mob_codes.end() ? 0 : code->second;
  record.boss_name = target_display_name(store, calculator.npc_table, target_id);
  record.job_ids = collect_fight_job_ids(record.actors);
  record.jobs = collect_fight_jobs(record.actors);
  // Built from values that stay the same while the fight goes on, so repeated records of a running
  // fight share one id: target 812 with first hit 1700000 gives "auto_812_1700000".
  record.id = fmt::format("auto_{}_{}", target_id, target.first_hit_ms);
  record.is_train = i18n::is_dummy_npc(calculator.npc_table, record.mob_code);
  record.app_version = std::string(kFightAppVersion);
  record.server_id = store.local_server_id();
  record.target_id = target_id;
  record.start_time_ms = target.first_hit_ms;
  record.duration_ms = store::saturating_sub(target.last_hit_ms, target.first_hit_ms);
  // Keeps the low 32 bits of the total, so a large sum wraps: 3000000000 is stored as -1294967296.
  record.total_damage = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(target.total_damage)));
  record.dungeon_id = sources.dungeon_id;
  return record;
}

}  // namespace

std::vector<records::FightRecord> snapshot_boss_fights(DpsCalculator& calculator, bool force) {
  static auto& log = logging::logger_for(kDpsCalculatorTarget);
  const store::StoreCopy sources = copy_fight_sources(*calculator.store);
  // Read once, so all targets of a call are judged against the same moment.
  const std::int64_t now = base::now_ms();
  const std::vector<std::int32_t> candidates = boss_fight_candidates(
      sources.targets, sources.mob_codes, calculator.saved_targets, calculator.npc_table);
  if (!candidates.empty()) {
    log.trace("snapshot_boss_fights: {} candidate targets", candidates.size());
  }

  std::vector<records::FightRecord> records;
  for (const std::int32_t target_id : candidates) {
    const auto target = sources.targets.find(target_id);
    if (target == sources.targets.end()) continue;
    const FightDue due = boss_fight_due(target->second, now, force);
    if (due == FightDue::NotYet) continue;
    records.push_back(build_fight_record(calculator, target_id, target->second, sources));
    // Marked only after the record is built. Running fights, forced ones included, stay out of the
    // set and so come back on later calls.
    if (due == FightDue::Finished) calculator.saved_targets.insert(target_id);
  }
  return records;
}

}  // namespace korvane::stats
