/*
 * Maps FightRecord and its DetailsActorSummary rows to JSON keys, and converts fights to and from
 * JSON through those maps. Each json_record_spec overload returns a static table that ties a
 * struct member to its key. The two writers differ just in layout, and the two readers in whether
 * they start from raw text or an already parsed value.
 */
#include "history/fight_record.h"

#include "history/json_record.h"

namespace korvane::history {

namespace {
constexpr auto kRequired = JsonFieldNeed::Required;
}  // namespace

// The unnamed tag argument carries no data; its type alone selects this overload, so one function
// name can serve many record types.
const JsonRecordSpec& json_record_spec(std::type_identity<DetailsActorSummary>) {
  using R = DetailsActorSummary;
  // The function returns a reference to a spec built on this array, so both need static storage to
  // outlive the call. Entries without kRequired take json_field's default need.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::actor_id>("actorId", kRequired),
      json_field<&R::nickname>("nickname", kRequired),
      json_field<&R::job>("job"),
      json_field<&R::job_id>("jobId"),
      json_field<&R::party_heal>("partyHeal"),
      json_field<&R::regen>("regen"),
      json_field<&R::damage_received>("damageReceived"),
      json_field<&R::hits_received>("hitsReceived"),
      json_field<&R::dbid>("dbid"),
      json_field<&R::server_id>("serverId"),
      json_field<&R::is_supporter>("isSupporter"),
      json_field<&R::level>("level"),
      json_field<&R::gear_score>("gearScore"),
      json_field<&R::combat_power>("combatPower"),
  };
  static constexpr JsonRecordSpec kSpec{"DetailsActorSummary", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<FightRecord>) {
  using R = FightRecord;
  // The "jobs" key is required but "jobIds" is not, so the two lists are not held to the same rule
  // on reading.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::id>("id", kRequired),
      json_field<&R::boss_name>("bossName", kRequired),
      json_field<&R::target_id>("targetId", kRequired),
      json_field<&R::start_time_ms>("startTimeMs", kRequired),
      json_field<&R::duration_ms>("durationMs", kRequired),
      json_field<&R::total_damage>("totalDamage", kRequired),
      json_field<&R::jobs>("jobs", kRequired),
      json_field<&R::job_ids>("jobIds"),
      json_field<&R::details>("details", kRequired),
      json_field<&R::actors>("actors", kRequired),
      json_field<&R::is_train>("isTrain"),
      json_field<&R::app_version>("appVersion"),
      json_field<&R::mob_code>("mobCode"),
      json_field<&R::dungeon_id>("dungeonId"),
      json_field<&R::server_id>("serverId"),
  };
  static constexpr JsonRecordSpec kSpec{"FightRecord", kFields};
  return kSpec;
}

std::string to_compact_json(const FightRecord& record) {
  return write_json(record, JsonLayout::Compact);
}

std::string to_pretty_json(const FightRecord& record) {
  return write_json(record, JsonLayout::Pretty);
}

JsonResult<FightRecord> fight_record_from_text(std::string_view text) {
  return read_json_text<FightRecord>(text);
}

// A parsed object has already dropped earlier duplicates of a key and sorted its members, so their
// order in the original text no longer shows here.
JsonResult<FightRecord> fight_record_from_value(const JsonValue& value) {
  return read_json_value<FightRecord>(value);
}

}  // namespace korvane::history
