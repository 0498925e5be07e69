/*
 * Describes the details of one target as JSON and writes them in compact form. Separate tables
 * cover a skill entry, a ping point and the response that forms the top level. to_compact_json
 * starts from the response, and the tables supply the key names.
 */
#include "history/target_details.h"

#include "history/json_record.h"

namespace korvane::history {

namespace {
// Shared by the three tables below; an entry that does not name it falls back to json_field's
// default need.
constexpr auto kRequired = JsonFieldNeed::Required;
}  // namespace

const JsonRecordSpec& json_record_spec(std::type_identity<DetailSkillEntry>) {
  using R = DetailSkillEntry;
  // The member double_ has a trailing underscore because double is a C++ keyword, while its JSON
  // key stays "double". Needs vary within related groups: "multiHitCount" and "multiHitDamage" are
  // required but "multiHitHits" is not, and "back" is required but "frontal" is not.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::actor_id>("actorId", kRequired),
      json_field<&R::code>("code", kRequired),
      json_field<&R::name>("name", kRequired),
      json_field<&R::time>("time", kRequired),
      json_field<&R::dmg>("dmg", kRequired),
      json_field<&R::multi_hit_count>("multiHitCount", kRequired),
      json_field<&R::multi_hit_damage>("multiHitDamage", kRequired),
      json_field<&R::multi_hit_hits>("multiHitHits"),
      json_field<&R::min_dmg>("minDmg"),
      json_field<&R::max_dmg>("maxDmg"),
      json_field<&R::crit>("crit", kRequired),
      json_field<&R::parry>("parry", kRequired),
      json_field<&R::back>("back", kRequired),
      json_field<&R::frontal>("frontal"),
      json_field<&R::perfect>("perfect", kRequired),
      json_field<&R::double_>("double", kRequired),
      json_field<&R::smite>("smite", kRequired),
      json_field<&R::powershard>("powershard", kRequired),
      json_field<&R::regen>("regen", kRequired),
      json_field<&R::job>("job"),
      json_field<&R::is_dot>("isDot"),
      json_field<&R::hit_timestamps>("hitTimestamps"),
      json_field<&R::specs>("specs"),
  };
  static constexpr JsonRecordSpec kSpec{"DetailSkillEntry", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<PingPoint>) {
  // Both keys are required, so a point is described by its time and its ping together.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&PingPoint::ts_ms>("tsMs", kRequired),
      json_field<&PingPoint::ping_ms>("pingMs", kRequired),
  };
  static constexpr JsonRecordSpec kSpec{"PingPoint", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<TargetDetailsResponse>) {
  using R = TargetDetailsResponse;
  // Required here are the target, its total damage, the battle time and the skills. "maxHp",
  // "startTime", "pingHistory" and "healSkills" are left at the default need.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::target_id>("targetId", kRequired),
      json_field<&R::max_hp>("maxHp"),
      json_field<&R::total_target_damage>("totalTargetDamage", kRequired),
      json_field<&R::battle_time>("battleTime", kRequired),
      json_field<&R::start_time>("startTime"),
      json_field<&R::skills>("skills", kRequired),
      json_field<&R::ping_history>("pingHistory"),
      json_field<&R::heal_skills>("healSkills"),
  };
  static constexpr JsonRecordSpec kSpec{"TargetDetailsResponse", kFields};
  return kSpec;
}

std::string to_compact_json(const TargetDetailsResponse& details) {
  return write_json(details, JsonLayout::Compact);
}

}  // namespace korvane::history
