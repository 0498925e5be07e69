#pragma once
// One saved fight, and one actor of a fight.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json_result.h"
#include "records/target_details.h"

namespace korvane::json {
class JsonValue;
}

namespace korvane::records {

struct DetailsActorSummary {
  std::int32_t actor_id = 0;
  std::string nickname;
  std::string job;
  std::int32_t job_id = 0;  // the game's class code, 0 when unknown
  std::int64_t party_heal = 0;
  std::int64_t regen = 0;
  std::int64_t damage_received = 0;
  std::int32_t hits_received = 0;
  std::uint64_t dbid = 0;
  std::uint16_t server_id = 0;
  bool is_supporter = false;
  std::int32_t level = 0;
  std::int32_t gear_score = 0;
  std::int64_t combat_power = 0;

  friend bool operator==(const DetailsActorSummary&, const DetailsActorSummary&) = default;
};

struct FightRecord {
  std::string id;
  std::string boss_name;
  std::int32_t target_id = 0;
  std::int64_t start_time_ms = 0;
  std::int64_t duration_ms = 0;
  std::int32_t total_damage = 0;
  std::vector<std::string> jobs;
  std::vector<std::int32_t> job_ids;
  TargetDetailsResponse details;
  std::vector<DetailsActorSummary> actors;
  bool is_train = false;
  std::string app_version;
  std::int32_t mob_code = 0;
  std::int32_t dungeon_id = 0;
  std::uint16_t server_id = 0;

  friend bool operator==(const FightRecord&, const FightRecord&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<DetailsActorSummary>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<FightRecord>);

// Replies and the exported text.
std::string to_compact_json(const FightRecord& record);
// The history file.
std::string to_pretty_json(const FightRecord& record);
// A history file's text; errors carry their line and column.
json::JsonResult<FightRecord> fight_record_from_text(std::string_view text);
// A command argument.
json::JsonResult<FightRecord> fight_record_from_value(const json::JsonValue& value);

}  // namespace korvane::records
