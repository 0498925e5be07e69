#pragma once
// The last step of a meter snapshot: zero rows for party members without a row while the
// roster is recent, then the supporter marks of every row.

#include <cstdint>

#include "history/dps_snapshot.h"

namespace korvane::combat {

struct DpsCalculator;

// Row key of a party member whose entity is unknown: the base plus min(member index, 64).
inline constexpr std::int32_t kPartyRowKeyBase = 90'000'000;

void finish_dps_snapshot(const DpsCalculator& calculator, history::DpsSnapshot& snapshot);

}  // namespace korvane::combat
