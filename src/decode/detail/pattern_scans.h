#pragma once
// Byte-pattern searches the chunk driver runs over every frame and decoded level, 64 bytes a
// step where the processor has AVX-512 (byte compares into masks), narrower elsewhere: the
// name pre-scan's look (its narrow form is frame_name_scan's) and the skill-hint search.
// Both read only the bytes they are given.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::decode::detail {

bool detect_wide_scans();

// Whether this processor runs the functions below; asked once.
inline bool wide_scans_available() {
  static const bool available = detect_wide_scans();
  return available;
}

// Which of the bytes and pairs the name passes need occur in bytes: bit 0 a 36, bit 1 a 07,
// bit 2 a byte F0..FF followed by A3 or 03, bit 3 E0 or E2 followed by 07, 0F followed by 1D,
// or 04 or 00 followed by 4C.
std::uint8_t name_needs_wide(std::span<const std::uint8_t> bytes);

// Where a skill hint starts in bytes (08, 3B or 3D, 38 00 00): the first w with w + 5 <= n,
// or n when there is none; in the widest form the processor has.
std::size_t skill_hint_start(std::span<const std::uint8_t> bytes);
// The same by each form: 08 looked for with memchr, and 64 bytes a step.
std::size_t skill_hint_start_narrow(std::span<const std::uint8_t> bytes);
std::size_t skill_hint_start_wide(std::span<const std::uint8_t> bytes);

}  // namespace korvane::decode::detail
