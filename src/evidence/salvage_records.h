#pragma once
// Rescuing allow-listed records that travel inside frames the slice does not keep: damage
// records (04 38) and spawn/death records (40, 41, 44, 45 36 with an entity varint). Each
// run of overlapping record spans becomes one salvage frame (D4 C1 ...).

#include <vector>

#include "evidence/slice_frames.h"

namespace korvane::evidence {

// The salvage frames of a whole frame; context packets rescue no damage records.
std::vector<Bytes> salvage_records(ByteView frame, bool context);

}  // namespace korvane::evidence
