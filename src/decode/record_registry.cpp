/*
 * Turns the row table of decode/record_rows.h into two lookups: the phase bits for each two-byte
 * frame code, and the ordered list of codes that evidence slices keep. Whole-chunk rows add no
 * phase bits but may still add a slice code.
 */
#include "decode/record_registry.h"

#include <array>

#include "decode/record_rows.h"

namespace korvane::decode {
namespace {

constexpr std::array<std::uint8_t, 65536> code_phases() {
  std::array<std::uint8_t, 65536> phases{};
  for (const RecordDecoder& row : detail::kRecordRows) {
    if (row.phase == RecordPhase::kWholeChunk) continue;
    // Bits add up when rows share a code: 41 36 has one row before the name scan and one after it,
    // so its entry is 2 | 4 = 6.
    phases[static_cast<std::size_t>(row.first) << 8 | row.second] |= phase_bit(row.phase);
  }
  return phases;
}

constexpr std::size_t slice_code_count() {
  std::size_t count = 0;
  for (const RecordDecoder& row : detail::kRecordRows) count += row.slice_position != 0;
  return count;
}

constexpr std::array<SliceCode, slice_code_count()> slice_code_list() {
  std::array<SliceCode, slice_code_count()> codes{};
  for (const RecordDecoder& row : detail::kRecordRows) {
    if (row.slice_position == 0) continue;
    codes[row.slice_position - 1] = {row.first, row.second, row.slice == SliceKeep::kAlways};
  }
  return codes;
}

constexpr bool slice_list_is_whole() {
  std::array<bool, slice_code_count()> taken{};
  for (const RecordDecoder& row : detail::kRecordRows) {
    if (row.slice_position == 0) {
      if (row.slice != SliceKeep::kNo) return false;
      continue;
    }
    // taken has one place per row with a position, so distinct positions no greater than its size
    // must fill it.
    if (row.slice == SliceKeep::kNo || row.slice_position > taken.size() ||
        taken[row.slice_position - 1]) {
      return false;
    }
    taken[row.slice_position - 1] = true;
  }
  return true;
}

// Every kept row has a position of its own, and the positions run from 1 without a gap.
static_assert(slice_list_is_whole());

constexpr std::array<SliceCode, slice_code_count()> kSliceCodes = slice_code_list();

}  // namespace

const std::array<std::uint8_t, 65536> detail::kCodePhases = code_phases();

std::span<const SliceCode> slice_codes() {
  return kSliceCodes;
}

}  // namespace korvane::decode
