#pragma once
// The statistics' state kept between calls: handles to the combat model and name tables,
// the chosen target mode, the last meter snapshot with the store revision it came from,
// the target the meter shows, the targets already recorded as fights and the class
// remembered for each player name. The owner keeps it behind one mutex; every operation
// here runs while the caller holds it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "capture/ping_tracker.h"
#include "i18n/lookup.h"
#include "records/dps_snapshot.h"
#include "stats/target_mode.h"
#include "store/data_storage.h"
#include "store/supporter_roster.h"

namespace korvane::stats {

inline constexpr std::string_view kDpsCalculatorTarget =
    "korvane_dps_meter_lib::combat::dps_calculator";

// Whether a player (trimmed nickname, character id or 0) is on the supporter roster.
using SupporterMembership = bool (*)(const store::SupporterRoster& roster, std::string_view name,
                                     std::uint64_t id);

struct DpsCalculator {
  // The store's local identity as the last snapshot computation saw it.
  std::optional<std::int64_t> last_identity;
  std::optional<records::DpsSnapshot> cached_snapshot;
  std::shared_ptr<store::DataStorage> store;
  i18n::SkillNames skill_names;
  i18n::NpcTable npc_table;
  std::shared_ptr<capture::PingTracker> ping_tracker;
  // Trimmed, lower-cased player name -> the class name last learnt for it.
  std::unordered_map<std::string, std::string> remembered_jobs;
  std::unordered_set<std::int32_t> saved_targets;
  // The store revision of the last full computation; -1 forces the next one.
  std::int64_t last_revision = -1;
  // 0: several targets or none.
  std::int32_t current_target = 0;
  TargetMode target_mode = TargetMode::BossTargets;
  // The roster's membership test; without one the meter sets no supporter marks.
  SupporterMembership is_supporter = nullptr;
};

DpsCalculator new_dps_calculator(std::shared_ptr<store::DataStorage> store,
                                 i18n::SkillNames skill_names, i18n::NpcTable npc_table,
                                 std::shared_ptr<capture::PingTracker> ping_tracker);

// Forgets what was derived from the combat data and resets the store's combat data; the
// remembered jobs, the last identity and the target mode stay.
void reset_calculator(DpsCalculator& calculator);

// Every target the store holds now counts as already recorded.
void mark_all_targets_saved(DpsCalculator& calculator);

// The body of `set_target_mode`: a changed mode forces the next computation, the same mode
// keeps the cached snapshot valid.
void select_target_mode(DpsCalculator& calculator, std::string_view text);

}  // namespace korvane::stats
