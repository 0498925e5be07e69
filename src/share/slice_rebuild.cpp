#include "share/slice_rebuild.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/replay_clock.h"
#include "decode/packet_accumulator.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "evidence/slice_builder.h"
#include "logging/logger.h"
#include "share/fight_window.h"
#include "share/names_to_blind.h"
#include "share/packet_log_lines.h"
#include "share/share_paths.h"
#include "store/data_storage.h"

namespace korvane::share {
namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b < 0 ? std::numeric_limits<std::int64_t>::min()
               : std::numeric_limits<std::int64_t>::max();
}

// Every packet through one processor, each stream through its own accumulator, on packet
// time.
void replay(const std::vector<ReplayPacket>& packets,
            const std::shared_ptr<store::DataStorage>& store) {
  // Empty name tables: a rebuild needs no skill or NPC names.
  decode::StreamProcessor processor =
      decode::new_stream_processor(store, i18n::SkillNames{}, i18n::NpcTable{});
  std::unordered_map<std::string, decode::PacketAccumulator> streams;
  base::ReplayClockScope clock;
  for (const ReplayPacket& packet : packets) {
    clock.set(packet.time_ms);
    processor.packet_time = packet.time_ms;
    decode::PacketAccumulator& accumulator = streams[packet.label];
    decode::accumulator_push(accumulator, packet.bytes);
    const std::size_t consumed = decode::process_stream_chunk(processor, accumulator.bytes());
    if (consumed > 0) accumulator.consume(consumed);
  }
}

// Whether the log at logs[index] (newest first) cannot hold a packet of the window: by its
// name it was opened after the window's end, or the next newer log was opened before the
// window's start. The names tell local time to the second, so an hour and a minute either way
// are given for the hour a change of daylight saving time repeats and for a clock that was set.
bool named_outside_window(const std::vector<std::filesystem::path>& logs, std::size_t index,
                          std::int64_t window_start, std::int64_t window_end) {
  constexpr std::int64_t kNameMarginMs = 61 * 60'000;
  const std::optional<std::int64_t> opened = packet_log_opened_ms(logs[index]);
  if (!opened) return false;
  if (saturating_add(*opened, -kNameMarginMs) > window_end) return true;
  if (index == 0) return false;
  const std::optional<std::int64_t> next_opened = packet_log_opened_ms(logs[index - 1]);
  return next_opened && *next_opened >= *opened &&
         saturating_add(*next_opened, kNameMarginMs) < window_start;
}

}  // namespace

std::variant<RebuiltSlice, std::string> replay_fight_slice(
    const records::FightRecord& record, const std::vector<std::filesystem::path>& logs) {
  const std::int64_t start = record.start_time_ms;
  const std::int64_t end = fight_end_ms(record);
  const std::int64_t window_start = saturating_add(start, -evidence::kDamageLeadMs);
  const std::int64_t window_end = saturating_add(end, evidence::kTrailMs);

  RebuiltSlice rebuilt;
  std::vector<ReplayPacket> packets;
  for (std::size_t index = 0; index < logs.size(); ++index) {
    const std::filesystem::path& log = logs[index];
    PacketLogRead read = parse_packet_log_file(log);
    if (read.error) {
      // A log that cannot be read fails the rebuild only when it might hold the fight.
      if (!named_outside_window(logs, index, window_start, window_end)) {
        return *std::move(read.error);
      }
      static auto& share_log = logging::logger_for(kShareTarget);
      share_log.warn("Skipped packet log {}; by its name it holds nothing of this fight",
                     *read.error);
      continue;
    }
    if (read.packets.empty()) continue;
    // The log's first and last lines, not its earliest and latest times.
    if (read.packets.front().time_ms > window_end || read.packets.back().time_ms < window_start) {
      continue;
    }
    rebuilt.sources.push_back(log.string());
    if (packets.empty()) {
      packets = std::move(read.packets);
    } else {
      packets.insert(packets.end(), std::make_move_iterator(read.packets.begin()),
                     std::make_move_iterator(read.packets.end()));
    }
  }
  if (packets.empty()) return std::string(kNoCaptureCoversFight);
  // Equal times keep the order collected: the newer log first, then line order.
  std::stable_sort(
      packets.begin(), packets.end(),
      [](const ReplayPacket& a, const ReplayPacket& b) { return a.time_ms < b.time_ms; });

  const std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  replay(packets, store);
  evidence::EvidenceSliceResult built =
      evidence::build_evidence_slice(packets, start, end, names_to_blind(*store));
  if (const auto* error = std::get_if<evidence::EvidenceSliceError>(&built)) {
    return error->message();
  }
  rebuilt.slice = std::get<evidence::EvidenceSlice>(std::move(built));
  for (auto& [pseudonym, id] : rebuilt.slice.names) id = 0;
  rebuilt.bytes = evidence::serialize_evidence_slice(rebuilt.slice);
  return rebuilt;
}

}  // namespace korvane::share
