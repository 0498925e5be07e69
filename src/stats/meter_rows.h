#pragma once
// The last step of a meter snapshot: zero rows for party members without a row while the
// roster is recent, then the supporter marks of every row.

#include <cstdint>

#include "records/dps_snapshot.h"

namespace korvane::stats {

struct DpsCalculator;

// Row key of a party member whose entity is unknown: the base plus min(member index, 64).
inline constexpr std::int32_t kPartyRowKeyBase = 90'000'000;

void finish_dps_snapshot(const DpsCalculator& calculator, records::DpsSnapshot& snapshot);

}  // namespace korvane::stats
