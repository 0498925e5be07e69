/*
 * Describes a meter snapshot and its rows to the JSON layer and writes the snapshot as compact
 * text. The snapshot's "map" field holds MeterRow values, so writing one snapshot draws on both
 * specs.
 */
#include "records/dps_snapshot.h"

#include "json/json_record.h"

namespace korvane::records {

const json::JsonRecordSpec& json_record_spec(std::type_identity<MeterRow>) {
  using R = MeterRow;
  // These keys are what the pages read: renaming a C++ member is harmless, while changing a string
  // here changes the payload.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::job>("job"),
      json::json_field<&R::dps>("dps"),
      json::json_field<&R::amount>("amount"),
      json::json_field<&R::damage_contribution>("damageContribution"),
      json::json_field<&R::nickname>("nickname"),
      json::json_field<&R::combat_power>("combatPower"),
      json::json_field<&R::is_supporter>("isSupporter"),
  };
  static constexpr json::JsonRecordSpec kSpec{"MeterRow", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<DpsSnapshot>) {
  using R = DpsSnapshot;
  // A new DpsSnapshot member needs an entry here to be sent, although the defaulted comparison
  // picks it up by itself.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::map>("map"),
      json::json_field<&R::target_name>("targetName"),
      json::json_field<&R::target_mode>("targetMode"),
      json::json_field<&R::target_id>("targetId"),
      json::json_field<&R::battle_time>("battleTime"),
      json::json_field<&R::local_player_id>("localPlayerId"),
      json::json_field<&R::target_max_hp>("targetMaxHp"),
      json::json_field<&R::target_total_damage>("targetTotalDamage"),
      json::json_field<&R::target_current_hp>("targetCurrentHp"),
      json::json_field<&R::dungeon_id>("dungeonId"),
  };
  static constexpr json::JsonRecordSpec kSpec{"DpsSnapshot", kFields};
  return kSpec;
}

std::string to_compact_json(const DpsSnapshot& snapshot) {
  return json::write_json(snapshot, json::JsonLayout::Compact);
}

}  // namespace korvane::records
