/*
 * Turns the details window's actor table into summaries. Each summary takes its name and job text
 * from the table, its job id from the actor's own skills, and its healing and received totals from
 * the actor's rows on all targets. The totals function is also used for fight records, so a change
 * to it affects both.
 */
#include "stats/details_actors.h"

#include "stats/actor_names.h"
#include "stats/detail/details_walk.h"
#include "store/class_table.h"

namespace korvane::stats {
namespace {

// The class of the actor's first classifying skill over its own rows, in target and code
// order; none when no own row has one.
std::uint8_t first_skill_class(std::int32_t actor, const store::TargetMap& targets) {
  // Walked in key order because the first match wins; hash order could give the same actor another
  // class from one run to the next.
  for (const auto* target : entries_by_key(targets)) {
    const auto row = target->second.actors.find(actor);
    if (row == target->second.actors.end()) continue;
    for (const auto* skill : entries_by_key(row->second.skills)) {
      const std::uint8_t cls = store::class_index_from_skill_code(skill->first.first);
      if (cls != store::kClassNone) return cls;
    }
  }
  return store::kClassNone;
}

std::int64_t wrapping_add64(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

}  // namespace

// Adds to what the summary already holds, so call it once per summary. Rows are found by the
// actor's own id, which leaves out rows filed under its summons. Plain map order is enough here,
// since wrapping sums don't depend on order.
void add_actor_target_totals(std::int32_t actor, const store::TargetMap& targets,
                             records::DetailsActorSummary& summary) {
  // Counted as unsigned so that overflow is defined; one hit past 2147483647 is stored as
  // -2147483648.
  std::uint32_t hits = static_cast<std::uint32_t>(summary.hits_received);
  for (const auto& [id, target] : targets) {
    const auto row = target.actors.find(actor);
    if (row == target.actors.end()) continue;
    summary.party_heal = wrapping_add64(summary.party_heal, row->second.party_heal);
    summary.regen = wrapping_add64(summary.regen, row->second.regen);
    summary.damage_received = wrapping_add64(summary.damage_received, row->second.damage_received);
    hits += row->second.hits_received;
  }
  summary.hits_received = static_cast<std::int32_t>(hits);
}

records::DetailsActorSummary details_actor_summary(std::int32_t actor, const DetailsActor& entry,
                                                   const store::TargetMap& targets,
                                                   const DpsCalculator& calculator,
                                                   const store::SupporterRoster* roster) {
  records::DetailsActorSummary summary;
  summary.actor_id = actor;
  summary.nickname = entry.name;
  summary.job = entry.job;
  // Taken from the skills and not from entry.job, so the id can be 0 while the job text is set.
  summary.job_id = class_job_id(first_skill_class(actor, targets));
  add_actor_target_totals(actor, targets, summary);
  // Only a name is known here, so a roster keyed by character id marks nobody.
  if (roster != nullptr && calculator.is_supporter != nullptr) {
    summary.is_supporter = calculator.is_supporter(*roster, entry.name, 0);
  }
  return summary;
}

std::vector<records::DetailsActorSummary> details_actor_summaries(
    const DetailsActorTable& table, const store::TargetMap& targets,
    const DpsCalculator& calculator, const store::SupporterRoster* roster) {
  std::vector<records::DetailsActorSummary> summaries;
  summaries.reserve(table.size());
  // The table is an ordered map, so summaries come out by ascending actor id.
  for (const auto& [actor, entry] : table) {
    summaries.push_back(details_actor_summary(actor, entry, targets, calculator, roster));
  }
  return summaries;
}

}  // namespace korvane::stats
