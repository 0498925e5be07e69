/*
 * Plain value types for one reply: a context carries the selectable targets, the actors and the id
 * of the current target, and each target row carries its own damage split by actor. They hold no
 * pointers, so a copy is independent of its source.
 */
#pragma once
// The targets and actors the details window offers (reply of `get_details_context`).

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "records/fight_record.h"

namespace korvane::json {
struct JsonRecordSpec;
}

namespace korvane::records {

struct TargetSummaryRow {
  std::int32_t target_id = 0;
  std::string target_name;
  std::int32_t max_hp = 0;
  std::int64_t battle_time = 0;
  std::int64_t last_damage_time = 0;
  std::int32_t total_damage = 0;
  std::map<std::int32_t, std::int32_t> actor_damage;  // actor id to damage

  friend bool operator==(const TargetSummaryRow&, const TargetSummaryRow&) = default;
};

struct DetailsContext {
  std::int32_t current_target_id = 0;
  std::vector<TargetSummaryRow> targets;
  std::vector<DetailsActorSummary> actors;

  friend bool operator==(const DetailsContext&, const DetailsContext&) = default;
};

// Declared in the structs' own namespace so that argument-dependent lookup through
// std::type_identity can find them.
const json::JsonRecordSpec& json_record_spec(std::type_identity<TargetSummaryRow>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<DetailsContext>);

std::string to_compact_json(const DetailsContext& context);

}  // namespace korvane::records
