/*
 * Turns a saved fight into a local preview of its upload. The slice is first rebuilt from the
 * packet logs, then its bytes feed both the envelope and the compressor, and only when all three
 * results exist are the files written. The report is filled last from those same objects, so its
 * sizes match what was written. Any failing step returns its text instead of a report.
 */
#include "share/share_preview.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "base/atomic_file.h"
#include "base/gzip.h"
#include "evidence/sha256.h"
#include "share/packet_log_lines.h"
#include "share/share_paths.h"
#include "share/slice_rebuild.h"

namespace korvane::share {
namespace {

// Windows start at 0, 8, 16 and 24 and hold up to 16 values, so at most the 40 largest distinct
// values are covered. With 20 values the windows are 0-15, 8-19 and 16-19; the fourth start, 24,
// is past the end and gives no anchor.
constexpr std::size_t kAnchorWindow = 16;
constexpr std::size_t kAnchorStep = 8;
constexpr std::size_t kMaxAnchors = 4;

// Writes the low byte first whatever the machine's byte order: 0x0102 in 4 bytes becomes 02 01 00
// 00. The count must not exceed 8, as a shift by 64 bits is undefined.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Digests of the fight's distinct positive damage values, largest first, in overlapping
// windows: a verifier that knows the values can check them without the slice.
std::vector<std::string> anchors_of(const records::FightRecord& record) {
  std::vector<std::int64_t> values;
  for (const records::DetailSkillEntry& row : record.details.skills) {
    for (const std::int64_t value : {std::int64_t{row.dmg}, std::int64_t{row.max_dmg}}) {
      if (value > 0) values.push_back(value);
    }
  }
  std::sort(values.begin(), values.end(), std::greater<>());
  // unique drops only neighbouring repeats, so it depends on the sort just before it.
  values.erase(std::unique(values.begin(), values.end()), values.end());

  // Each message starts with these 14 bytes: label, zero byte, mob code. A full window adds 16
  // values of 8 bytes, 142 bytes in all. Any change in width or order changes every digest.
  std::vector<std::uint8_t> tag(kAnchorLabel.begin(), kAnchorLabel.end());
  tag.push_back(0);
  put_le(tag, static_cast<std::uint32_t>(record.mob_code), 4);
  std::vector<std::string> anchors;
  for (std::size_t k = 0; k < kMaxAnchors && k * kAnchorStep < values.size(); ++k) {
    std::vector<std::uint8_t> message = tag;
    const std::size_t last = std::min(values.size(), k * kAnchorStep + kAnchorWindow);
    for (std::size_t i = k * kAnchorStep; i < last; ++i) {
      put_le(message, static_cast<std::uint64_t>(values[i]), 8);
    }
    anchors.push_back(evidence::sha256_hex(message));
  }
  return anchors;
}

std::optional<std::string> write_bytes(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
  return base::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// The result depends on the id alone, so a character has the same reference in each envelope.
std::string account_ref(std::uint64_t character_id) {
  std::vector<std::uint8_t> bytes;
  put_le(bytes, character_id, 8);
  return evidence::sha256_hex(bytes);
}

share::SliceEnvelope build_slice_envelope(const records::FightRecord& record,
                                          std::span<const std::uint8_t> slice_bytes) {
  // Skill rows are summed per actor first, because an actor can have many rows; an actor without
  // rows gets 0 below.
  std::map<std::int32_t, std::int64_t> damage;
  for (const records::DetailSkillEntry& row : record.details.skills) {
    damage[row.actor_id] += row.dmg;
  }
  // The floor of one millisecond prevents a division by zero. 90,000 damage in 60,000 ms gives
  // 1,500 per second; a duration of 0 counts as 0.001 s.
  const double seconds = std::max(static_cast<double>(record.duration_ms) / 1'000.0, 0.001);

  share::SliceEnvelope envelope;
  envelope.app_version = record.app_version;
  envelope.parser_version = kParserVersion;
  envelope.client_start_ms = record.start_time_ms;
  envelope.duration_ms = record.duration_ms;
  envelope.mob_code = record.mob_code;
  envelope.dungeon_id = record.dungeon_id;
  envelope.is_train = record.is_train;
  envelope.total_damage = record.total_damage;
  envelope.boss_max_hp = record.details.max_hp;
  for (const records::DetailsActorSummary& actor : record.actors) {
    share::SliceParticipant participant;
    participant.job_id = actor.job_id;
    participant.is_uploader = false;
    // Zero means no known id. Hashing it would give all such participants one common reference, as
    // if they were the same account.
    if (actor.dbid != 0) participant.account_ref = account_ref(actor.dbid);
    if (actor.server_id != 0) participant.server_id = actor.server_id;
    const auto found = damage.find(actor.actor_id);
    participant.damage = found == damage.end() ? 0 : found->second;
    participant.dps = static_cast<double>(participant.damage) / seconds;
    envelope.participants.push_back(std::move(participant));
  }
  std::stable_sort(envelope.participants.begin(), envelope.participants.end(),
                   [](const auto& a, const auto& b) { return a.damage > b.damage; });
  // Slots are numbered after the sort, so slot 1 is the highest damage and equal damage keeps the
  // record's order.
  for (std::size_t i = 0; i < envelope.participants.size(); ++i) {
    envelope.participants[i].slot = static_cast<std::uint32_t>(i + 1);
  }
  envelope.anchors = anchors_of(record);
  // An empty slice is marked absent, though the digest of zero bytes is still filled in.
  envelope.evidence.present = !slice_bytes.empty();
  envelope.evidence.sha256 = evidence::sha256_hex(slice_bytes);
  envelope.evidence.bytes = slice_bytes.size();
  return envelope;
}

SharePreviewResult build_share_preview(const records::FightRecord& record,
                                       const std::vector<std::filesystem::path>& logs,
                                       const std::filesystem::path& out_dir) {
  // The id is joined into three file names below, so this check keeps them inside out_dir.
  if (!is_plain_name(record.id)) {
    return fmt::format("The fight id \"{}\" cannot name a preview file.", record.id);
  }
  auto rebuilt = replay_fight_slice(record, logs);
  if (auto* error = std::get_if<std::string>(&rebuilt)) return std::move(*error);
  const RebuiltSlice& slice = std::get<RebuiltSlice>(rebuilt);

  // The envelope gets the uncompressed bytes, so its digest and size describe the ".kvrx" file,
  // not the ".gz" one.
  const share::SliceEnvelope envelope = build_slice_envelope(record, slice.bytes);
  const std::string json = share::to_pretty_json(envelope);
  // Compressing before the folder is created means a failure up to here leaves the disk untouched.
  auto compressed = base::gzip_bytes(slice.bytes);
  if (auto* error = std::get_if<base::GzipError>(&compressed)) return std::move(error->message);
  const auto& gz = std::get<std::vector<std::uint8_t>>(compressed);

  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) return base::os_error_text(ec);
  const std::filesystem::path slice_path = out_dir / (record.id + ".kvrx");
  const std::filesystem::path envelope_path = out_dir / (record.id + ".upload.json");
  // The three files are written one after another. If a later one fails, the earlier ones stay,
  // and the error is returned without a report.
  if (auto error = write_bytes(slice_path, slice.bytes)) return *error;
  if (auto error = write_bytes(out_dir / (record.id + ".kvrx.gz"), gz)) return *error;
  if (auto error = base::write_file_atomically(envelope_path, json)) return *error;

  share::SharePreviewReport report;
  report.out_dir = out_dir.string();
  report.slice_path = slice_path.string();
  report.envelope_path = envelope_path.string();
  report.slice_bytes = slice.bytes.size();
  report.slice_compressed_bytes = gz.size();
  report.envelope_bytes = json.size();
  report.packets_seen = slice.slice.frames_seen;
  report.packets_kept = slice.slice.frames_kept;
  report.bytes_seen = slice.slice.bytes_seen;
  report.bytes_kept = slice.slice.bytes_kept;
  report.names_blinded = slice.slice.names_blinded;
  report.participants = envelope.participants.size();
  report.sources = slice.sources;
  return report;
}

SharePreviewResult share_preview_task(const records::FightRecord& record,
                                      const std::filesystem::path& data_folder) {
  return build_share_preview(record, packet_logs_newest_first(data_folder),
                             data_folder / kSharePreviewFolder);
}

}  // namespace korvane::share
