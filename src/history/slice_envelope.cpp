/*
 * Writes a SliceEnvelope as indented JSON, with its participants and evidence nested inside. Three
 * key tables describe the envelope, a participant and the evidence block. Some entries name a
 * serialize_field function that writes the member itself, key included; the rest rely on
 * json_field.
 */
#include "history/slice_envelope.h"

#include "history/json_record.h"

namespace korvane::history {

// The key is spelled both here and in the envelope's table entry, so a rename has to touch both
// places. The same holds for the other serialize_field functions.
void serialize_field_participants(JsonWriter& writer,
                                  const std::vector<SliceParticipant>& participants) {
  write_json_member(writer, "participants", participants);
}

void serialize_field_evidence(JsonWriter& writer, const SliceEvidence& evidence) {
  write_json_member(writer, "evidence", evidence);
}

// The optional is passed on as it is, with no test for an empty one; leaving the key out is
// requested by OmittedWhenAbsent in the participant table.
void serialize_field_account_ref(JsonWriter& writer, const std::optional<std::string>& ref) {
  write_json_member(writer, "accountRef", ref);
}

void serialize_field_server_id_opt(JsonWriter& writer, const std::optional<std::uint16_t>& id) {
  write_json_member(writer, "serverId", id);
}

void serialize_field_dps(JsonWriter& writer, double dps) {
  write_json_member(writer, "dps", dps);
}

const JsonRecordSpec& json_record_spec(std::type_identity<SliceParticipant>) {
  using R = SliceParticipant;
  // A constexpr local can be used in the static table below because its value is a compile-time
  // constant.
  constexpr auto kOmitted = JsonFieldNeed::OmittedWhenAbsent;
  // Just "accountRef" and "serverId" are marked to be omitted when absent. The writer functions
  // are template arguments, so each is bound to its member at compile time.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::slot>("slot"),
      json_field<&R::job_id>("jobId"),
      json_field<&R::is_uploader>("isUploader"),
      json_field_written_by<&R::account_ref, &serialize_field_account_ref>("accountRef", kOmitted),
      json_field_written_by<&R::server_id, &serialize_field_server_id_opt>("serverId", kOmitted),
      json_field<&R::damage>("damage"),
      json_field_written_by<&R::dps, &serialize_field_dps>("dps"),
  };
  static constexpr JsonRecordSpec kSpec{"SliceParticipant", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<SliceEvidence>) {
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&SliceEvidence::present>("present"),
      json_field<&SliceEvidence::sha256>("sha256"),
      json_field<&SliceEvidence::bytes>("bytes"),
  };
  static constexpr JsonRecordSpec kSpec{"SliceEvidence", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<SliceEnvelope>) {
  using R = SliceEnvelope;
  // The "participants" and "evidence" entries lead into the two nested records, whose own tables
  // decide the keys inside them.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::app_version>("appVersion"),
      json_field<&R::parser_version>("parserVersion"),
      json_field<&R::client_start_ms>("clientStartMs"),
      json_field<&R::duration_ms>("durationMs"),
      json_field<&R::mob_code>("mobCode"),
      json_field<&R::dungeon_id>("dungeonId"),
      json_field<&R::is_train>("isTrain"),
      json_field<&R::total_damage>("totalDamage"),
      json_field<&R::boss_max_hp>("bossMaxHp"),
      json_field_written_by<&R::participants, &serialize_field_participants>("participants"),
      json_field<&R::anchors>("anchors"),
      json_field_written_by<&R::evidence, &serialize_field_evidence>("evidence"),
  };
  static constexpr JsonRecordSpec kSpec{"SliceEnvelope", kFields};
  return kSpec;
}

std::string to_pretty_json(const SliceEnvelope& envelope) {
  return write_json(envelope, JsonLayout::Pretty);
}

}  // namespace korvane::history
