#pragma once
// New damage events: each takes the next process-wide sequence number (1 for the first) and
// the current time (the thread's replay clock while a replay runs, else the system clock).

#include <cstdint>
#include <optional>

#include "store/damage_event.h"

namespace korvane::decode {

store::DamageEvent new_damage_event();
// The same stamped with packet_time when there is one (replays), the clock otherwise.
store::DamageEvent new_damage_event(std::optional<std::int64_t> packet_time);
// The first of count consecutive sequence numbers, taken at once (count > 0).
std::uint64_t take_sequence_numbers(std::uint64_t count);

}  // namespace korvane::decode
