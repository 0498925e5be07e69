/*
 * Builds the shared field specs as compile-time constants of a template over the record type. A
 * record's own spec function names FightFields for its type and lists the constants it wants among
 * its other fields, so a key changed here changes for each record type that lists it.
 */
#pragma once
// The JSON fields a saved fight shares with its row in the fight list, for either record
// type: their keys and needs are written once, here.

#include "json/json_record.h"

namespace korvane::records {

// R must have members with exactly these names, as each constant takes the address of R's own
// member.
template <typename R>
struct FightFields {
  static constexpr auto kRequired = json::JsonFieldNeed::Required;
  static constexpr json::JsonFieldSpec id = json::json_field<&R::id>("id", kRequired);
  static constexpr json::JsonFieldSpec boss_name =
      json::json_field<&R::boss_name>("bossName", kRequired);
  static constexpr json::JsonFieldSpec target_id =
      json::json_field<&R::target_id>("targetId", kRequired);
  static constexpr json::JsonFieldSpec start_time_ms =
      json::json_field<&R::start_time_ms>("startTimeMs", kRequired);
  static constexpr json::JsonFieldSpec duration_ms =
      json::json_field<&R::duration_ms>("durationMs", kRequired);
  static constexpr json::JsonFieldSpec total_damage =
      json::json_field<&R::total_damage>("totalDamage", kRequired);
  static constexpr json::JsonFieldSpec jobs = json::json_field<&R::jobs>("jobs", kRequired);
  // This field and those below take json_field's default need instead of Required. Making one
  // Required would turn away saved fights that lack its key.
  static constexpr json::JsonFieldSpec job_ids = json::json_field<&R::job_ids>("jobIds");
  static constexpr json::JsonFieldSpec is_train = json::json_field<&R::is_train>("isTrain");
  static constexpr json::JsonFieldSpec app_version =
      json::json_field<&R::app_version>("appVersion");
  static constexpr json::JsonFieldSpec mob_code = json::json_field<&R::mob_code>("mobCode");
  static constexpr json::JsonFieldSpec dungeon_id = json::json_field<&R::dungeon_id>("dungeonId");
};

}  // namespace korvane::records
