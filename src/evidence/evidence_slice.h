#pragma once
// The pseudonymised excerpt of one fight's game traffic, and its "KVRX" byte form:
//
//   "KVRX", version (u16 = 1), code count C (u16 = 12), C code pairs,
//   name count K (u16), K x (length u8, pseudonym, id u64), packet count M (u32),
//   M x (time offset i32, payload length u16, payload)
//
// all little-endian. The program writes slices and never reads one back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::evidence {

// Whether a frame with these code bytes is kept: the codes the record registry marks for
// slices (decode/record_registry.h), in the order the format lists them. Context packets (well
// before the fight) keep only who-is-who records: no damage, damage over time or HP updates.
bool is_evidence_code(std::uint8_t first, std::uint8_t second, bool context);

// What the format's field widths can hold.
inline constexpr std::size_t kMaxSlicePayloadBytes = 65'535;
inline constexpr std::size_t kMaxPseudonymBytes = 255;
inline constexpr std::size_t kMaxSliceNames = 65'535;

struct SlicePacket {
  // Capture time minus the fight start, saturated to 32 bits.
  std::int32_t time_offset_ms = 0;
  // One whole game frame (plain, salvaged or a rebuilt bundle).
  std::vector<std::uint8_t> bytes;

  friend bool operator==(const SlicePacket&, const SlicePacket&) = default;
};

// Pseudonym -> database id (0 when the pseudonym was made from a name alone). The map's
// order is plain byte order, which is the order the format writes.
using SliceNames = std::map<std::string, std::uint64_t>;

struct EvidenceSlice {
  std::vector<SlicePacket> packets;
  SliceNames names;
  // Informational counters (the share preview reports them); not written.
  std::uint64_t frames_seen = 0;
  std::uint64_t frames_kept = 0;
  std::uint64_t bytes_seen = 0;
  std::uint64_t bytes_kept = 0;
  std::uint64_t names_blinded = 0;
  std::uint64_t bundles_decoded = 0;
  // Output frames over kMaxSlicePayloadBytes and pseudonyms over kMaxPseudonymBytes that the
  // builder left out because the format cannot hold them.
  std::uint64_t oversize_frames_dropped = 0;
  std::uint64_t oversize_names_dropped = 0;

  friend bool operator==(const EvidenceSlice&, const EvidenceSlice&) = default;
};

// The KVRX bytes. The builder never produces a packet, pseudonym or name count beyond the
// field widths; should a hand-made slice hold one, it is left out (and not counted in the
// totals written) so that every later field stays aligned.
std::vector<std::uint8_t> serialize_evidence_slice(const EvidenceSlice& slice);

}  // namespace korvane::evidence
