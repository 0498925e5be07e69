#pragma once
// The targets and actors the details window offers: every target with its per-actor damage,
// and the actors that remain after same-class merges and drops.

#include "combat/dps_calculator.h"
#include "history/details_context.h"

namespace korvane::combat {

// Reads only; the caller holds the calculator's mutex.
history::DetailsContext build_details_context(const DpsCalculator& calculator);

}  // namespace korvane::combat
