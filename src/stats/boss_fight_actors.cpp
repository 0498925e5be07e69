/*
 * Builds the actor part of a fight record in three steps. The skill rows are first reduced to one
 * entry per actor with a name and a job. Each entry then becomes a summary, joined with the party
 * roster by its real name and with the actor's totals over all targets. Last, the distinct job ids
 * and job names are drawn from the finished summaries, so those collectors must run after the
 * summaries are complete.
 */
#include "stats/boss_fight_actors.h"

#include <set>

#include "stats/details_actors.h"
#include "stats/mask_name.h"
#include "store/class_table.h"

namespace korvane::stats {
namespace {

std::string class_name_of_code(std::int32_t code) {
  return std::string(store::class_display_name(
                         store::class_index_from_skill_code(static_cast<std::uint32_t>(code)))
                         .value_or(""));
}

}  // namespace

FightActorTable fight_actor_table(const std::vector<records::DetailSkillEntry>& skills,
                                  const NicknameMap& nicknames, const store::OwnerMap& owners) {
  FightActorTable table;
  for (const records::DetailSkillEntry& row : skills) {
    auto [it, inserted] = table.try_emplace(row.actor_id);
    FightActor& actor = it->second;
    if (inserted) {
      actor.display_name = actor_display_name(row.actor_id, nicknames, owners);
      // The first row settles the name, and also the job if it carries one or its code has a
      // class; later rows only fill a job that is still empty.
      actor.job = row.job.empty() ? class_name_of_code(row.code) : row.job;
    } else if (actor.job.empty() && !row.job.empty()) {
      actor.job = row.job;
    }
    // Tracked apart from job, so the two can come from different rows: if the first row has only a
    // classifying code and the second a job text, job comes from the first and this code from the
    // second.
    if (!actor.job_row_code && !row.job.empty()) actor.job_row_code = row.code;
  }
  return table;
}

records::DetailsActorSummary fight_actor_summary(std::int32_t actor, const FightActor& entry,
                                                 const FightActorSources& sources) {
  records::DetailsActorSummary summary;
  summary.actor_id = actor;
  // Only the local player's name stays readable. While local_id is -1, every actor with a positive
  // id is masked.
  summary.nickname = actor == sources.local_id ? entry.display_name : mask_name(entry.display_name);
  summary.job = entry.job;
  // An actor whose rows all lacked a job text goes in as code 0, even if its job name was derived
  // from a skill code.
  summary.job_id = class_job_id(store::class_index_from_skill_code(
      static_cast<std::uint32_t>(entry.job_row_code.value_or(0))));
  add_actor_target_totals(actor, sources.targets, summary);
  // Looked up by the unmasked name; summary.nickname may be masked by now and would not match.
  const auto member = sources.party.find(entry.display_name);
  if (member != sources.party.end()) {
    const store::PartyRow& row = member->second;
    summary.dbid = row.dbid;
    summary.server_id = row.server_id;
    summary.level = static_cast<std::int32_t>(row.level);
    summary.gear_score = static_cast<std::int32_t>(row.gear_score);
    summary.combat_power = static_cast<std::int64_t>(row.combat_power);
  }
  // Runs after the party lookup because the test also takes the dbid filled in there; an actor
  // outside the party passes the field's initial value.
  if (sources.is_supporter != nullptr && sources.roster) {
    summary.is_supporter = sources.is_supporter(*sources.roster, entry.display_name, summary.dbid);
  }
  return summary;
}

std::vector<records::DetailsActorSummary> fight_actor_summaries(const FightActorTable& table,
                                                                const FightActorSources& sources) {
  std::vector<records::DetailsActorSummary> actors;
  actors.reserve(table.size());
  for (const auto& [actor, entry] : table) {
    actors.push_back(fight_actor_summary(actor, entry, sources));
  }
  return actors;
}

std::vector<std::int32_t> collect_fight_job_ids(
    const std::vector<records::DetailsActorSummary>& actors) {
  // The set both removes duplicates and sorts: job ids 15, 11, 0, 15 come out as 11, 15.
  std::set<std::int32_t> ids;
  for (const auto& actor : actors) {
    if (actor.job_id > 0) ids.insert(actor.job_id);
  }
  return {ids.begin(), ids.end()};
}

std::vector<std::string> collect_fight_jobs(
    const std::vector<records::DetailsActorSummary>& actors) {
  std::set<std::string> jobs;
  for (const auto& actor : actors) {
    if (!actor.job.empty() && actor.job != "Unknown") jobs.insert(actor.job);
  }
  return {jobs.begin(), jobs.end()};
}

}  // namespace korvane::stats
