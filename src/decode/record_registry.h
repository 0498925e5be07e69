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

#include "wire/framing.h"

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
using RecordHandler = bool (*)(FrameContext& context, wire::ByteView bytes, std::size_t body);

// Whether evidence slices keep the frames of a record's code: not at all, only in the fight's
// window (the combat records), or in the context packets before it too (who is who).
enum class SliceKeep : std::uint8_t { kNo, kInFight, kAlways };

struct RecordDecoder {
  std::string_view name;
  RecordPhase phase;
  // The frame code; a whole-chunk scanner runs whatever the code, and its code (when it has
  // one) is that of the frames its records travel in, for the evidence slices alone.
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  RecordHandler handle = nullptr;
  // Whole-chunk scanners: stream chunks shorter than this are not scanned (decoded levels
  // always are), and whether the compressed blocks found inside plain frames are scanned too.
  std::size_t min_stream_chunk = 0;
  bool in_embedded_blocks = false;
  SliceKeep slice = SliceKeep::kNo;
  // Where a kept code stands in a slice's list of codes, from 1 (the slice format fixes the
  // order); a code of several rows is listed by one of them.
  std::uint8_t slice_position = 0;
};

// A frame code evidence slices keep.
struct SliceCode {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  // Kept in the context packets before the fight too.
  bool in_context = false;
};

// The codes evidence slices keep, from the rows, in the order a slice lists them.
std::span<const SliceCode> slice_codes();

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
