#pragma once
// The upload envelope the share preview writes beside the evidence slice.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace korvane::json {
class JsonWriter;
struct JsonRecordSpec;
}  // namespace korvane::json

namespace korvane::share {

struct SliceParticipant {
  std::uint32_t slot = 0;
  std::int32_t job_id = 0;
  bool is_uploader = false;
  std::optional<std::string> account_ref;  // lower-case hex digest; key left out when absent
  std::optional<std::uint16_t> server_id;  // key left out when absent
  std::int64_t damage = 0;
  double dps = 0.0;

  friend bool operator==(const SliceParticipant&, const SliceParticipant&) = default;
};

struct SliceEvidence {
  bool present = false;
  std::string sha256;  // lower-case hex
  std::uint64_t bytes = 0;

  friend bool operator==(const SliceEvidence&, const SliceEvidence&) = default;
};

struct SliceEnvelope {
  std::string app_version;
  std::string parser_version;
  std::int64_t client_start_ms = 0;
  std::int64_t duration_ms = 0;
  std::int32_t mob_code = 0;
  std::int32_t dungeon_id = 0;
  bool is_train = false;
  std::int64_t total_damage = 0;
  std::int32_t boss_max_hp = 0;
  std::vector<SliceParticipant> participants;
  std::vector<std::string> anchors;
  SliceEvidence evidence;

  friend bool operator==(const SliceEnvelope&, const SliceEnvelope&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceParticipant>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceEvidence>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceEnvelope>);

// One-key writers: each writes its key and value into an open object.
void serialize_field_participants(json::JsonWriter& writer,
                                  const std::vector<SliceParticipant>& participants);
void serialize_field_evidence(json::JsonWriter& writer, const SliceEvidence& evidence);
void serialize_field_account_ref(json::JsonWriter& writer, const std::optional<std::string>& ref);
void serialize_field_server_id_opt(json::JsonWriter& writer,
                                   const std::optional<std::uint16_t>& id);
void serialize_field_dps(json::JsonWriter& writer, double dps);

// The "{id}.upload.json" file.
std::string to_pretty_json(const SliceEnvelope& envelope);

}  // namespace korvane::share
