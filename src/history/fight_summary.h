#pragma once
// One row of the fight list: a saved fight without its details, actors and server id.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json_result.h"
#include "records/fight_record.h"

namespace korvane::json {
struct JsonRecordSpec;
}

namespace korvane::history {

struct FightSummary {
  std::string id;
  std::string boss_name;
  std::int32_t target_id = 0;
  std::int64_t start_time_ms = 0;
  std::int64_t duration_ms = 0;
  std::int32_t total_damage = 0;
  std::vector<std::string> jobs;
  std::vector<std::int32_t> job_ids;
  bool is_train = false;
  bool is_live = false;
  std::string app_version;
  std::int32_t mob_code = 0;
  std::int32_t dungeon_id = 0;
  std::vector<std::string> member_jobs;

  friend bool operator==(const FightSummary&, const FightSummary&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<FightSummary>);

// The members' classes, sorted byte-wise, duplicates kept: the identified members when any
// actor has a dbid, else the named ones.
std::vector<std::string> fight_member_jobs(const records::FightRecord& record);

// The list row of a saved fight (never live).
FightSummary fight_summary_of(const records::FightRecord& record);

std::string to_compact_json(const FightSummary& summary);
// The fight list as one array, in list order.
std::string to_compact_json(const std::vector<FightSummary>& summaries);
// A fight file read as a summary: the record's other keys are skipped.
json::JsonResult<FightSummary> fight_summary_from_text(std::string_view text);

}  // namespace korvane::history
