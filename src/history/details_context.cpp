/*
 * Describes two records to the JSON writer through json_record_spec overloads, told apart by their
 * std::type_identity argument, and writes a DetailsContext as compact JSON.
 */
#include "history/details_context.h"

#include "history/json_record.h"

namespace korvane::history {

const JsonRecordSpec& json_record_spec(std::type_identity<TargetSummaryRow>) {
  using R = TargetSummaryRow;
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::target_id>("targetId"),
      json_field<&R::target_name>("targetName"),
      json_field<&R::max_hp>("maxHp"),
      json_field<&R::battle_time>("battleTime"),
      json_field<&R::last_damage_time>("lastDamageTime"),
      json_field<&R::total_damage>("totalDamage"),
      json_field<&R::actor_damage>("actorDamage"),
  };
  // The caller receives a reference, so the spec and its field table have static storage to
  // outlive the call.
  static constexpr JsonRecordSpec kSpec{"TargetSummaryRow", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<DetailsContext>) {
  using R = DetailsContext;
  // The strings are the JSON keys; changing one changes the text that to_compact_json writes.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::current_target_id>("currentTargetId"),
      json_field<&R::targets>("targets"),
      json_field<&R::actors>("actors"),
  };
  static constexpr JsonRecordSpec kSpec{"DetailsContext", kFields};
  return kSpec;
}

std::string to_compact_json(const DetailsContext& context) {
  return write_json(context, JsonLayout::Compact);
}

}  // namespace korvane::history
