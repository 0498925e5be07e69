#pragma once
// The meter's state at one moment, sent to the pages as "dps-update".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

namespace korvane::json {
struct JsonRecordSpec;
}

namespace korvane::records {

struct MeterRow {
  std::string job;
  double dps = 0.0;
  double amount = 0.0;
  double damage_contribution = 0.0;  // percent
  std::string nickname;
  std::int64_t combat_power = 0;
  bool is_supporter = false;

  friend bool operator==(const MeterRow&, const MeterRow&) = default;
};

struct DpsSnapshot {
  std::map<std::int32_t, MeterRow> map;  // keyed by actor id
  std::string target_name;
  std::string target_mode;
  std::int32_t target_id = 0;
  std::int64_t battle_time = 0;
  std::optional<std::int64_t> local_player_id;
  std::int64_t target_max_hp = 0;
  std::int64_t target_total_damage = 0;
  std::int64_t target_current_hp = 0;
  std::int32_t dungeon_id = 0;

  friend bool operator==(const DpsSnapshot&, const DpsSnapshot&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<MeterRow>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<DpsSnapshot>);

// The "dps-update" payload and the reply of `get_dps_snapshot`.
std::string to_compact_json(const DpsSnapshot& snapshot);

}  // namespace korvane::records
