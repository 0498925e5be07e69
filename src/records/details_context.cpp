/*
 * Describes the details window's reply to the JSON layer and writes it out as compact text. Each
 * struct has one spec that ties its members to their keys, and DetailsContext's "targets" and
 * "actors" lists hold structs with specs of their own, the actors' being defined with the fight
 * record.
 */
#include "records/details_context.h"

#include "json/json_record.h"

namespace korvane::records {

const json::JsonRecordSpec& json_record_spec(std::type_identity<TargetSummaryRow>) {
  using R = TargetSummaryRow;
  // A member added to the struct stays out of the JSON until it has an entry here.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::target_id>("targetId"),
      json::json_field<&R::target_name>("targetName"),
      json::json_field<&R::max_hp>("maxHp"),
      json::json_field<&R::battle_time>("battleTime"),
      json::json_field<&R::last_damage_time>("lastDamageTime"),
      json::json_field<&R::total_damage>("totalDamage"),
      json::json_field<&R::actor_damage>("actorDamage"),
  };
  // Static storage keeps the returned reference valid after the call.
  static constexpr json::JsonRecordSpec kSpec{"TargetSummaryRow", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<DetailsContext>) {
  using R = DetailsContext;
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::current_target_id>("currentTargetId"),
      json::json_field<&R::targets>("targets"),
      json::json_field<&R::actors>("actors"),
  };
  static constexpr json::JsonRecordSpec kSpec{"DetailsContext", kFields};
  return kSpec;
}

std::string to_compact_json(const DetailsContext& context) {
  return json::write_json(context, json::JsonLayout::Compact);
}

}  // namespace korvane::records
