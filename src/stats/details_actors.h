#pragma once
// The details window's actor table and the summaries built from it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/fight_record.h"
#include "stats/dps_calculator.h"
#include "store/supporter_roster.h"
#include "store/target_entry.h"

namespace korvane::stats {

struct DetailsActor {
  std::string name;  // display name
  std::string job;   // class name, empty while no class is known
};
// Actor id -> its display name and job; walked in id order.
using DetailsActorTable = std::map<std::int32_t, DetailsActor>;

// Adds the actor's party heal, regeneration, damage and hits received over its own rows on
// every target (64-bit sums and the 32-bit hit count wrap).
void add_actor_target_totals(std::int32_t actor, const store::TargetMap& targets,
                             records::DetailsActorSummary& summary);

// One actor: its first class skill's job id and the totals of its own rows over all targets.
records::DetailsActorSummary details_actor_summary(std::int32_t actor, const DetailsActor& entry,
                                                   const store::TargetMap& targets,
                                                   const DpsCalculator& calculator,
                                                   const store::SupporterRoster* roster);

std::vector<records::DetailsActorSummary> details_actor_summaries(
    const DetailsActorTable& table, const store::TargetMap& targets,
    const DpsCalculator& calculator, const store::SupporterRoster* roster);

}  // namespace korvane::stats
