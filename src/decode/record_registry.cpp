#include "decode/record_registry.h"

#include <array>

#include "decode/frame_records.h"
#include "decode/hp_records.h"
#include "decode/loot_records.h"
#include "decode/party_records.h"
#include "decode/player_records.h"
#include "decode/spawn_codes.h"
#include "decode/spawn_records.h"

namespace korvane::decode {
namespace {

using enum RecordPhase;

// Rows of one phase run in the order they stand here.
constexpr RecordDecoder kRows[] = {
    {.name = "summon ownership",
     .phase = kBeforeNameScan,
     .first = 0x04,
     .second = 0x8D,
     .handle = ownership_record},
    {.name = "summon spawn",
     .phase = kBeforeNameScan,
     .first = kSummonSpawn,
     .second = kSpawnSecondByte,
     .handle = summon_spawn_record},
    {.name = "NPC spawn",
     .phase = kBeforeNameScan,
     .first = kNpcSpawn,
     .second = kSpawnSecondByte,
     .handle = summon_spawn_record},
    {.name = "player spawn",
     .phase = kBeforeNameScan,
     .first = kPlayerSpawn,
     .second = kSpawnSecondByte,
     .handle = player_spawn_record},
    {.name = "other player spawn",
     .phase = kBeforeNameScan,
     .first = kOtherPlayerSpawn,
     .second = kSpawnSecondByte,
     .handle = player_spawn_record},
    {.name = "maximum HP",
     .phase = kAfterNameScan,
     .first = 0x1B,
     .second = 0x92,
     .handle = max_hp_record},
    {.name = "entity list",
     .phase = kAfterNameScan,
     .first = 0x06,
     .second = 0x38,
     .handle = entity_list_record},
    // An NPC spawn frame may also tell its NPC's death.
    {.name = "NPC death",
     .phase = kAfterNameScan,
     .first = kNpcSpawn,
     .second = 0x36,
     .handle = death_record},
    {.name = "death",
     .phase = kAfterNameScan,
     .first = 0x42,
     .second = 0x36,
     .handle = death_record},
    {.name = "zone change",
     .phase = kAfterNameScan,
     .first = 0x23,
     .second = 0x36,
     .handle = zone_change_record},
    {.name = "damage or healing over time",
     .phase = kOverTimeFallback,
     .first = 0x05,
     .second = 0x38,
     .handle = over_time_record},
    // The HP readings go to the store with the waiting events, a step before the loot records
    // they would follow: nothing the loot records do reads or changes HP.
    {.name = "HP updates", .phase = kWholeChunk, .handle = hp_scan, .min_stream_chunk = 4},
    {.name = "loot", .phase = kWholeChunk, .handle = loot_scan, .min_stream_chunk = 4},
    {.name = "spawns", .phase = kWholeChunk, .handle = spawn_scan, .min_stream_chunk = 6},
    {.name = "character list", .phase = kWholeChunk, .handle = character_list_scan},
    {.name = "players", .phase = kWholeChunk, .handle = player_scan, .in_embedded_blocks = true},
    {.name = "party roster",
     .phase = kWholeChunk,
     .handle = party_roster_scan,
     .in_embedded_blocks = true},
};
constexpr std::size_t kRowCount = std::size(kRows);
static_assert(kRowCount < 256, "row numbers are kept in bytes");

// The rows of each first code byte, in table order, for running a phase. Any two codes may
// share a first byte.
struct FirstByteSlot {
  std::uint8_t begin = 0;
  std::uint8_t count = 0;
};
struct CodeIndex {
  std::array<FirstByteSlot, 256> slots{};
  std::array<std::uint8_t, kRowCount> rows{};
};

constexpr CodeIndex kIndex = [] {
  CodeIndex index;
  std::size_t filled = 0;
  for (unsigned first = 0; first < 256; ++first) {
    FirstByteSlot& slot = index.slots[first];
    slot.begin = static_cast<std::uint8_t>(filled);
    for (std::size_t row = 0; row < kRowCount; ++row) {
      if (kRows[row].phase == kWholeChunk || kRows[row].first != first) continue;
      index.rows[filled++] = static_cast<std::uint8_t>(row);
      ++slot.count;
    }
  }
  return index;
}();

constexpr std::array<std::uint8_t, 65536> code_phases() {
  std::array<std::uint8_t, 65536> phases{};
  for (const RecordDecoder& row : kRows) {
    if (row.phase == kWholeChunk) continue;
    phases[static_cast<std::size_t>(row.first) << 8 | row.second] |= phase_bit(row.phase);
  }
  return phases;
}

// The whole-chunk scanners' rows, in table order, so a level runs through them alone.
constexpr std::uint8_t kNoRow = 0xFF;
struct ScannerRows {
  std::array<std::uint8_t, kRowCount> rows{};
};
constexpr ScannerRows kWholeChunkRows = [] {
  ScannerRows scanners;
  scanners.rows.fill(kNoRow);
  std::size_t filled = 0;
  for (std::size_t row = 0; row < kRowCount; ++row) {
    if (kRows[row].phase == kWholeChunk) scanners.rows[filled++] = static_cast<std::uint8_t>(row);
  }
  return scanners;
}();

}  // namespace

const std::array<std::uint8_t, 65536> detail::kCodePhases = code_phases();

std::span<const RecordDecoder> record_decoders() {
  return kRows;
}

bool run_code_phase(RecordPhase phase, FrameContext& context, ByteView frame, std::uint8_t first,
                    std::uint8_t second, std::size_t body) {
  const FirstByteSlot& slot = kIndex.slots[first];
  bool taken = false;
  for (std::size_t i = slot.begin; i < slot.begin + slot.count; ++i) {
    const RecordDecoder& row = kRows[kIndex.rows[i]];
    if (row.second == second && row.phase == phase) {
      taken = row.handle(context, frame, body) || taken;
    }
  }
  return taken;
}

void run_whole_chunk_scanners(FrameContext& context, ByteView bytes, ScanScope scope) {
  for (const std::uint8_t index : kWholeChunkRows.rows) {
    if (index == kNoRow) break;
    const RecordDecoder& row = kRows[index];
    if (scope == ScanScope::kStreamChunk && bytes.size() < row.min_stream_chunk) continue;
    if (scope == ScanScope::kEmbeddedBlock && !row.in_embedded_blocks) continue;
    row.handle(context, bytes, 0);
  }
}

}  // namespace korvane::decode
