#pragma once
// Replaying a raw packet log: every logged payload goes through the same stream decoding as
// live capture, into the given store, on the time the log recorded instead of the clock.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace korvane::live {

inline constexpr std::string_view kDotSkillIdsFileName = "dot_skill_ids.json";
// A skill list above this is refused as unreadable (the real one holds a few thousand codes).
inline constexpr std::size_t kMaxDotSkillIdsBytes = std::size_t{16} << 20;

struct ReplayResult {
  std::uint32_t packets = 0;         // log lines whose payload was handed to the decoder
  std::int64_t damage_events = 0;    // damage events the store took in during this replay
  std::optional<std::string> error;  // "Failed to read file: {}"; nothing was fed then
  // The last good time stamp fed: the "now" at which the replayed fight is looked at.
  std::optional<std::int64_t> last_time_ms;

  // "Replay complete. {} packets, {} damage events." or the error.
  std::string message() const;
};

// The damage-over-time skill codes of "dot_skill_ids.json" in the resource folder (a JSON
// array of unsigned 32-bit codes); empty when the file cannot be read or parsed.
std::unordered_set<std::uint32_t> read_dot_skill_ids(const std::filesystem::path& resource_folder);

// Hands one logged payload to the decoder.
using ChunkFeed =
    std::function<void(decode::StreamProcessor& processor, std::span<const std::uint8_t> bytes)>;

// Streams the log into the processor: before each payload the processor's packet time and
// the thread's replay clock are set to the last good time stamp. The clock is put back as
// it was found when this returns, also when `feed` throws.
ReplayResult feed_packet_log(const std::filesystem::path& log_path,
                             decode::StreamProcessor& processor, const ChunkFeed& feed);

// The whole replay: a fresh processor on the store and the tables (with the DOT set of the
// resource folder when one is known), each payload through process_stream_chunk.
ReplayResult replay_packet_log(const std::filesystem::path& log_path,
                               const std::optional<std::filesystem::path>& resource_folder,
                               std::shared_ptr<store::DataStorage> store,
                               i18n::SkillNames skill_names, i18n::NpcTable npc_names);

}  // namespace korvane::live
