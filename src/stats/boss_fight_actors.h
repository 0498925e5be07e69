#pragma once
// The actors of one fight record: who has damage rows in the fight's details, under which
// name and job, with their party figures and their totals over every target.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/fight_record.h"
#include "records/target_details.h"
#include "stats/actor_names.h"
#include "stats/dps_calculator.h"
#include "store/party_row.h"
#include "store/supporter_roster.h"

namespace korvane::stats {

using PartyRowMap = std::unordered_map<std::string, store::PartyRow>;

struct FightActor {
  // Unmasked: the party roster and the supporter test go by the real name.
  std::string display_name;
  std::string job;
  // The code of the actor's first skill row that carried a job, which gives its jobId.
  std::optional<std::int32_t> job_row_code;
};

// Actor id -> entry, ordered so that records list their actors by id.
using FightActorTable = std::map<std::int32_t, FightActor>;

// One entry per actor with a row in `skills`; heal rows do not count.
FightActorTable fight_actor_table(const std::vector<records::DetailSkillEntry>& skills,
                                  const NicknameMap& nicknames, const store::OwnerMap& owners);

// What the summaries of one record read besides the actor table.
struct FightActorSources {
  // Every target of the store copy: the party figures add up over all of them.
  const store::TargetMap& targets;
  const PartyRowMap& party;
  std::shared_ptr<const store::SupporterRoster> roster;
  SupporterMembership is_supporter = nullptr;
  // -1 while the user's character is not identified.
  std::int64_t local_id = -1;
};

records::DetailsActorSummary fight_actor_summary(std::int32_t actor, const FightActor& entry,
                                                 const FightActorSources& sources);
std::vector<records::DetailsActorSummary> fight_actor_summaries(const FightActorTable& table,
                                                                const FightActorSources& sources);

// The distinct jobIds above 0, ascending.
std::vector<std::int32_t> collect_fight_job_ids(
    const std::vector<records::DetailsActorSummary>& actors);
// The distinct job texts other than "" and "Unknown", sorted.
std::vector<std::string> collect_fight_jobs(
    const std::vector<records::DetailsActorSummary>& actors);

}  // namespace korvane::stats
