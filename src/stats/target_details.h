#pragma once
// The per-skill breakdown of one target for the details window and saved fights.

#include <cstdint>
#include <optional>
#include <span>

#include "records/target_details.h"
#include "stats/dps_calculator.h"

namespace korvane::stats {

// Without `actor_ids` every actor is shown; with them only those actors (and what is
// credited to them), none for an empty list. Reads only; the caller holds the calculator's
// mutex. An unknown target gives its id, zeros and empty lists.
records::TargetDetailsResponse build_target_details(
    const DpsCalculator& calculator, std::int32_t target_id,
    std::optional<std::span<const std::int32_t>> actor_ids);

}  // namespace korvane::stats
