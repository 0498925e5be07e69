#pragma once
// The time window of a saved fight.

#include <cstdint>

#include "records/fight_record.h"

namespace korvane::share {

// start + duration, saturated (a record read from a file may hold any values).
std::int64_t fight_end_ms(const records::FightRecord& record);

}  // namespace korvane::share
