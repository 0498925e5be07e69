#pragma once
// Moves meter rows of entities with neither owner nor name (summons whose owner link was
// missed) into the row of their one likely owner, by class and then by power scalars.

#include <cstdint>
#include <map>
#include <span>

#include "records/dps_snapshot.h"
#include "stats/actor_names.h"
#include "store/data_storage.h"

namespace korvane::stats {

using MeterRowMap = std::map<std::int32_t, records::MeterRow>;

// `selected` are the targets the rows were added up from; the store is read for its players
// set and power-scalar sets. A row with no single candidate stays where it is.
void attribute_unowned_rows(MeterRowMap& rows, const store::TargetMap& targets,
                            std::span<const std::int32_t> selected, const store::OwnerMap& owners,
                            const NicknameMap& nicknames, const store::DataStorage& store);

}  // namespace korvane::stats
