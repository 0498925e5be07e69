#pragma once
// The meter's whole state for the current target mode, recomputed only when the store's
// revision or the user's identity changed since the last call.

#include "combat/dps_calculator.h"
#include "history/dps_snapshot.h"

namespace korvane::combat {

// The caller holds the calculator's mutex.
history::DpsSnapshot compute_dps_snapshot(DpsCalculator& calculator);

// No rows, mode "bossTargets", current HP -1.
history::DpsSnapshot empty_dps_snapshot();

}  // namespace korvane::combat
