#include "decode/record_registry.h"

#include <array>

#include "decode/record_rows.h"

namespace korvane::decode {
namespace {

constexpr std::array<std::uint8_t, 65536> code_phases() {
  std::array<std::uint8_t, 65536> phases{};
  for (const RecordDecoder& row : detail::kRecordRows) {
    if (row.phase == RecordPhase::kWholeChunk) continue;
    phases[static_cast<std::size_t>(row.first) << 8 | row.second] |= phase_bit(row.phase);
  }
  return phases;
}

}  // namespace

const std::array<std::uint8_t, 65536> detail::kCodePhases = code_phases();

}  // namespace korvane::decode
