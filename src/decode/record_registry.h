#pragma once
// Every record decoder of the stream, as one table: a row is keyed by the two code bytes of the
// frames it decodes, or marks a scanner that looks through whole chunks and decoded bundle
// levels for its records wherever they lie. Adding a record is adding a row
// (decode/record_rows.h, which also holds the runners of a phase and of a scope).
//
// The frame handlers (decode/frame_handlers.h) run a frame's rows by phase: the rows of every
// frame first (the damage records, which also lie embedded in frames of other codes), then the
// rows before the in-frame name scan, the name scan, the rows after it, and last, when none of
// those took the frame, the over-time fallback. The chunk driver (decode/stream_chunk.h) runs
// the whole-chunk scanners over each decoded level and each chunk, in table order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "decode/framing.h"

namespace korvane::decode {

class FrameContext;

enum class RecordPhase : std::uint8_t {
  // On every frame, whatever its code, before the rows of its code: a frame of the row's code
  // holds its records, and frames of other codes may hold them behind the same two bytes.
  kEveryFrame,
  kBeforeNameScan,
  kAfterNameScan,
  // Only when no damage record, name, spawn summon link, ownership or maximum HP came from the
  // frame.
  kOverTimeFallback,
  // Not by code: over every decoded bundle level and every stream chunk.
  kWholeChunk,
};

// A frame's record from its code on: bytes is the whole frame (length varint included) and
// body the position after the code; a row of every frame gets the position after the length
// varint, where the code would start. A whole-chunk scanner gets the chunk or level, body 0.
// True when the record took the frame (which keeps it from the over-time fallback).
using RecordHandler = bool (*)(FrameContext& context, ByteView bytes, std::size_t body);

struct RecordDecoder {
  std::string_view name;
  RecordPhase phase;
  // The frame code (unused by a whole-chunk scanner).
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  RecordHandler handle = nullptr;
  // Whole-chunk scanners: stream chunks shorter than this are not scanned (decoded levels
  // always are), and whether the compressed blocks found inside plain frames are scanned too.
  std::size_t min_stream_chunk = 0;
  bool in_embedded_blocks = false;
};

constexpr std::uint8_t phase_bit(RecordPhase phase) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(phase));
}

namespace detail {
// The phases of every frame code (first byte times 256 plus second byte), built from the rows:
// one look per frame.
extern const std::array<std::uint8_t, 65536> kCodePhases;
}  // namespace detail

// The phases that have a row for a frame code, as bits (phase_bit); none for most codes.
inline std::uint8_t phases_for_code(std::uint8_t first, std::uint8_t second) {
  return detail::kCodePhases[static_cast<std::size_t>(first) << 8 | second];
}

// Where a whole-chunk scan runs: on a stream chunk, a decoded bundle level or a compressed block
// found inside a plain frame.
enum class ScanScope : std::uint8_t { kStreamChunk, kBundleLevel, kEmbeddedBlock };

}  // namespace korvane::decode
