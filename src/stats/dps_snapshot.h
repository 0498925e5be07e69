#pragma once
// The meter's whole state for the current target mode, recomputed only when the store's
// revision or the user's identity changed since the last call.

#include "records/dps_snapshot.h"
#include "stats/dps_calculator.h"

namespace korvane::stats {

// The caller holds the calculator's mutex.
records::DpsSnapshot compute_dps_snapshot(DpsCalculator& calculator);

// No rows, mode "bossTargets", current HP -1.
records::DpsSnapshot empty_dps_snapshot();

}  // namespace korvane::stats
