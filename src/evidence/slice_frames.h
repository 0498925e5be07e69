#pragma once
// Making and reading the frames an evidence slice is built from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/frame_head.h"

namespace korvane::evidence {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Rescued records travel in plain frames with this code, which the game never uses.
inline constexpr std::uint8_t kSalvageCode[2] = {0xD4, 0xC1};

// A plain frame around payload (its code and body): the shortest varint of 1..4 bytes that
// counts itself. None when no such varint exists.
std::optional<Bytes> wrap_in_frame(ByteView payload);
// A salvage frame: D4 C1, then body.
std::optional<Bytes> salvage_frame(ByteView body);

// A raw-stream bundle frame holding content as one LZ4 block. None when no length varint of
// 1..5 bytes fits.
std::optional<Bytes> rebuilt_bundle_frame(ByteView content);

// The marker record of a frame inside a bundle: from the first 08 3B/3D 38 00 00 in the body
// to just past the varint (at least 100) that follows the next 38. None when any test fails.
std::optional<Bytes> marker_record(ByteView frame, const wire::FrameHead& head);

}  // namespace korvane::evidence
