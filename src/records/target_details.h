#pragma once
// The per-target skill breakdown shown by the details window and kept in every saved fight.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace korvane::json {
struct JsonRecordSpec;
}

namespace korvane::records {

// One skill's counters for one actor on one target (heal rows fill only actor_id, code,
// name, job, time, dmg and is_dot).
struct DetailSkillEntry {
  std::int32_t actor_id = 0;
  std::int32_t code = 0;
  std::string name;
  std::int32_t time = 0;  // number of hits (heals)
  std::int32_t dmg = 0;
  std::int32_t multi_hit_count = 0;
  std::int32_t multi_hit_damage = 0;
  std::int32_t multi_hit_hits = 0;
  std::int32_t min_dmg = 0;
  std::int32_t max_dmg = 0;
  std::int32_t crit = 0;
  std::int32_t parry = 0;
  std::int32_t back = 0;
  std::int32_t frontal = 0;
  std::int32_t perfect = 0;
  std::int32_t double_ = 0;  // key "double" (a C++ keyword)
  std::int32_t smite = 0;
  std::int32_t powershard = 0;
  std::int32_t regen = 0;
  std::string job;
  bool is_dot = false;
  std::vector<std::int64_t> hit_timestamps;  // ms from the target's first hit
  std::vector<bool> specs;                   // specialisation flags 1..5 on damage rows

  friend bool operator==(const DetailSkillEntry&, const DetailSkillEntry&) = default;
};

struct PingPoint {
  std::int64_t ts_ms = 0;  // ms from the target's first hit
  std::int32_t ping_ms = 0;

  friend bool operator==(const PingPoint&, const PingPoint&) = default;
};

struct TargetDetailsResponse {
  std::int32_t target_id = 0;
  std::int32_t max_hp = 0;
  std::int32_t total_target_damage = 0;
  std::int64_t battle_time = 0;
  std::int64_t start_time = 0;
  std::vector<DetailSkillEntry> skills;
  std::vector<PingPoint> ping_history;
  std::vector<DetailSkillEntry> heal_skills;

  friend bool operator==(const TargetDetailsResponse&, const TargetDetailsResponse&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<DetailSkillEntry>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<PingPoint>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<TargetDetailsResponse>);

// The reply body of `get_skill_details`.
std::string to_compact_json(const TargetDetailsResponse& details);

}  // namespace korvane::records
