/*
 * Stores the evidence slice of a fight from packets still held in memory. The journal is checked
 * against the fight's time span, cut and blinded, compressed and written, and only then is the
 * uploader noted in the share state. An empty result means success; otherwise it holds the reason.
 */
#include "share/slice_capture.h"

#include <fmt/format.h>

#include <limits>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/atomic_file.h"
#include "base/gzip.h"
#include "evidence/slice_builder.h"
#include "share/fight_window.h"
#include "share/names_to_blind.h"
#include "share/share_files.h"
#include "share/share_paths.h"

namespace korvane::share {

std::optional<std::string> save_fight_slice(const std::filesystem::path& data_folder,
                                            const records::FightRecord& record,
                                            const store::DataStorage& store,
                                            std::span<const capture::JournalEntry> journal) {
  const std::int64_t start = record.start_time_ms;
  const std::int64_t end = fight_end_ms(record);
  // The empty test must come first, as front and back need an entry. The rest expects entries in
  // time order and asks only for overlap: for a fight from 1000 to 5000, a journal from 4000 to
  // 9000 passes and one from 5001 is refused.
  if (journal.empty() || journal.front().time_ms > end || journal.back().time_ms < start) {
    return std::string(kNoPacketsInMemory);
  }
  const std::optional<std::filesystem::path> path = slice_file_path(data_folder, record.id);
  if (!path) return fmt::format("the fight id \"{}\" cannot name a file", record.id);

  evidence::EvidenceSliceResult built =
      evidence::build_evidence_slice(journal, start, end, names_to_blind(store));
  if (const auto* error = std::get_if<evidence::EvidenceSliceError>(&built)) {
    return error->message();
  }
  evidence::EvidenceSlice& slice = std::get<evidence::EvidenceSlice>(built);
  // The stored slice carries no character ids.
  for (auto& [pseudonym, id] : slice.names) id = 0;
  // Serializing must follow the loop above, or the ids would end up in the stored bytes.
  auto compressed = base::gzip_bytes(evidence::serialize_evidence_slice(slice));
  if (const auto* error = std::get_if<base::GzipError>(&compressed)) return error->message;
  const auto& bytes = std::get<std::vector<std::uint8_t>>(compressed);

  std::error_code ec;
  std::filesystem::create_directories(slices_folder(data_folder), ec);
  if (ec) return base::os_error_text(ec);
  if (auto error = base::write_file_atomically(
          *path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    return error;
  }

  // Stays empty when the local actor is unknown or its 64-bit id does not fit 32 bits, rather than
  // storing a truncated id.
  std::optional<std::int32_t> uploader;
  if (const std::optional<std::int64_t> local = store.local_actor_id();
      local && *local >= std::numeric_limits<std::int32_t>::min() &&
      *local <= std::numeric_limits<std::int32_t>::max()) {
    uploader = static_cast<std::int32_t>(*local);
  }
  // Changes one field under the fight's lock, so a stored url survives. An empty uploader replaces
  // an earlier one.
  update_slice_meta(data_folder, record.id,
                    [&](SliceMeta& meta) { meta.uploader_actor_id = uploader; });
  return std::nullopt;
}

std::optional<std::string> save_fight_slice(const std::filesystem::path& data_folder,
                                            const records::FightRecord& record,
                                            const store::DataStorage& store) {
  // The local vector keeps the entries alive while the other overload works on a span over them.
  const std::vector<capture::JournalEntry> journal = capture::with_packet_journal();
  return save_fight_slice(data_folder, record, store, journal);
}

}  // namespace korvane::share
