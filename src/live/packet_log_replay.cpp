/*
 * Feeds a logged capture back through a decoder: the log reader calls back with each payload, and
 * the callback sets the time on the processor and the replay clock before passing the bytes to the
 * feed. replay_packet_log supplies the stream decoder as that feed and takes the damage events
 * from the growth of the store's revision. A failed read comes back as error text in the result.
 */
#include "live/packet_log_replay.h"

#include <fmt/format.h>

#include <vector>

#include "base/file_io.h"
#include "decode/stream_chunk.h"
#include "json/json_record.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "logging/packet_log_reader.h"
#include "store/replay_clock.h"

namespace korvane::live {

std::string ReplayResult::message() const {
  if (error) return *error;
  return fmt::format("Replay complete. {} packets, {} damage events.", packets, damage_events);
}

std::unordered_set<std::uint32_t> read_dot_skill_ids(const std::filesystem::path& resource_folder) {
  // Read for a replay, which is the application's work.
  static auto& log = logging::logger_for("korvane_dps_meter_lib::app");
  auto read =
      logging::read_outside_file(log, resource_folder / kDotSkillIdsFileName, kMaxDotSkillIdsBytes);
  const auto* text = std::get_if<std::string>(&read);
  // A failed read and a failed parse both give an empty set, so the caller cannot tell them from
  // an empty list and the replay goes on without these codes.
  if (text == nullptr) return {};
  auto codes = json::read_json_text<std::vector<std::uint32_t>>(*text);
  if (!codes) return {};
  return {codes->begin(), codes->end()};
}

ReplayResult feed_packet_log(const std::filesystem::path& log_path,
                             decode::StreamProcessor& processor, const ChunkFeed& feed) {
  store::ReplayClockScope clock;
  std::optional<std::int64_t> last_time;
  logging::ReadResult read = logging::read_packet_log(
      log_path, [&](std::optional<std::int64_t> time_ms, std::span<const std::uint8_t> bytes) {
        // A payload without a good time stamp is decoded at the previous one. With stamps 1000,
        // none, 1500 the second payload runs at 1000 and last_time_ms ends at 1500.
        if (time_ms) {
          processor.packet_time = *time_ms;
          last_time = *time_ms;
          clock.set(*time_ms);
        }
        // Each payload is a chunk of its own: an unfinished frame at its end is dropped.
        feed(processor, bytes);
      });
  ReplayResult result;
  result.packets = read.packets;
  result.last_time_ms = last_time;
  if (read.error) result.error = "Failed to read file: " + *read.error;
  return result;
}

ReplayResult replay_packet_log(const std::filesystem::path& log_path,
                               const std::optional<std::filesystem::path>& resource_folder,
                               std::shared_ptr<store::DataStorage> store,
                               i18n::SkillNames skill_names, i18n::NpcTable npc_names) {
  // Taken before anything is fed, so a store that already has content works too: 40 before and 55
  // after gives 15 events.
  const std::uint64_t revision_before = store->revision();
  // The store pointer is copied in, since its revision is read again after the feed.
  decode::StreamProcessor processor =
      decode::new_stream_processor(store, std::move(skill_names), std::move(npc_names));
  if (resource_folder) processor.dot_skill_ids = read_dot_skill_ids(*resource_folder);
  ReplayResult result = feed_packet_log(
      log_path, processor, [](decode::StreamProcessor& p, std::span<const std::uint8_t> bytes) {
        decode::process_stream_chunk(p, bytes);
      });
  // After a read error damage_events stays at 0.
  if (!result.error) {
    result.damage_events = static_cast<std::int64_t>(store->revision() - revision_before);
  }
  return result;
}

}  // namespace korvane::live
