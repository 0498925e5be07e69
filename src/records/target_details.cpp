/*
 * Describes the skill breakdown of one target to the JSON layer and writes it as compact text. The
 * response nests skill entries and ping points, each with its own spec, and the same specs apply
 * when the response is part of a saved fight. What is Required here therefore also decides which
 * saved fights can be read back.
 */
#include "records/target_details.h"

#include "json/json_record.h"

namespace korvane::records {

namespace {
constexpr auto kRequired = json::JsonFieldNeed::Required;
}  // namespace

const json::JsonRecordSpec& json_record_spec(std::type_identity<DetailSkillEntry>) {
  using R = DetailSkillEntry;
  // The entries without kRequired, such as "minDmg", "frontal" and "specs", may be missing from a
  // row. Adding kRequired to one would make a saved fight without that key unreadable.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::actor_id>("actorId", kRequired),
      json::json_field<&R::code>("code", kRequired),
      json::json_field<&R::name>("name", kRequired),
      json::json_field<&R::time>("time", kRequired),
      json::json_field<&R::dmg>("dmg", kRequired),
      json::json_field<&R::multi_hit_count>("multiHitCount", kRequired),
      json::json_field<&R::multi_hit_damage>("multiHitDamage", kRequired),
      json::json_field<&R::multi_hit_hits>("multiHitHits"),
      json::json_field<&R::min_dmg>("minDmg"),
      json::json_field<&R::max_dmg>("maxDmg"),
      json::json_field<&R::crit>("crit", kRequired),
      json::json_field<&R::parry>("parry", kRequired),
      json::json_field<&R::back>("back", kRequired),
      json::json_field<&R::frontal>("frontal"),
      json::json_field<&R::perfect>("perfect", kRequired),
      json::json_field<&R::double_>("double", kRequired),
      json::json_field<&R::smite>("smite", kRequired),
      json::json_field<&R::powershard>("powershard", kRequired),
      json::json_field<&R::regen>("regen", kRequired),
      json::json_field<&R::job>("job"),
      json::json_field<&R::is_dot>("isDot"),
      json::json_field<&R::hit_timestamps>("hitTimestamps"),
      json::json_field<&R::specs>("specs"),
  };
  static constexpr json::JsonRecordSpec kSpec{"DetailSkillEntry", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<PingPoint>) {
  // Both halves are Required, since a ping without its time, or a time without its ping, cannot be
  // placed on a curve.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&PingPoint::ts_ms>("tsMs", kRequired),
      json::json_field<&PingPoint::ping_ms>("pingMs", kRequired),
  };
  static constexpr json::JsonRecordSpec kSpec{"PingPoint", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<TargetDetailsResponse>) {
  using R = TargetDetailsResponse;
  // "skills" and "healSkills" share the DetailSkillEntry spec, so a heal row must also carry the
  // Required damage counters, such as "crit" and "parry", even though they stay 0. The heal list
  // itself may be absent, while the damage list may not.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::target_id>("targetId", kRequired),
      json::json_field<&R::max_hp>("maxHp"),
      json::json_field<&R::total_target_damage>("totalTargetDamage", kRequired),
      json::json_field<&R::battle_time>("battleTime", kRequired),
      json::json_field<&R::start_time>("startTime"),
      json::json_field<&R::skills>("skills", kRequired),
      json::json_field<&R::ping_history>("pingHistory"),
      json::json_field<&R::heal_skills>("healSkills"),
  };
  static constexpr json::JsonRecordSpec kSpec{"TargetDetailsResponse", kFields};
  return kSpec;
}

std::string to_compact_json(const TargetDetailsResponse& details) {
  return json::write_json(details, json::JsonLayout::Compact);
}

}  // namespace korvane::records
