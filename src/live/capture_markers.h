#pragma once
// The byte tests by which the dispatcher recognises the game's traffic before it knows the
// combat port.

#include <cstdint>
#include <span>

namespace korvane::live {

// At least 3 bytes holding 0E 00 36 or 06 00 36 somewhere.
bool has_game_markers(std::span<const std::uint8_t> payload);

// The start of a TLS record: content type 0x14..0x17, then 03 and a minor version 00..04.
bool starts_tls_record(std::span<const std::uint8_t> payload);

// Game markers in a payload that is not TLS: the packet may belong to the combat connection.
bool is_marker_candidate(std::span<const std::uint8_t> payload);

}  // namespace korvane::live
