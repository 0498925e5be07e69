/*
 * Turns a SliceEnvelope into the pretty-printed JSON of an upload. to_pretty_json gives the
 * envelope to the shared JSON writer, and constant tables, one for each struct, pair the members
 * with their keys. Members that need their own writer name a serialize_field function in the
 * table, which puts one key and its value into the object already open. Nothing here keeps state
 * between calls.
 */
#include "share/slice_envelope.h"

#include "json/json_record.h"

namespace korvane::share {

void serialize_field_participants(json::JsonWriter& writer,
                                  const std::vector<SliceParticipant>& participants) {
  json::write_json_member(writer, "participants", participants);
}

void serialize_field_evidence(json::JsonWriter& writer, const SliceEvidence& evidence) {
  json::write_json_member(writer, "evidence", evidence);
}

// Makes no test for an absent value itself; the participant table marks this field and serverId
// with kOmitted for that case.
void serialize_field_account_ref(json::JsonWriter& writer, const std::optional<std::string>& ref) {
  json::write_json_member(writer, "accountRef", ref);
}

void serialize_field_server_id_opt(json::JsonWriter& writer,
                                   const std::optional<std::uint16_t>& id) {
  json::write_json_member(writer, "serverId", id);
}

void serialize_field_dps(json::JsonWriter& writer, double dps) {
  json::write_json_member(writer, "dps", dps);
}

// The type_identity argument carries no data; it only picks the overload for the struct. A
// participant without account_ref and server_id is written with five of the seven keys: slot,
// jobId, isUploader, damage and dps.
const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceParticipant>) {
  using R = SliceParticipant;
  constexpr auto kOmitted = json::JsonFieldNeed::OmittedWhenAbsent;
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::slot>("slot"),
      json::json_field<&R::job_id>("jobId"),
      json::json_field<&R::is_uploader>("isUploader"),
      json::json_field_written_by<&R::account_ref, &serialize_field_account_ref>("accountRef",
                                                                                 kOmitted),
      json::json_field_written_by<&R::server_id, &serialize_field_server_id_opt>("serverId",
                                                                                 kOmitted),
      json::json_field<&R::damage>("damage"),
      json::json_field_written_by<&R::dps, &serialize_field_dps>("dps"),
  };
  // The table and the spec are static because the caller gets a reference, which must stay valid
  // after the return.
  static constexpr json::JsonRecordSpec kSpec{"SliceParticipant", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceEvidence>) {
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&SliceEvidence::present>("present"),
      json::json_field<&SliceEvidence::sha256>("sha256"),
      json::json_field<&SliceEvidence::bytes>("bytes"),
  };
  static constexpr json::JsonRecordSpec kSpec{"SliceEvidence", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceEnvelope>) {
  using R = SliceEnvelope;
  // The keys are literals apart from the member names, so renaming a C++ member leaves the JSON as
  // it was, while changing a literal changes the uploaded format.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::app_version>("appVersion"),
      json::json_field<&R::parser_version>("parserVersion"),
      json::json_field<&R::client_start_ms>("clientStartMs"),
      json::json_field<&R::duration_ms>("durationMs"),
      json::json_field<&R::mob_code>("mobCode"),
      json::json_field<&R::dungeon_id>("dungeonId"),
      json::json_field<&R::is_train>("isTrain"),
      json::json_field<&R::total_damage>("totalDamage"),
      json::json_field<&R::boss_max_hp>("bossMaxHp"),
      json::json_field_written_by<&R::participants, &serialize_field_participants>("participants"),
      json::json_field<&R::anchors>("anchors"),
      json::json_field_written_by<&R::evidence, &serialize_field_evidence>("evidence"),
  };
  static constexpr json::JsonRecordSpec kSpec{"SliceEnvelope", kFields};
  return kSpec;
}

std::string to_pretty_json(const SliceEnvelope& envelope) {
  return json::write_json(envelope, json::JsonLayout::Pretty);
}

}  // namespace korvane::share
