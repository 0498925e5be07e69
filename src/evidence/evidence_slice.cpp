/*
 * Appends every section of a slice to one buffer in a single forward pass. Each count comes before
 * its entries and is not patched later, so the entries that fit are counted first with the same
 * size test that skips the others. The frame filter reads the same code table that the header
 * lists.
 */
#include "evidence/evidence_slice.h"

#include <algorithm>
#include <span>

#include "decode/record_registry.h"

namespace korvane::evidence {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

// The first matching pair decides; a pair absent from the table is refused with or without
// context.
bool is_evidence_code(std::uint8_t first, std::uint8_t second, bool context) {
  for (const decode::SliceCode& code : decode::slice_codes()) {
    if (code.first == first && code.second == second) return !context || code.in_context;
  }
  return false;
}

std::vector<std::uint8_t> serialize_evidence_slice(const EvidenceSlice& slice) {
  std::vector<std::uint8_t> out;
  // Only a capacity hint: the buffer still grows if bytes_kept is too low.
  out.reserve(static_cast<std::size_t>(slice.bytes_kept) + 256);
  out.insert(out.end(), {'K', 'V', 'R', 'X'});
  put_u16(out, 1);
  const std::span<const decode::SliceCode> codes = decode::slice_codes();
  put_u16(out, static_cast<std::uint16_t>(codes.size()));
  for (const decode::SliceCode& code : codes) {
    out.push_back(code.first);
    out.push_back(code.second);
  }

  // The map is already in byte order; a pseudonym that is a prefix of another comes first.
  std::size_t names = 0;
  for (const auto& [pseudonym, id] : slice.names) {
    if (pseudonym.size() <= kMaxPseudonymBytes) ++names;
  }
  // Clamped before the cast to 16 bits, which would turn 65,536 names into a count of 0. The loop
  // below stops at this number, so the first names in byte order are kept.
  names = std::min(names, kMaxSliceNames);
  put_u16(out, static_cast<std::uint16_t>(names));
  std::size_t written = 0;
  for (const auto& [pseudonym, id] : slice.names) {
    if (written == names) break;
    if (pseudonym.size() > kMaxPseudonymBytes) continue;
    out.push_back(static_cast<std::uint8_t>(pseudonym.size()));
    out.insert(out.end(), pseudonym.begin(), pseudonym.end());
    put_u64(out, id);
    ++written;
  }

  const auto fits = [](const SlicePacket& packet) {
    return packet.bytes.size() <= kMaxSlicePayloadBytes;
  };
  put_u32(out, static_cast<std::uint32_t>(
                   std::count_if(slice.packets.begin(), slice.packets.end(), fits)));
  for (const SlicePacket& packet : slice.packets) {
    if (!fits(packet)) continue;
    // The cast keeps the bits of a negative offset: -2 is written as FE FF FF FF.
    put_u32(out, static_cast<std::uint32_t>(packet.time_offset_ms));
    put_u16(out, static_cast<std::uint16_t>(packet.bytes.size()));
    out.insert(out.end(), packet.bytes.begin(), packet.bytes.end());
  }
  return out;
}

}  // namespace korvane::evidence
