/*
 * Ties the members of a meter row and of a snapshot to JSON keys in constant tables, and passes
 * the snapshot to the shared writer in its compact layout.
 */
#include "history/dps_snapshot.h"

#include "history/json_record.h"

namespace korvane::history {

const JsonRecordSpec& json_record_spec(std::type_identity<MeterRow>) {
  using R = MeterRow;
  // Each entry takes the member pointer as a template argument, so renaming a member stops this
  // table from compiling until it is adapted, while the key stays the same.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::job>("job"),
      json_field<&R::dps>("dps"),
      json_field<&R::amount>("amount"),
      json_field<&R::damage_contribution>("damageContribution"),
      json_field<&R::nickname>("nickname"),
      json_field<&R::combat_power>("combatPower"),
      json_field<&R::is_supporter>("isSupporter"),
  };
  static constexpr JsonRecordSpec kSpec{"MeterRow", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<DpsSnapshot>) {
  using R = DpsSnapshot;
  // A member without an entry here is unknown to the spec, so a new one needs its own line.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::map>("map"),
      json_field<&R::target_name>("targetName"),
      json_field<&R::target_mode>("targetMode"),
      json_field<&R::target_id>("targetId"),
      json_field<&R::battle_time>("battleTime"),
      json_field<&R::local_player_id>("localPlayerId"),
      json_field<&R::target_max_hp>("targetMaxHp"),
      json_field<&R::target_total_damage>("targetTotalDamage"),
      json_field<&R::target_current_hp>("targetCurrentHp"),
      json_field<&R::dungeon_id>("dungeonId"),
  };
  static constexpr JsonRecordSpec kSpec{"DpsSnapshot", kFields};
  return kSpec;
}

std::string to_compact_json(const DpsSnapshot& snapshot) {
  return write_json(snapshot, JsonLayout::Compact);
}

}  // namespace korvane::history
