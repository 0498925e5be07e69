#pragma once
// The targets and actors the details window offers: every target with its per-actor damage,
// and the actors that remain after same-class merges and drops.

#include "records/details_context.h"
#include "stats/dps_calculator.h"

namespace korvane::stats {

// Reads only; the caller holds the calculator's mutex.
records::DetailsContext build_details_context(const DpsCalculator& calculator);

}  // namespace korvane::stats
