#pragma once
// The rows of the record registry (decode/record_registry.h): every record decoder of the
// stream, as constants. Adding a record is adding a row here.
//
// The rows are constants, so each phase's run and each scope's scan is unrolled from them at
// compile time where it is called: the rows of other phases drop out, the code tests are
// compares against constants, and each handler is a direct call.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "decode/damage_records.h"
#include "decode/frame_records.h"
#include "decode/hp_records.h"
#include "decode/loot_records.h"
#include "decode/party_records.h"
#include "decode/player_records.h"
#include "decode/record_registry.h"
#include "decode/spawn_codes.h"
#include "decode/spawn_records.h"
#include "wire/framing.h"

namespace korvane::decode {

namespace detail {

// Rows of one phase run in the order they stand here.
inline constexpr RecordDecoder kRecordRows[] = {
    {.name = "damage",
     .phase = RecordPhase::kEveryFrame,
     .first = 0x04,
     .second = 0x38,
     .handle = damage_record,
     .slice = SliceKeep::kInFight,
     .slice_position = 1},
    {.name = "summon ownership",
     .phase = RecordPhase::kBeforeNameScan,
     .first = 0x04,
     .second = 0x8D,
     .handle = ownership_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 4},
    {.name = "summon spawn",
     .phase = RecordPhase::kBeforeNameScan,
     .first = kSummonSpawn,
     .second = kSpawnSecondByte,
     .handle = summon_spawn_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 8},
    {.name = "NPC spawn",
     .phase = RecordPhase::kBeforeNameScan,
     .first = kNpcSpawn,
     .second = kSpawnSecondByte,
     .handle = summon_spawn_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 6},
    {.name = "player spawn",
     .phase = RecordPhase::kBeforeNameScan,
     .first = kPlayerSpawn,
     .second = kSpawnSecondByte,
     .handle = player_spawn_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 9},
    {.name = "other player spawn",
     .phase = RecordPhase::kBeforeNameScan,
     .first = kOtherPlayerSpawn,
     .second = kSpawnSecondByte,
     .handle = player_spawn_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 10},
    {.name = "maximum HP",
     .phase = RecordPhase::kAfterNameScan,
     .first = 0x1B,
     .second = 0x92,
     .handle = max_hp_record,
     .slice = SliceKeep::kInFight,
     .slice_position = 3},
    {.name = "entity list",
     .phase = RecordPhase::kAfterNameScan,
     .first = 0x06,
     .second = 0x38,
     .handle = entity_list_record},
    // An NPC spawn frame may also tell its NPC's death.
    {.name = "NPC death",
     .phase = RecordPhase::kAfterNameScan,
     .first = kNpcSpawn,
     .second = 0x36,
     .handle = death_record},
    {.name = "death",
     .phase = RecordPhase::kAfterNameScan,
     .first = 0x42,
     .second = 0x36,
     .handle = death_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 7},
    {.name = "zone change",
     .phase = RecordPhase::kAfterNameScan,
     .first = 0x23,
     .second = 0x36,
     .handle = zone_change_record,
     .slice = SliceKeep::kAlways,
     .slice_position = 5},
    {.name = "damage or healing over time",
     .phase = RecordPhase::kOverTimeFallback,
     .first = 0x05,
     .second = 0x38,
     .handle = over_time_record,
     .slice = SliceKeep::kInFight,
     .slice_position = 2},
    // The HP readings go to the store with the waiting events, a step before the loot records
    // they would follow: nothing the loot records do reads or changes HP.
    {.name = "HP updates",
     .phase = RecordPhase::kWholeChunk,
     .handle = hp_scan,
     .min_stream_chunk = 4},
    {.name = "loot", .phase = RecordPhase::kWholeChunk, .handle = loot_scan, .min_stream_chunk = 4},
    {.name = "spawns",
     .phase = RecordPhase::kWholeChunk,
     .handle = spawn_scan,
     .min_stream_chunk = 6},
    {.name = "character list", .phase = RecordPhase::kWholeChunk, .handle = character_list_scan},
    // The own character's record (33 36) travels in frames of its own code; the player records
    // in the player spawn frames above.
    {.name = "players",
     .phase = RecordPhase::kWholeChunk,
     .first = kOwnCharacter,
     .second = kSpawnSecondByte,
     .handle = player_scan,
     .in_embedded_blocks = true,
     .slice = SliceKeep::kAlways,
     .slice_position = 11},
    {.name = "party roster",
     .phase = RecordPhase::kWholeChunk,
     .first = 0x02,
     .second = 0x97,
     .handle = party_roster_scan,
     .in_embedded_blocks = true,
     .slice = SliceKeep::kAlways,
     .slice_position = 12},
};

using RecordRowNumbers = std::make_index_sequence<std::size(kRecordRows)>;

template <RecordPhase phase, std::size_t row>
[[gnu::always_inline]] inline void run_row(FrameContext& context, wire::ByteView frame,
                                           std::uint8_t first, std::uint8_t second,
                                           std::size_t body, bool& taken) {
  constexpr RecordDecoder kRow = kRecordRows[row];
  if constexpr (kRow.phase == phase) {
    if (phase == RecordPhase::kEveryFrame || (first == kRow.first && second == kRow.second)) {
      taken = kRow.handle(context, frame, body) || taken;
    }
  }
}

template <RecordPhase phase, std::size_t... rows>
[[gnu::always_inline]] inline bool run_phase_rows(FrameContext& context, wire::ByteView frame,
                                                  std::uint8_t first, std::uint8_t second,
                                                  std::size_t body, std::index_sequence<rows...>) {
  bool taken = false;
  (run_row<phase, rows>(context, frame, first, second, body, taken), ...);
  return taken;
}

template <ScanScope scope, std::size_t row>
[[gnu::always_inline]] inline void run_scanner(FrameContext& context, wire::ByteView bytes) {
  constexpr RecordDecoder kRow = kRecordRows[row];
  if constexpr (kRow.phase == RecordPhase::kWholeChunk &&
                (scope != ScanScope::kEmbeddedBlock || kRow.in_embedded_blocks)) {
    if (scope == ScanScope::kStreamChunk && bytes.size() < kRow.min_stream_chunk) return;
    kRow.handle(context, bytes, 0);
  }
}

template <ScanScope scope, std::size_t... rows>
[[gnu::always_inline]] inline void run_scanners(FrameContext& context, wire::ByteView bytes,
                                                std::index_sequence<rows...>) {
  (run_scanner<scope, rows>(context, bytes), ...);
}

}  // namespace detail

// Runs the rows of every frame, in table order, on a frame whose length varint ends at
// after_length; true when one took the frame.
inline bool run_every_frame_rows(FrameContext& context, wire::ByteView frame,
                                 std::size_t after_length) {
  return detail::run_phase_rows<RecordPhase::kEveryFrame>(context, frame, 0, 0, after_length,
                                                          detail::RecordRowNumbers{});
}

// Runs the rows of one phase for a frame code, in table order; true when one took the frame.
template <RecordPhase phase>
bool run_code_phase(FrameContext& context, wire::ByteView frame, std::uint8_t first,
                    std::uint8_t second, std::size_t body) {
  static_assert(phase != RecordPhase::kWholeChunk, "whole-chunk scanners have no code");
  static_assert(phase != RecordPhase::kEveryFrame, "rows of every frame run whatever the code");
  return detail::run_phase_rows<phase>(context, frame, first, second, body,
                                       detail::RecordRowNumbers{});
}

// Runs the whole-chunk scanners for a scope, in table order.
template <ScanScope scope>
void run_whole_chunk_scanners(FrameContext& context, wire::ByteView bytes) {
  detail::run_scanners<scope>(context, bytes, detail::RecordRowNumbers{});
}

}  // namespace korvane::decode
