/*
 * Converts a saved fight to JSON text and back, with one field table per struct serving both
 * directions. The fight's spec combines the shared FightFields entries with its own, and nested
 * values bring their own specs: the actors' is here, the details' is with TargetDetailsResponse.
 * Reading starts from text or from an already parsed value, and both ways give a JsonResult that
 * the caller must check.
 */
#include "records/fight_record.h"

#include "json/json_record.h"
#include "records/fight_fields.h"

namespace korvane::records {

namespace {
constexpr auto kRequired = json::JsonFieldNeed::Required;
}  // namespace

const json::JsonRecordSpec& json_record_spec(std::type_identity<DetailsActorSummary>) {
  using R = DetailsActorSummary;
  // Only the id and the nickname are Required of an actor.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::actor_id>("actorId", kRequired),
      json::json_field<&R::nickname>("nickname", kRequired),
      json::json_field<&R::job>("job"),
      json::json_field<&R::job_id>("jobId"),
      json::json_field<&R::party_heal>("partyHeal"),
      json::json_field<&R::regen>("regen"),
      json::json_field<&R::damage_received>("damageReceived"),
      json::json_field<&R::hits_received>("hitsReceived"),
      json::json_field<&R::dbid>("dbid"),
      json::json_field<&R::server_id>("serverId"),
      json::json_field<&R::is_supporter>("isSupporter"),
      json::json_field<&R::level>("level"),
      json::json_field<&R::gear_score>("gearScore"),
      json::json_field<&R::combat_power>("combatPower"),
  };
  static constexpr json::JsonRecordSpec kSpec{"DetailsActorSummary", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<FightRecord>) {
  using R = FightRecord;
  using F = FightFields<R>;
  // The F entries are bound to FightRecord's members by the alias above. Details and actors are
  // listed directly, as they are not among the shared fields.
  static constexpr json::JsonFieldSpec kFields[] = {
      F::id,
      F::boss_name,
      F::target_id,
      F::start_time_ms,
      F::duration_ms,
      F::total_damage,
      F::jobs,
      F::job_ids,
      json::json_field<&R::details>("details", kRequired),
      json::json_field<&R::actors>("actors", kRequired),
      F::is_train,
      F::app_version,
      F::mob_code,
      F::dungeon_id,
      json::json_field<&R::server_id>("serverId"),
  };
  static constexpr json::JsonRecordSpec kSpec{"FightRecord", kFields};
  return kSpec;
}

std::string to_compact_json(const FightRecord& record) {
  return json::write_json(record, json::JsonLayout::Compact);
}

// Differs from the compact form in layout only, so fight_record_from_text reads either.
std::string to_pretty_json(const FightRecord& record) {
  return json::write_json(record, json::JsonLayout::Pretty);
}

// Checks the form and the Required keys but no ranges: a negative duration gets through, which is
// why fight_end_ms saturates.
json::JsonResult<FightRecord> fight_record_from_text(std::string_view text) {
  return json::read_json_text<FightRecord>(text);
}

json::JsonResult<FightRecord> fight_record_from_value(const json::JsonValue& value) {
  return json::read_json_value<FightRecord>(value);
}

}  // namespace korvane::records
